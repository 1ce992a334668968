// Feeds arbitrary reduced data to Unreduce: the first byte picks the factor,
// the next two give the uncompressed size. No input may crash it, loop or
// write past the size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzzio.h"
#include "unzip/decoder.h"

namespace {

constexpr size_t PARAMETER_BYTES = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < PARAMETER_BYTES) return 0;
  int factor = (data[0] & 3) + 1;
  uint64_t uncompressed = data[1] | (uint64_t{data[2]} << 8);
  UNZIP::MEMORYINPUT input(data + PARAMETER_BYTES, size - PARAMETER_BYTES);
  COUNTER sink;
  UNZIP::OUTPUTWINDOW window(sink);
  int result = UNZIP::Unreduce(input, window, factor, uncompressed);
  if (sink.Written > uncompressed) std::abort();
  if (result != UNZIP::DECODE_OK && result != UNZIP::DECODE_INVALID) std::abort();
  return 0;
}
