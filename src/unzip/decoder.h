// The interface shared by the decompressors: a member's compressed bytes come
// from a bounded input, the decompressed bytes leave through the 32 KB window,
// which feeds the CRC-32 and is written out whenever it is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace UNZIP {

// Results of a decompressor, as the archive reader turns them into statuses.
enum DECODERESULT {
  DECODE_OK = 0,
  DECODE_WARNING = 1,       // imploded data ended before its compressed size
  DECODE_INVALID = 2,       // invalid compressed data (or needed more than the compressed size)
  DECODE_NOMEMORY = 5,      // a code table could not be allocated
  DECODE_WRITEERROR = 50,   // the output could not be written
};

constexpr int WINDOW_SIZE = 32768;

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length);  // crc starts at 0 for a new stream

// Where decompressed bytes go; the archive reader writes them to the member's file.
class OUTPUTSINK {
 public:
  virtual ~OUTPUTSINK() = default;
  virtual bool Write(const uint8_t* data, size_t length) = 0;
};

// One member's compressed bytes: exactly the compressed size, then end of input.
class INPUTSOURCE {
 public:
  virtual ~INPUTSOURCE() = default;
  // Up to size bytes into buffer; 0 at the end of the member's data.
  virtual size_t Read(uint8_t* buffer, size_t size) = 0;
};

// Bytes in memory as a member's compressed input, handed out in pieces of at
// most piece bytes (so callers and tests can show no decoder relies on whole reads).
class MEMORYINPUT : public INPUTSOURCE {
 public:
  MEMORYINPUT(const uint8_t* data, size_t size, size_t piece = SIZE_MAX) : Data(data), Left(size), Piece(piece) {}
  size_t Read(uint8_t* buffer, size_t size) override {
    size_t n = size < Left ? size : Left;
    if (n > Piece) n = Piece;
    if (n) std::memcpy(buffer, Data, n);
    Data += n;
    Left -= n;
    return n;
  }

 private:
  const uint8_t* Data;
  size_t Left;
  size_t Piece;
};

// The output window of every method: the most recent 32768 bytes, written out
// and added to the CRC when full and at the end.
class OUTPUTWINDOW {
 public:
  explicit OUTPUTWINDOW(OUTPUTSINK& sink);
  uint8_t* Window() { return Bytes; }
  size_t Fill() const { return Used; }
  // Bytes handed out so far (written or still in the window).
  uint64_t Total() const { return Flushed + Used; }
  uint32_t Crc() const { return CrcValue; }
  // False once a write failed; decoders then stop with DECODE_WRITEERROR.
  bool Ok() const { return WriteOk; }
  void Put(uint8_t byte) {
    Bytes[Used++] = byte;
    if (Used == WINDOW_SIZE) Flush();
  }
  // For decoders that write straight into Window(): count more bytes, from
  // Fill() on, are now in use (Fill() + count <= WINDOW_SIZE); flushes when full.
  void Commit(size_t count) {
    Used += count;
    if (Used == WINDOW_SIZE) Flush();
  }
  // Writes out what the window holds; the bytes stay available as history.
  bool Flush();

 private:
  OUTPUTSINK& Sink;
  uint8_t Bytes[WINDOW_SIZE];
  size_t Used = 0;
  uint64_t Flushed = 0;
  uint32_t CrcValue = 0;
  bool WriteOk = true;
};

// The decompressors, one file each. Sizes come from the member's headers.
int Store(INPUTSOURCE& input, OUTPUTWINDOW& output);
int Inflate(INPUTSOURCE& input, OUTPUTWINDOW& output);
// Whether Inflate takes its BMI2 loop where the processor has one (at first
// it does); tests turn it off to check the loop of every other processor.
// Returns the previous setting.
bool InflateUseBmi2(bool use);
int Unshrink(INPUTSOURCE& input, OUTPUTWINDOW& output, uint64_t uncompressedSize);
int Unreduce(INPUTSOURCE& input, OUTPUTWINDOW& output, int factor, uint64_t uncompressedSize);
// flags: the general-purpose bit flag (bit 1: 8K dictionary, bit 2: three trees).
// consumed receives how many compressed bytes the data needed, for the size check.
int Explode(INPUTSOURCE& input, OUTPUTWINDOW& output, uint16_t flags, uint64_t compressedSize,
            uint64_t uncompressedSize, uint64_t* consumed);

}  // namespace UNZIP
