// The bit reader of the older methods (shrink, reduce, implode): bits come
// least significant first; past the member's compressed bytes every bit is 1.
#pragma once

#include <cstdint>

#include "unzip/decoder.h"

namespace UNZIP {

class LSBBITS {
 public:
  explicit LSBBITS(INPUTSOURCE& input) : Input(input) {}

  // The next count bits (count <= 24) without consuming them.
  uint32_t Peek(int count) {
    while (Count < count) {
      Buffer |= static_cast<uint64_t>(NextByte()) << Count;
      Count += 8;
    }
    return static_cast<uint32_t>(Buffer & ((uint64_t{1} << count) - 1));
  }
  void Drop(int count) {
    Buffer >>= count;
    Count -= count;
    Used += static_cast<uint64_t>(count);
  }
  uint32_t Get(int count) {
    uint32_t value = Peek(count);
    Drop(count);
    return value;
  }
  // Bits consumed so far, including any taken from past the end.
  uint64_t BitsUsed() const { return Used; }
  // True once a consumed bit lay past the end of the input.
  bool PastEnd() const { return Used > RealBytes * 8; }

 private:
  static constexpr size_t CHUNK = 4096;
  static constexpr uint8_t END_BYTE = 0xFF;

  uint8_t NextByte() {
    if (Position == Length) {
      if (AtEnd) return END_BYTE;
      Length = Input.Read(Chunk, CHUNK);
      Position = 0;
      if (Length == 0) {
        AtEnd = true;
        return END_BYTE;
      }
      RealBytes += Length;
    }
    return Chunk[Position++];
  }

  INPUTSOURCE& Input;
  uint8_t Chunk[CHUNK];
  size_t Position = 0;
  size_t Length = 0;
  bool AtEnd = false;
  uint64_t RealBytes = 0;
  uint64_t Buffer = 0;
  int Count = 0;
  uint64_t Used = 0;
};

}  // namespace UNZIP
