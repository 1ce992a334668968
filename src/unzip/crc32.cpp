// CRC-32 of the ZIP format: reflected polynomial 0xEDB88320, register starting
// at all ones and complemented at the end. Eight bytes a step through eight
// derived tables ("slicing by 8"): every extracted byte passes through here.
#include "unzip/decoder.h"

namespace UNZIP {

namespace {

constexpr int SLICES = 8;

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

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length) {
  const auto& t = Tables.Entries;
  uint32_t c = ~crc;
  for (; length >= SLICES; data += SLICES, length -= SLICES) {
    const uint32_t low = c ^ LoadLittleEndian32(data);
    const uint32_t high = LoadLittleEndian32(data + 4);
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
        t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; length > 0; ++data, --length) c = t[0][(c ^ *data) & 0xFF] ^ (c >> 8);
  return ~c;
}

}  // namespace UNZIP
