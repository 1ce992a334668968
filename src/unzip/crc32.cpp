// CRC-32 of the ZIP format: reflected polynomial 0xEDB88320, register starting
// at all ones and complemented at the end. Sixteen bytes a step through
// sixteen derived tables ("slicing by 16"): every extracted byte passes
// through here, so it must keep up with the decoders. Processors with
// carry-less multiplication take crc32clmul.cpp instead.
#include "unzip/crc32.h"
#include "unzip/decoder.h"

namespace UNZIP {

namespace {

constexpr int SLICES = 16;

struct CRCTABLES {
  uint32_t Entries[SLICES][256];
  CRCTABLES() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      Entries[0][n] = c;
    }
    // Entry k of slice s: the CRC of byte n followed by s zero bytes.
    for (int s = 1; s < SLICES; ++s)
      for (uint32_t n = 0; n < 256; ++n)
        Entries[s][n] = (Entries[s - 1][n] >> 8) ^ Entries[0][Entries[s - 1][n] & 0xFF];
  }
};

const CRCTABLES Tables;

inline uint32_t LoadLittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t Crc32Tables(uint32_t crc, const uint8_t* data, size_t length) {
  const auto& t = Tables.Entries;
  uint32_t c = ~crc;
  for (; length >= SLICES; data += SLICES, length -= SLICES) {
    const uint32_t a = c ^ LoadLittleEndian32(data);
    const uint32_t b = LoadLittleEndian32(data + 4);
    const uint32_t d = LoadLittleEndian32(data + 8);
    const uint32_t e = LoadLittleEndian32(data + 12);
    c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
        t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
        t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^
        t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
  }
  for (; length > 0; ++data, --length) c = t[0][(c ^ *data) & 0xFF] ^ (c >> 8);
  return ~c;
}

namespace {

#ifdef UNZIP_CRC32_CLMUL
const bool UseClmul = Crc32ClmulSupported();
#else
const bool UseClmul = false;
#endif

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length) {
#ifdef UNZIP_CRC32_CLMUL
  if (UseClmul) return Crc32Clmul(crc, data, length);
#endif
  return Crc32Tables(crc, data, length);
}

bool Crc32PathAvailable(CRC32PATH path) { return path == CRC32_TABLES || UseClmul; }

uint32_t Crc32UpdateWith(CRC32PATH path, uint32_t crc, const uint8_t* data, size_t length) {
#ifdef UNZIP_CRC32_CLMUL
  if (path == CRC32_CLMUL && UseClmul)
    return Crc32Clmul(crc, data, length);
#endif
  return Crc32Tables(crc, data, length);
}

}  // namespace UNZIP
