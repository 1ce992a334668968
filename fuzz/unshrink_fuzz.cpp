// Feeds arbitrary shrunk data to Unshrink: the first two bytes give the
// uncompressed size. No input may crash it, loop or write past the size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "unzip/decoder.h"

namespace {

constexpr size_t PARAMETER_BYTES = 2;

class SLICE : public UNZIP::INPUTSOURCE {
 public:
  SLICE(const uint8_t* data, size_t size) : Data(data), Left(size) {}
  size_t Read(uint8_t* buffer, size_t size) override {
    size_t n = size < Left ? size : Left;
    if (n) memcpy(buffer, Data, n);
    Data += n;
    Left -= n;
    return n;
  }

 private:
  const uint8_t* Data;
  size_t Left;
};

class COUNTER : public UNZIP::OUTPUTSINK {
 public:
  bool Write(const uint8_t*, size_t length) override {
    Written += length;
    return true;
  }
  uint64_t Written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < PARAMETER_BYTES) return 0;
  uint64_t uncompressed = data[0] | (uint64_t{data[1]} << 8);
  SLICE input(data + PARAMETER_BYTES, size - PARAMETER_BYTES);
  COUNTER sink;
  UNZIP::OUTPUTWINDOW window(sink);
  int result = UNZIP::Unshrink(input, window, uncompressed);
  if (sink.Written > uncompressed) std::abort();
  if (result != UNZIP::DECODE_OK && result != UNZIP::DECODE_INVALID) std::abort();
  return 0;
}
