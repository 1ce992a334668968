// The two ways the CRC-32 is computed: tables everywhere, carry-less
// multiplication on x86 processors that have it. Crc32Update (decoder.h)
// picks the faster one once; tests and benchmarks name one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace UNZIP {

enum CRC32PATH {
  CRC32_TABLES,  // slicing by 16, any processor
  CRC32_CLMUL,   // PCLMULQDQ folding
};

// True when this processor can take the path.
bool Crc32PathAvailable(CRC32PATH path);

// Crc32Update by the given path; the tables when the processor lacks it.
uint32_t Crc32UpdateWith(CRC32PATH path, uint32_t crc, const uint8_t* data, size_t length);

// The paths themselves, same contract as Crc32Update.
uint32_t Crc32Tables(uint32_t crc, const uint8_t* data, size_t length);
#if defined(__i386__) || defined(__x86_64__)
#define UNZIP_CRC32_CLMUL 1
bool Crc32ClmulSupported();
uint32_t Crc32Clmul(uint32_t crc, const uint8_t* data, size_t length);
#endif

}  // namespace UNZIP
