// Feeds arbitrary shrunk data to Unshrink: the first two bytes give the
// uncompressed size. No input may crash it, loop or write past the size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzzio.h"
#include "unzip/decoder.h"

namespace {

constexpr size_t PARAMETER_BYTES = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < PARAMETER_BYTES) return 0;
  uint64_t uncompressed = data[0] | (uint64_t{data[1]} << 8);
  UNZIP::MEMORYINPUT input(data + PARAMETER_BYTES, size - PARAMETER_BYTES);
  COUNTER sink;
  UNZIP::OUTPUTWINDOW window(sink);
  int result = UNZIP::Unshrink(input, window, uncompressed);
  if (sink.Written > uncompressed) std::abort();
  if (result != UNZIP::DECODE_OK && result != UNZIP::DECODE_INVALID) std::abort();
  return 0;
}
