// Feeds arbitrary imploded data to Explode: the first byte picks the flags, the
// next two the uncompressed size. No input may crash it, loop, write past the
// size, or report a result that disagrees with the bytes it consumed.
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
  uint16_t flags = static_cast<uint16_t>(data[0] & 0x06);
  uint64_t uncompressed = data[1] | (uint64_t{data[2]} << 8);
  UNZIP::MEMORYINPUT input(data + PARAMETER_BYTES, size - PARAMETER_BYTES);
  COUNTER sink;
  UNZIP::OUTPUTWINDOW window(sink);
  uint64_t consumed = 0;
  uint64_t compressed = size - PARAMETER_BYTES;
  int result = UNZIP::Explode(input, window, flags, compressed, uncompressed, &consumed);
  if (sink.Written > uncompressed) std::abort();
  switch (result) {
    case UNZIP::DECODE_OK:
      if (consumed != compressed || sink.Written != uncompressed) std::abort();
      break;
    case UNZIP::DECODE_WARNING:
      if (consumed >= compressed || sink.Written != uncompressed) std::abort();
      break;
    case UNZIP::DECODE_INVALID:
      break;
    default:
      std::abort();
  }
  return 0;
}
