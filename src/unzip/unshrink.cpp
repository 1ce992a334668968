// Method 1, shrunk: dynamic LZW with codes of 9 to 13 bits. Code 256 escapes
// a control code: 1 widens the codes by one bit, 2 frees every code that is
// not the prefix of another (partial clearing); freed codes are reused lowest first.
#include "unzip/decoder.h"
#include "unzip/lsbbits.h"

namespace UNZIP {

namespace {

constexpr int LITERALS = 256;
constexpr int CONTROL_CODE = 256;
constexpr int FIRST_FREE_CODE = 257;
constexpr int MIN_CODE_BITS = 9;
constexpr int MAX_CODE_BITS = 13;
constexpr int TABLE_SIZE = 1 << MAX_CODE_BITS;
constexpr int CONTROL_WIDEN = 1;
constexpr int CONTROL_PARTIAL_CLEAR = 2;
constexpr int16_t FREE = -1;      // Prefix value of an unused code

// The whole state of one member's expansion.
class UNSHRINKER {
 public:
  UNSHRINKER(INPUTSOURCE& input, OUTPUTWINDOW& output) : Bits(input), Output(output) {
    for (int code = 0; code < TABLE_SIZE; ++code) {
      Prefix[code] = code < LITERALS ? static_cast<int16_t>(code) : FREE;
      Suffix[code] = static_cast<uint8_t>(code);
    }
  }

  int Run(uint64_t uncompressedSize) {
    int previous = -1;
    while (Produced < uncompressedSize) {
      int code = static_cast<int>(Bits.Get(CodeBits));
      if (Bits.PastEnd()) break;
      if (code == CONTROL_CODE) {
        int control = static_cast<int>(Bits.Get(CodeBits));
        if (Bits.PastEnd()) break;
        if (control == CONTROL_WIDEN && CodeBits < MAX_CODE_BITS) {
          ++CodeBits;
        } else if (control == CONTROL_PARTIAL_CLEAR) {
          PartialClear();
        } else {
          return DECODE_INVALID;
        }
        continue;
      }
      if (previous < 0) {
        // The first code of the stream is a plain byte.
        if (code >= LITERALS) return DECODE_INVALID;
        if (!Emit(code, uncompressedSize)) return DECODE_WRITEERROR;
        previous = code;
        continue;
      }
      int result = Step(previous, code, uncompressedSize);
      if (result != DECODE_OK) return result;
      previous = code;
    }
    return DECODE_OK;
  }

 private:
  // Expands code (adding the entry that the previous code completes) and writes it.
  int Step(int previous, int code, uint64_t uncompressedSize) {
    int length;
    if (Prefix[code] != FREE) {
      length = Expand(code);
      if (length < 0) return DECODE_INVALID;
      if (NextFree < TABLE_SIZE) Define(previous, Stack[length - 1]);
    } else if (code == NextFree) {
      // The code being defined right now: previous string plus its own first byte.
      length = Expand(previous);
      if (length < 0 || length >= TABLE_SIZE) return DECODE_INVALID;
      uint8_t first = Stack[length - 1];
      Define(previous, first);
      for (int i = length; i > 0; --i) Stack[i] = Stack[i - 1];
      Stack[0] = first;
      ++length;
    } else {
      return DECODE_INVALID;
    }
    for (int i = length - 1; i >= 0 && Produced < uncompressedSize; --i, ++Produced) Output.Put(Stack[i]);
    return Output.Ok() ? DECODE_OK : DECODE_WRITEERROR;
  }

  bool Emit(int literal, uint64_t uncompressedSize) {
    if (Produced < uncompressedSize) {
      Output.Put(static_cast<uint8_t>(literal));
      ++Produced;
    }
    return Output.Ok();
  }

  // The string of code, last byte first, into Stack; its length or -1 on a loop.
  int Expand(int code) {
    int length = 0;
    while (code >= LITERALS) {
      if (length >= TABLE_SIZE - 1 || Prefix[code] < 0) return -1;
      Stack[length++] = Suffix[code];
      code = Prefix[code];
    }
    Stack[length++] = static_cast<uint8_t>(code);
    return length;
  }

  void Define(int prefix, uint8_t suffix) {
    Prefix[NextFree] = static_cast<int16_t>(prefix);
    Suffix[NextFree] = suffix;
    do ++NextFree;
    while (NextFree < TABLE_SIZE && Prefix[NextFree] != FREE);
  }

  void PartialClear() {
    bool used[TABLE_SIZE] = {};
    for (int code = FIRST_FREE_CODE; code < TABLE_SIZE; ++code)
      if (Prefix[code] >= FIRST_FREE_CODE) used[Prefix[code]] = true;
    for (int code = FIRST_FREE_CODE; code < TABLE_SIZE; ++code)
      if (!used[code]) Prefix[code] = FREE;
    NextFree = FIRST_FREE_CODE;
    while (NextFree < TABLE_SIZE && Prefix[NextFree] != FREE) ++NextFree;
  }

  LSBBITS Bits;
  OUTPUTWINDOW& Output;
  int CodeBits = MIN_CODE_BITS;
  int NextFree = FIRST_FREE_CODE;
  uint64_t Produced = 0;
  int16_t Prefix[TABLE_SIZE];
  uint8_t Suffix[TABLE_SIZE];
  uint8_t Stack[TABLE_SIZE];
};

}  // namespace

int Unshrink(INPUTSOURCE& input, OUTPUTWINDOW& output, uint64_t uncompressedSize) {
  UNSHRINKER unshrinker(input, output);
  int result = unshrinker.Run(uncompressedSize);
  if (!output.Flush() || result == DECODE_WRITEERROR) return DECODE_WRITEERROR;
  return result;
}

}  // namespace UNZIP
