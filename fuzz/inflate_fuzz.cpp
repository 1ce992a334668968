// Inflates arbitrary bytes into a sink that discards them: no input may crash
// the decoder, read outside its buffers, hang it, or end with an unknown result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "unzip/decoder.h"

namespace {

class DISCARDSINK : public UNZIP::OUTPUTSINK {
 public:
  bool Write(const uint8_t*, size_t) override { return true; }
};

// Hands the bytes out in uneven pieces so that refills happen mid-stream.
class PIECESOURCE : public UNZIP::INPUTSOURCE {
 public:
  PIECESOURCE(const uint8_t* data, size_t size) : Data(data), Size(size) {}
  size_t Read(uint8_t* buffer, size_t size) override {
    size_t n = Size - Pos;
    if (n > size) n = size;
    if (n > 5000) n = 5000;
    if (n > 0) std::memcpy(buffer, Data + Pos, n);
    Pos += n;
    return n;
  }

 private:
  const uint8_t* Data;
  size_t Size, Pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PIECESOURCE source(data, size);
  DISCARDSINK sink;
  auto window = std::make_unique<UNZIP::OUTPUTWINDOW>(sink);
  const int result = UNZIP::Inflate(source, *window);
  if (result != UNZIP::DECODE_OK && result != UNZIP::DECODE_INVALID) std::abort();
  return 0;
}
