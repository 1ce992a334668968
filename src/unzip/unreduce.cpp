// Methods 2 to 5, reduced: bytes are coded against follower sets of the
// previous byte, then a run-length/LZ77 layer escapes its pairs with byte 144.
#include "unzip/decoder.h"
#include "unzip/lsbbits.h"

namespace UNZIP {

namespace {

constexpr int SETS = 256;
constexpr int MAX_FOLLOWERS = 63;  // a 6-bit count
constexpr int COUNT_BITS = 6;
constexpr uint8_t ESCAPE = 144;  // DLE
constexpr int MIN_FACTOR = 1;
constexpr int MAX_FACTOR = 4;
constexpr int MATCH_BIAS = 3;
constexpr int WINDOW_MASK = WINDOW_SIZE - 1;
// Input ran this far past its end without finishing: the size is wrong.
constexpr uint64_t PAST_END_LIMIT_BITS = 64;

// Bits needed for an index into a follower set of count members.
int IndexBits(int count) {
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

// The whole state of one member's expansion.
class UNREDUCER {
 public:
  UNREDUCER(INPUTSOURCE& input, OUTPUTWINDOW& output, int factor)
      : Bits(input), Output(output), Factor(factor), LengthMask(0xFF >> factor) {}

  int Run(uint64_t uncompressedSize) {
    ReadFollowerSets();
    enum { LITERAL, ESCAPED, LONG_LENGTH, DISTANCE } state = LITERAL;
    uint32_t pair = 0, length = 0;
    uint8_t last = 0;
    while (Produced < uncompressedSize) {
      if (Bits.PastEnd()) {
        if (EndBits == 0) EndBits = Bits.BitsUsed();
        else if (Bits.BitsUsed() > EndBits + PAST_END_LIMIT_BITS) return DECODE_INVALID;
      }
      uint8_t byte = NextByte(last);
      last = byte;
      switch (state) {
        case LITERAL:
          if (byte == ESCAPE) state = ESCAPED;
          else Put(byte);
          break;
        case ESCAPED:
          if (byte == 0) {
            Put(ESCAPE);
            state = LITERAL;
          } else {
            pair = byte;
            length = pair & LengthMask;
            state = length == LengthMask ? LONG_LENGTH : DISTANCE;
          }
          break;
        case LONG_LENGTH:
          length += byte;
          state = DISTANCE;
          break;
        case DISTANCE:
          Copy(((pair >> (8 - Factor)) << 8) + byte + 1, length + MATCH_BIAS, uncompressedSize);
          state = LITERAL;
          break;
      }
      if (!Output.Ok()) return DECODE_WRITEERROR;
    }
    return DECODE_OK;
  }

 private:
  void ReadFollowerSets() {
    for (int set = SETS - 1; set >= 0; --set) {
      Counts[set] = static_cast<uint8_t>(Bits.Get(COUNT_BITS));
      for (int i = 0; i < Counts[set]; ++i) Followers[set][i] = static_cast<uint8_t>(Bits.Get(8));
    }
  }

  uint8_t NextByte(uint8_t last) {
    uint8_t byte;
    int count = Counts[last];
    if (count == 0 || Bits.Get(1)) {
      byte = static_cast<uint8_t>(Bits.Get(8));
    } else {
      uint32_t index = Bits.Get(IndexBits(count));
      // An index beyond the set is corrupt data; keep going, the CRC tells.
      byte = Followers[last][index < static_cast<uint32_t>(count) ? index : 0];
    }
    return byte;
  }

  void Put(uint8_t byte) {
    Output.Put(byte);
    ++Produced;
  }

  void Copy(uint64_t distance, uint64_t length, uint64_t uncompressedSize) {
    if (length > uncompressedSize - Produced) length = uncompressedSize - Produced;
    for (uint64_t i = 0; i < length; ++i) {
      // Before the start of the output the history holds zeros.
      Put(distance > Produced ? 0 : Output.Window()[(Output.Fill() - distance) & WINDOW_MASK]);
    }
  }

  LSBBITS Bits;
  OUTPUTWINDOW& Output;
  const int Factor;
  const uint32_t LengthMask;
  uint64_t Produced = 0;
  uint64_t EndBits = 0;  // bits used when the input was first seen to end
  uint8_t Counts[SETS];
  uint8_t Followers[SETS][MAX_FOLLOWERS];
};

}  // namespace

int Unreduce(INPUTSOURCE& input, OUTPUTWINDOW& output, int factor, uint64_t uncompressedSize) {
  if (factor < MIN_FACTOR || factor > MAX_FACTOR) return DECODE_INVALID;
  UNREDUCER unreducer(input, output, factor);
  int result = unreducer.Run(uncompressedSize);
  if (!output.Flush() || result == DECODE_WRITEERROR) return DECODE_WRITEERROR;
  return result;
}

}  // namespace UNZIP
