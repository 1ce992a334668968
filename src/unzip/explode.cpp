// Method 6, imploded: LZ77 with Shannon-Fano coded literals, lengths and
// distances; the code trees travel in compressed form ahead of the data.
#include <cstring>

#include "unzip/decoder.h"
#include "unzip/lsbbits.h"

namespace UNZIP {

namespace {

constexpr int LITERAL_CODES = 256;
constexpr int LENGTH_CODES = 64;
constexpr int DISTANCE_CODES = 64;
constexpr int MAX_CODE_BITS = 16;
constexpr int LITERAL_LOOKUP_BITS = 9;
constexpr int LENGTH_LOOKUP_BITS = 7;
constexpr int DISTANCE_LOOKUP_BITS = 7;
constexpr int WIDE_DISTANCE_LOOKUP_BITS = 8;
constexpr uint64_t WIDE_DISTANCE_THRESHOLD = 200000;  // compressed bytes
constexpr uint16_t FLAG_8K_DICTIONARY = 0x02;
constexpr uint16_t FLAG_LITERAL_TREE = 0x04;
constexpr int LOW_DISTANCE_BITS_4K = 6;
constexpr int LOW_DISTANCE_BITS_8K = 7;
constexpr int LONG_LENGTH_CODE = 63;  // followed by 8 more bits of length
constexpr int WINDOW_MASK = WINDOW_SIZE - 1;
constexpr int NO_SYMBOL = -1;

// One Shannon-Fano tree: a lookup table for short codes and the canonical
// count/symbol lists for the rest. The format's codes are canonical Huffman
// codes with every bit inverted.
class SFTREE {
 public:
  // Reads the compressed tree description; false when it is invalid.
  bool Read(LSBBITS& bits, int codes, int lookupBits) {
    uint8_t lengths[LITERAL_CODES];
    // The byte gives the entry count minus one, so 1 to 256 entries follow, each a byte.
    int entries = static_cast<int>(bits.Get(8)) + 1;
    int filled = 0;
    for (int i = 0; i < entries; ++i) {
      uint32_t item = bits.Get(8);
      // Low nibble is the code length minus one, high nibble the repeat count minus one: item 0x23
      // gives three symbols of length 4.
      int length = static_cast<int>(item & 0x0F) + 1;
      int repeat = static_cast<int>(item >> 4) + 1;
      // Checked before the memset, so lengths, sized for 256, cannot overflow; every length is 1
      // to 16, so no symbol is left without a code.
      if (filled + repeat > codes) return false;
      memset(lengths + filled, length, static_cast<size_t>(repeat));
      filled += repeat;
    }
    // Too few lengths leaves symbols without a code, which rejects the tree.
    if (filled != codes) return false;
    return Build(lengths, codes, lookupBits);
  }

  int Decode(LSBBITS& bits) const {
    // A non-zero entry means the code fits in LookupBits; Peek leaves the bits in place, so the
    // walk below starts again from the first bit.
    uint32_t entry = Lookup[bits.Peek(LookupBits)];
    if (entry != 0) {
      bits.Drop(static_cast<int>(entry >> 16));
      return static_cast<int>(entry & 0xFFFF);
    }
    // Longer codes: walk the canonical lists one bit at a time.
    int code = 0, first = 0, index = 0;
    for (int length = 1; length <= MAX_CODE_BITS; ++length) {
      // Each arriving bit is inverted back to the canonical code, built most significant bit
      // first.
      code |= static_cast<int>(bits.Get(1) ^ 1);
      int count = Counts[length];
      // Codes of one length are consecutive from first, so the offset into this length's symbols
      // is code - first.
      if (code - first < count) return Symbols[index + code - first];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    // Sixteen bits matched nothing: an incomplete tree left this pattern unassigned.
    return NO_SYMBOL;
  }

 private:
  bool Build(const uint8_t* lengths, int codes, int lookupBits) {
    memset(Counts, 0, sizeof Counts);
    for (int i = 0; i < codes; ++i) ++Counts[lengths[i]];
    int left = 1;
    for (int length = 1; length <= MAX_CODE_BITS; ++length) {
      // Over-subscription is rejected; an incomplete tree is allowed, and its unused patterns
      // decode to NO_SYMBOL.
      left = (left << 1) - Counts[length];
      if (left < 0) return false;  // over-subscribed
    }
    int offsets[MAX_CODE_BITS + 2];
    offsets[1] = 0;
    for (int length = 1; length <= MAX_CODE_BITS; ++length) offsets[length + 1] = offsets[length] + Counts[length];
    // Symbols are ordered by code length, then by index, which is the order the canonical codes
    // are handed out.
    for (int i = 0; i < codes; ++i) Symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);

    LookupBits = lookupBits;
    memset(Lookup, 0, sizeof Lookup);
    int code = 0, index = 0;
    for (int length = 1; length <= lookupBits; ++length) {
      for (int k = 0; k < Counts[length]; ++k, ++code, ++index) {
        // Stream order: the code's first (top) bit arrives first, inverted.
        uint32_t pattern = 0;
        // The reader delivers the first bit in bit 0, so the pattern is reversed as well as
        // inverted: length 2, code 01 gives pattern 01.
        for (int j = 0; j < length; ++j) pattern |= static_cast<uint32_t>(((code >> (length - 1 - j)) & 1) ^ 1) << j;
        // Every value of the unread higher bits gets the entry: a 2-bit code under 9 lookup bits
        // fills 128 slots.
        for (uint32_t fill = pattern; fill < (1u << lookupBits); fill += 1u << length)
          Lookup[fill] = (static_cast<uint32_t>(length) << 16) | Symbols[index];
      }
      code <<= 1;
    }
    return true;
  }

  // Sized for the widest lookup of 9 bits; the 7- and 8-bit trees use the front of it.
  uint32_t Lookup[1 << LITERAL_LOOKUP_BITS];  // length << 16 | symbol; 0 = longer code
  int LookupBits = 0;
  int Counts[MAX_CODE_BITS + 1];
  uint16_t Symbols[LITERAL_CODES];
};

// The whole state of one member's expansion.
class EXPLODER {
 public:
  EXPLODER(INPUTSOURCE& input, OUTPUTWINDOW& output, uint16_t flags, uint64_t compressedSize)
      : Bits(input),
        Output(output),
        LiteralTree((flags & FLAG_LITERAL_TREE) != 0),
        LowDistanceBits((flags & FLAG_8K_DICTIONARY) ? LOW_DISTANCE_BITS_8K : LOW_DISTANCE_BITS_4K),
        MinimumMatch(LiteralTree ? 3 : 2),
        CompressedBits(compressedSize * 8),
        DistanceLookupBits(compressedSize > WIDE_DISTANCE_THRESHOLD ? WIDE_DISTANCE_LOOKUP_BITS
                                                                     : DISTANCE_LOOKUP_BITS) {}

  int Run(uint64_t uncompressedSize) {
    if (LiteralTree && !Literals.Read(Bits, LITERAL_CODES, LITERAL_LOOKUP_BITS)) return DECODE_INVALID;
    if (!Lengths.Read(Bits, LENGTH_CODES, LENGTH_LOOKUP_BITS)) return DECODE_INVALID;
    if (!Distances.Read(Bits, DISTANCE_CODES, DistanceLookupBits)) return DECODE_INVALID;
    uint64_t produced = 0;
    while (produced < uncompressedSize) {
      // Past the compressed size the data is wrong anyway; stopping also bounds the loop.
      if (Bits.BitsUsed() > CompressedBits) return DECODE_INVALID;
      if (Bits.Get(1)) {
        int literal = LiteralTree ? Literals.Decode(Bits) : static_cast<int>(Bits.Get(8));
        if (literal == NO_SYMBOL) return DECODE_INVALID;
        Output.Put(static_cast<uint8_t>(literal));
        ++produced;
      } else {
        // The low distance bits come raw before the coded high part: with 6 low bits, high 5 and
        // low 10 give (5 << 6 | 10) + 1 = 331.
        uint32_t low = Bits.Get(LowDistanceBits);
        int high = Distances.Decode(Bits);
        if (high == NO_SYMBOL) return DECODE_INVALID;
        uint64_t distance = ((static_cast<uint64_t>(high) << LowDistanceBits) | low) + 1;
        int code = Lengths.Decode(Bits);
        if (code == NO_SYMBOL) return DECODE_INVALID;
        uint64_t length = static_cast<uint64_t>(code) + MinimumMatch;
        // With a literal tree, code 63 reaches 63 + 3 + 255 = 321 bytes.
        if (code == LONG_LENGTH_CODE) length += Bits.Get(8);
        // Clipped, so produced never passes uncompressedSize.
        if (length > uncompressedSize - produced) length = uncompressedSize - produced;
        for (uint64_t i = 0; i < length; ++i, ++produced) {
          // Before the start of the output the dictionary holds zeros.
          uint8_t byte = distance > produced ? 0 : Output.Window()[(Output.Fill() - distance) & WINDOW_MASK];
          Output.Put(byte);
        }
      }
      if (!Output.Ok()) return DECODE_WRITEERROR;
    }
    return DECODE_OK;
  }

  // A partly used last byte counts as consumed.
  uint64_t Consumed() const { return (Bits.BitsUsed() + 7) / 8; }

 private:
  LSBBITS Bits;
  OUTPUTWINDOW& Output;
  const bool LiteralTree;
  const int LowDistanceBits;
  const int MinimumMatch;
  const uint64_t CompressedBits;
  const int DistanceLookupBits;
  SFTREE Literals;
  SFTREE Lengths;
  SFTREE Distances;
};

}  // namespace

int Explode(INPUTSOURCE& input, OUTPUTWINDOW& output, uint16_t flags, uint64_t compressedSize,
            uint64_t uncompressedSize, uint64_t* consumed) {
  EXPLODER exploder(input, output, flags, compressedSize);
  int result = exploder.Run(uncompressedSize);
  if (consumed) *consumed = exploder.Consumed();
  // The flush comes first, so the bytes decoded before an error are still written; a write error
  // wins over any decode result.
  if (!output.Flush() || result == DECODE_WRITEERROR) return DECODE_WRITEERROR;
  if (result != DECODE_OK) return result;
  // Reading beyond the compressed size is an error; leaving bytes unread only warns, since the
  // output is complete.
  if (exploder.Consumed() > compressedSize) return DECODE_INVALID;
  if (exploder.Consumed() < compressedSize) return DECODE_WARNING;
  return DECODE_OK;
}

}  // namespace UNZIP
