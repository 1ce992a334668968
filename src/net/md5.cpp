// MD5 after RFC 1321: little-endian words, four rounds of sixteen steps, and
// the bit length in the last eight bytes of the padding.
#include "net/md5.h"

#include <cstring>

namespace {

// The integer part of 2^32 * |sin(i + 1)|.
const uint32_t SINE[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left rotations per round, repeating every four steps.
const int SHIFTS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void MD5::Init() {
  State[0] = 0x67452301;
  State[1] = 0xefcdab89;
  State[2] = 0x98badcfe;
  State[3] = 0x10325476;
  Count = 0;
}

void MD5::Transform(const uint8_t block[MD5_BLOCK_SIZE]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
           uint32_t(block[4 * i + 3]) << 24;
  uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
    }
    const uint32_t rotated = RotateLeft(a + f + x[k] + SINE[i], SHIFTS[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  State[0] += a;
  State[1] += b;
  State[2] += c;
  State[3] += d;
}

void MD5::Update(const void* bytes, size_t length) {
  const uint8_t* source = static_cast<const uint8_t*>(bytes);
  size_t held = size_t(Count % MD5_BLOCK_SIZE);
  Count += length;
  if (held) {
    const size_t part = length < MD5_BLOCK_SIZE - held ? length : MD5_BLOCK_SIZE - held;
    std::memcpy(Pending + held, source, part);
    held += part;
    source += part;
    length -= part;
    if (held < MD5_BLOCK_SIZE) return;
    Transform(Pending);
  }
  for (; length >= MD5_BLOCK_SIZE; source += MD5_BLOCK_SIZE, length -= MD5_BLOCK_SIZE) Transform(source);
  if (length) std::memcpy(Pending, source, length);
}

void MD5::Final(uint8_t digest[MD5_DIGEST_SIZE]) {
  const uint64_t bits = Count * 8;
  // A one bit, zeros up to 56 modulo 64, then the length: always 1 to 64 bytes of padding.
  uint8_t padding[MD5_BLOCK_SIZE + 8] = {0x80};
  const size_t held = size_t(Count % MD5_BLOCK_SIZE);
  const size_t padLength = held < 56 ? 56 - held : 120 - held;
  for (int i = 0; i < 8; ++i) padding[padLength + i] = uint8_t(bits >> (8 * i));
  Update(padding, padLength + 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(State[i] >> (8 * j));
  Init();
}

void MD5::Digest(const void* bytes, size_t length, uint8_t digest[MD5_DIGEST_SIZE]) {
  MD5 md5;
  md5.Update(bytes, length);
  md5.Final(digest);
}

STRING MD5::Hex(const uint8_t digest[MD5_DIGEST_SIZE]) { return STRING(BINARY(digest, MD5_DIGEST_SIZE)).ToHex(); }

STRING MD5::DigestHex(const STRING& bytes) {
  uint8_t digest[MD5_DIGEST_SIZE];
  Digest(bytes.Text(), size_t(bytes.Length()), digest);
  return Hex(digest);
}

void HmacMd5(const void* key, size_t keyLength, const void* bytes, size_t length, uint8_t digest[MD5_DIGEST_SIZE]) {
  uint8_t block[MD5_BLOCK_SIZE] = {};
  if (keyLength > MD5_BLOCK_SIZE) MD5::Digest(key, keyLength, block);
  else if (keyLength) std::memcpy(block, key, keyLength);
  uint8_t pad[MD5_BLOCK_SIZE];
  for (int i = 0; i < MD5_BLOCK_SIZE; ++i) pad[i] = uint8_t(block[i] ^ 0x36);
  MD5 md5;
  md5.Update(pad, MD5_BLOCK_SIZE);
  md5.Update(bytes, length);
  uint8_t inner[MD5_DIGEST_SIZE];
  md5.Final(inner);
  for (int i = 0; i < MD5_BLOCK_SIZE; ++i) pad[i] = uint8_t(block[i] ^ 0x5c);
  md5.Update(pad, MD5_BLOCK_SIZE);
  md5.Update(inner, MD5_DIGEST_SIZE);
  md5.Final(digest);
}

STRING HmacMd5Hex(const STRING& key, const STRING& bytes) {
  uint8_t digest[MD5_DIGEST_SIZE];
  HmacMd5(key.Text(), size_t(key.Length()), bytes.Text(), size_t(bytes.Length()), digest);
  return MD5::Hex(digest);
}
