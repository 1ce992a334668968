// CRC-32 of the ZIP format by carry-less multiplication (PCLMULQDQ), for x86
// processors that have it; compiled for them alone (the target attribute), so
// the rest of the program stays baseline x86 and runs anywhere.
//
// Four 16-byte lanes run 64 bytes apart. A lane folds onto the data 512 bits
// further on: times x^512 modulo P its value stays the same CRC. The register
// holds the polynomial bit-reflected (the lowest bit is the highest power);
// its low 64 bits H (powers 127..64) and high 64 bits L (63..0) are
// multiplied separately, H by x^(n+64) mod P and L by x^n mod P, each a
// 32-bit remainder. A carry-less product of a reflected 64-bit value and a
// 33-bit constant whose bit j stands for x^(32-j) lands 32 powers too high,
// so the constants are x^(n+32) and x^(n-32) mod P, reflected that way.
// What is left, one 16-byte block and the tail, goes through the tables.
#include "unzip/crc32.h"

#ifdef UNZIP_CRC32_CLMUL

#include <cpuid.h>
#include <immintrin.h>

namespace UNZIP {

namespace {

// x^n mod P (P = x^32 + 0x04C11DB7, normal bit order), then reflected into
// 33 bits: the coefficient of x^d goes to bit 32 - d.
constexpr uint64_t FoldConstant(int n) {
  uint32_t r = 1;
  for (int i = 0; i < n; ++i) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
  uint64_t reflected = 0;
  for (int d = 0; d < 32; ++d)
    if ((r >> d) & 1) reflected |= uint64_t(1) << (32 - d);
  return reflected;
}

constexpr int LANE_BITS = 128;
constexpr int LANES = 4;
constexpr size_t LANE_BYTES = LANE_BITS / 8;
constexpr size_t ROUND_BYTES = LANES * LANE_BYTES;
// Lane by lane (64 bytes ahead), and one lane onto the next (16 bytes ahead).
constexpr uint64_t FOLD4_HIGH = FoldConstant(LANES * LANE_BITS + 32);
constexpr uint64_t FOLD4_LOW = FoldConstant(LANES * LANE_BITS - 32);
constexpr uint64_t FOLD1_HIGH = FoldConstant(LANE_BITS + 32);
constexpr uint64_t FOLD1_LOW = FoldConstant(LANE_BITS - 32);

#define CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

// The lane moved on by the constants' distance, added to the data there.
CLMUL_TARGET inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

CLMUL_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

bool Crc32ClmulSupported() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (c & bit_PCLMUL) && (c & bit_SSE4_1) && (d & bit_SSE2);
}

// 32-bit Windows keeps the stack 4-byte aligned; spilled vectors need 16.
#ifdef __i386__
__attribute__((force_align_arg_pointer))
#endif
CLMUL_TARGET uint32_t Crc32Clmul(uint32_t crc, const uint8_t* data, size_t length) {
  // Below two rounds the tables are as quick.
  if (length < 2 * ROUND_BYTES) return Crc32Tables(crc, data, length);
  const __m128i fold4 = _mm_set_epi64x(int64_t(FOLD4_LOW), int64_t(FOLD4_HIGH));
  const __m128i fold1 = _mm_set_epi64x(int64_t(FOLD1_LOW), int64_t(FOLD1_HIGH));
  // The register's start value goes onto the first four bytes.
  __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(int(~crc)));
  __m128i x1 = Load(data + 16), x2 = Load(data + 32), x3 = Load(data + 48);
  data += ROUND_BYTES;
  length -= ROUND_BYTES;
  for (; length >= ROUND_BYTES; data += ROUND_BYTES, length -= ROUND_BYTES) {
    x0 = Fold(x0, fold4, Load(data));
    x1 = Fold(x1, fold4, Load(data + 16));
    x2 = Fold(x2, fold4, Load(data + 32));
    x3 = Fold(x3, fold4, Load(data + 48));
  }
  __m128i x = Fold(Fold(Fold(x0, fold1, x1), fold1, x2), fold1, x3);
  for (; length >= LANE_BYTES; data += LANE_BYTES, length -= LANE_BYTES) x = Fold(x, fold1, Load(data));
  // The last lane is a message of its own whose CRC, from a zero register,
  // is the whole CRC so far.
  uint8_t last[LANE_BYTES];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x);
  return Crc32Tables(Crc32Tables(~0u, last, LANE_BYTES), data, length);
}

}  // namespace UNZIP

#endif
