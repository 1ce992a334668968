// Method 8: Deflate (RFC 1951). The output window is the LZ77 window: matches
// read their source at (Fill() - distance) modulo the window size, so history
// survives the flush of a full window.
#include <cstring>
#include <memory>
#include <new>

#include "unzip/decoder.h"

#ifdef __x86_64__
#include <cpuid.h>
#define INFLATE_BMI2 1
#endif

namespace UNZIP {

namespace {

constexpr int LITERAL_ROOT_BITS = 10;
constexpr int DISTANCE_ROOT_BITS = 8;
constexpr int PRECODE_ROOT_BITS = 7;  // code-length codes are at most 7 bits: no sub-tables
constexpr int MAX_CODE_BITS = 15;
constexpr int LITLEN_CODES = 288;
constexpr int DISTANCE_CODES = 32;
constexpr int PRECODE_CODES = 19;
constexpr int FIRST_LENGTH_SYMBOL = 257;
constexpr int LENGTH_SYMBOLS = 29;    // 257..285; 286 and 287 never occur in valid data
constexpr int DISTANCE_SYMBOLS = 30;  // 30 and 31 never occur in valid data
constexpr int END_OF_BLOCK = 256;
constexpr size_t INPUT_BUFFER_SIZE = 16384;
constexpr size_t WINDOW_MASK = WINDOW_SIZE - 1;
constexpr int BLOCK_STORED = 0, BLOCK_FIXED = 1, BLOCK_DYNAMIC = 2;

// A table entry packs, so that the hot loop needs one load per symbol:
//   bits 0-7    the bits to consume: the code length, plus the extra bits of a
//               length or distance (for a link: the root bits, not consumed)
//   bits 8-11   the code length without extra bits, or a link's sub-table bits
//   bits 12-14  LINK, END or INVALID
//   bits 16-30  the value: the byte, the length or distance base, the sub-table offset
//   bit 31      LITERAL (also set for the code-length symbols), a sign test
constexpr uint32_t LINK = 0x1000;
constexpr uint32_t END = 0x2000;     // end of block
constexpr uint32_t INVALID = 0x4000; // unused code or a symbol that may not occur
constexpr uint32_t SPECIAL = LINK | END | INVALID;
constexpr uint32_t LITERAL = 0x80000000u;

// Before the code length is known: flags, value and the extra bit count.
constexpr uint32_t MakeEntry(uint32_t flags, uint32_t value, uint32_t extra = 0) {
  return flags | value << 16 | extra;
}
// The entry of a symbol whose code has the given length.
constexpr uint32_t WithCodeLength(uint32_t symbol, uint32_t bits) { return symbol + bits + (bits << 8); }
inline uint32_t EntryBits(uint32_t e) { return e & 0xFF; }
inline uint32_t EntrySubBits(uint32_t e) { return (e >> 8) & 0xF; }
inline uint32_t EntryValue(uint32_t e) { return (e >> 16) & 0x7FFF; }
inline bool IsLiteral(uint32_t e) { return int32_t(e) < 0; }
// A length or distance from its entry and the bit buffer before the entry's
// bits were consumed: the base plus the extra bits after the code.
inline size_t BasePlusExtra(uint32_t e, uint64_t bits) {
  const uint64_t used = bits & ((uint64_t(1) << EntryBits(e)) - 1);
  return EntryValue(e) + size_t(used >> ((e >> 8) & 0xF));
}

constexpr uint16_t LENGTH_BASE[LENGTH_SYMBOLS] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                  15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[LENGTH_SYMBOLS] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DISTANCE_BASE[DISTANCE_SYMBOLS] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DISTANCE_EXTRA[DISTANCE_SYMBOLS] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,
                                                      4, 4, 5, 5, 6, 6, 7,  7,  8,  8,
                                                      9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t PRECODE_ORDER[PRECODE_CODES] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                  11, 4,  12, 3, 13, 2, 14, 1, 15};

// What each symbol means, before its code length is added: built once.
struct SYMBOLS {
  uint32_t Litlen[LITLEN_CODES];
  uint32_t Distance[DISTANCE_CODES];
  uint32_t Precode[PRECODE_CODES];
  SYMBOLS() {
    for (int s = 0; s < LITLEN_CODES; ++s) {
      if (s < END_OF_BLOCK) Litlen[s] = MakeEntry(LITERAL, s);
      else if (s == END_OF_BLOCK) Litlen[s] = MakeEntry(END, 0);
      else if (s < FIRST_LENGTH_SYMBOL + LENGTH_SYMBOLS)
        Litlen[s] = MakeEntry(0, LENGTH_BASE[s - FIRST_LENGTH_SYMBOL],
                              LENGTH_EXTRA[s - FIRST_LENGTH_SYMBOL]);
      else Litlen[s] = MakeEntry(INVALID, 0);
    }
    for (int s = 0; s < DISTANCE_CODES; ++s)
      Distance[s] = s < DISTANCE_SYMBOLS ? MakeEntry(0, DISTANCE_BASE[s], DISTANCE_EXTRA[s])
                                         : MakeEntry(INVALID, 0);
    for (int s = 0; s < PRECODE_CODES; ++s) Precode[s] = MakeEntry(LITERAL, s);
  }
};

const SYMBOLS Symbols;

// Bytes with their bits in reverse order: Huffman codes are sent most
// significant bit first, the tables are indexed least significant bit first.
struct REVERSEDBYTES {
  uint8_t Bytes[256];
  REVERSEDBYTES() {
    for (int b = 0; b < 256; ++b) {
      int r = 0;
      for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1) << (7 - i);
      Bytes[b] = uint8_t(r);
    }
  }
};

const REVERSEDBYTES Reversed;

// The low `bits` bits of a code (at most 16) in reverse order.
inline uint32_t Reverse(uint32_t code, int bits) {
  const uint32_t r = uint32_t(Reversed.Bytes[code & 0xFF]) << 8 | Reversed.Bytes[(code >> 8) & 0xFF];
  return r >> (16 - bits);
}

// A Huffman decoding table: a root table indexed by the next rootBits input
// bits, and for longer codes sub-tables linked from the root entries.
class CODETABLE {
 public:
  // DECODE_OK, DECODE_INVALID (over-subscribed, or incomplete when not allowed)
  // or DECODE_NOMEMORY.
  int Build(const uint8_t* lengths, int count, const uint32_t* symbols, int rootBits,
            bool allowIncomplete);
  const uint32_t* Entries() const { return Data.get(); }

 private:
  std::unique_ptr<uint32_t[]> Data;
  size_t Capacity = 0;
};

int CODETABLE::Build(const uint8_t* lengths, int count, const uint32_t* symbols, int rootBits,
                     bool allowIncomplete) {
  int perLength[MAX_CODE_BITS + 1] = {};
  for (int s = 0; s < count; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  int left = 1;
  for (int bits = 1; bits <= MAX_CODE_BITS; ++bits) {
    left = (left << 1) - perLength[bits];
    if (left < 0) return DECODE_INVALID;
  }
  if (left > 0 && !allowIncomplete) return DECODE_INVALID;

  // Canonical codes, most significant bit first as RFC 1951 defines them.
  uint32_t next[MAX_CODE_BITS + 2] = {};
  uint32_t code = 0;
  for (int bits = 1; bits <= MAX_CODE_BITS; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = code;
  }
  uint16_t codes[LITLEN_CODES];
  const int rootSize = 1 << rootBits;
  uint8_t subBits[1 << LITERAL_ROOT_BITS] = {};  // per root prefix (most significant first)
  for (int s = 0; s < count; ++s) {
    const int bits = lengths[s];
    if (bits == 0) continue;
    codes[s] = uint16_t(next[bits]++);
    if (bits > rootBits) {
      const uint32_t prefix = codes[s] >> (bits - rootBits);
      if (subBits[prefix] < bits - rootBits) subBits[prefix] = uint8_t(bits - rootBits);
    }
  }
  size_t size = rootSize;
  for (int p = 0; p < rootSize; ++p)
    if (subBits[p]) size += size_t(1) << subBits[p];
  if (size > Capacity) {
    Data.reset(new (std::nothrow) uint32_t[size]);
    if (!Data) {
      Capacity = 0;
      return DECODE_NOMEMORY;
    }
    Capacity = size;
  }
  uint32_t* table = Data.get();
  // A complete code fills every entry; an incomplete one leaves gaps.
  if (left > 0) {
    const uint32_t invalid = MakeEntry(INVALID, 0);
    for (size_t i = 0; i < size; ++i) table[i] = invalid;
  }
  uint32_t subOffset[1 << LITERAL_ROOT_BITS];
  uint32_t offset = rootSize;
  for (int p = 0; p < rootSize; ++p) {
    if (!subBits[p]) continue;
    subOffset[p] = offset;
    table[Reverse(p, rootBits)] = uint32_t(rootBits) | MakeEntry(LINK, offset, subBits[p] << 8);
    offset += 1u << subBits[p];
  }
  for (int s = 0; s < count; ++s) {
    const int bits = lengths[s];
    if (bits == 0) continue;
    const uint32_t entry = WithCodeLength(symbols[s], uint32_t(bits));
    if (bits <= rootBits) {
      for (uint32_t i = Reverse(codes[s], bits); i < uint32_t(rootSize); i += 1u << bits)
        table[i] = entry;
    } else {
      const int rest = bits - rootBits;
      const uint32_t prefix = codes[s] >> rest;
      uint32_t* sub = table + subOffset[prefix];
      for (uint32_t i = Reverse(codes[s] & ((1u << rest) - 1), rest);
           i < (1u << subBits[prefix]); i += 1u << rest)
        sub[i] = entry;
    }
  }
  return DECODE_OK;
}

// The entry in the sub-table a root entry links to.
template <int ROOT_BITS>
inline uint32_t SubEntry(const uint32_t* table, uint32_t link, uint64_t bits) {
  return table[EntryValue(link) + ((bits >> ROOT_BITS) & ((1u << EntrySubBits(link)) - 1))];
}

// The next symbol's entry; a sub-table entry carries the full code length.
template <int ROOT_BITS>
inline uint32_t Lookup(const uint32_t* table, uint64_t bits) {
  const uint32_t e = table[bits & ((1u << ROOT_BITS) - 1)];
  return (e & LINK) ? SubEntry<ROOT_BITS>(table, e, bits) : e;
}

// Copies a match whose source lies wholly before dst in the window; source and
// destination overlap when distance < length, repeating the pattern.
inline void CopyMatch(uint8_t* dst, size_t distance, size_t length) {
  const uint8_t* src = dst - distance;
  if (distance >= 8) {
    for (; length >= 8; length -= 8, dst += 8, src += 8) std::memcpy(dst, src, 8);
    while (length--) *dst++ = *src++;
  } else if (distance == 1) {
    std::memset(dst, src[0], length);
  } else {
    while (length--) *dst++ = *src++;
  }
}

inline uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Whole multiples of a short distance that fit in 8 bytes: the step by which
// an 8-byte store can repeat the pattern.
constexpr uint8_t PATTERN_STEP[8] = {0, 8, 8, 6, 8, 5, 6, 7};
constexpr size_t COPY_OVERSHOOT = 32;

// Copies length bytes in 32-byte steps for the fast loop: one step covers
// most matches, and a branch on the length costs more than the extra words.
// The steps may run up to 31 bytes past the end, into history of the previous
// lap: those bytes are put back. Each word is read before the next is written,
// so a source at least 8 bytes before dst repeats correctly, and one after dst
// is read before it is overwritten. The caller guarantees that both ends plus
// COPY_OVERSHOOT lie within the window.
inline void CopyWords(uint8_t* dst, const uint8_t* src, size_t length) {
  uint8_t* const end = dst + length;
  const uint64_t keep0 = Load8(end), keep1 = Load8(end + 8);
  const uint64_t keep2 = Load8(end + 16), keep3 = Load8(end + 24);
  do {
    Store8(dst, Load8(src));
    Store8(dst + 8, Load8(src + 8));
    Store8(dst + 16, Load8(src + 16));
    Store8(dst + 24, Load8(src + 24));
    dst += 32;
    src += 32;
  } while (dst < end);
  Store8(end, keep0);
  Store8(end + 8, keep1);
  Store8(end + 16, keep2);
  Store8(end + 24, keep3);
}

// CopyMatch for the fast loop, with the same guarantees as CopyWords.
// The source is src, which is dst - distance unless it lies in the older part
// of the window, after dst (then distance is at least 8).
inline void FastCopyMatch(uint8_t* dst, const uint8_t* src, size_t distance, size_t length) {
  if (distance >= 8) {
    CopyWords(dst, src, length);
    return;
  }
  // A word of the repeated pattern, stored every whole number of periods.
  uint8_t* const end = dst + length;
  const uint64_t keep = Load8(end);
  uint64_t v;
  if (distance == 1) {
    v = src[0] * uint64_t(0x0101010101010101);
  } else {
    const unsigned period = unsigned(distance) * 8;
    v = Load8(src) & ((uint64_t(1) << period) - 1);
    v |= v << period;
    if (period < 32) v |= v << (2 * period);
  }
  const size_t step = PATTERN_STEP[distance];
  do {
    Store8(dst, v);
    dst += step;
  } while (dst < end);
  Store8(end, keep);
}

#ifdef INFLATE_BMI2
bool HasBmi2() {
  unsigned a, b, c, d;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_BMI) && (b & bit_BMI2);
}
bool UseBmi2 = HasBmi2();
#endif

// One member's inflate state: the read-ahead buffer, the bit buffer and the tables.
class INFLATER {
 public:
  INFLATER(INPUTSOURCE& input, OUTPUTWINDOW& output) : Input(input), Output(output) {}
  int Run();

 private:
  int StoredBlock();
  int FixedTables();
  int DynamicTables();
  int CodesBlock(const uint32_t* litlen, const uint32_t* distance);
  // The fast loop, compiled twice on x86-64: for any processor, and with
  // BMI2's shifts, which save a cycle on every symbol where the processor has them.
  int FastCodes(const uint32_t* litlen, const uint32_t* distance, size_t& pos, size_t& committed,
                bool& wrapped);
  int FastCodesBaseline(const uint32_t* litlen, const uint32_t* distance, size_t& pos,
                        size_t& committed, bool& wrapped);
#ifdef INFLATE_BMI2
  int FastCodesBmi2(const uint32_t* litlen, const uint32_t* distance, size_t& pos,
                    size_t& committed, bool& wrapped);
#endif
  void TopUp();

  // At least 56 bits in the buffer; false when bits past the end were consumed.
  bool Need() {
    if (InEnd - InPos >= 8) {
      uint64_t word;
      std::memcpy(&word, InBuf + InPos, 8);  // little-endian targets only
      Bits |= word << Count;
      InPos += (63 - Count) >> 3;
      Count |= 56;
      return true;
    }
    return SlowRefill();
  }
  bool SlowRefill();
  uint32_t Take(unsigned n) {
    const uint32_t v = uint32_t(Bits & ((uint64_t(1) << n) - 1));
    Bits >>= n;
    Count -= n;
    return v;
  }
  bool Overran() const { return PhantomBits > Count; }
  // The window is full: write it out; the whole window is history from now on.
  bool WindowFull(size_t& pos, size_t& committed) {
    Output.Commit(WINDOW_SIZE - committed);
    pos = committed = 0;
    return Output.Ok();
  }
  // A match that reaches the end of the window: byte by byte, flushing on
  // the way; false when the flush failed.
  bool CopyAcrossEnd(size_t& pos, size_t& committed, size_t distance, size_t length) {
    uint8_t* const window = Output.Window();
    size_t from = (pos - distance) & WINDOW_MASK;
    while (length--) {
      window[pos++] = window[from];
      from = (from + 1) & WINDOW_MASK;
      if (pos == WINDOW_SIZE && !WindowFull(pos, committed)) return false;
    }
    return true;
  }

  INPUTSOURCE& Input;
  OUTPUTWINDOW& Output;
  uint8_t InBuf[INPUT_BUFFER_SIZE];
  size_t InPos = 0, InEnd = 0;
  bool Eof = false;
  // Bits above Count may hold input bytes loaded ahead; they are loaded again.
  uint64_t Bits = 0;
  unsigned Count = 0;
  // Past the end the input reads as 1 bits; consuming any of them is invalid.
  uint64_t PhantomBits = 0;
  CODETABLE Litlen, Distance, Precode, FixedLitlen, FixedDistance;
  bool FixedBuilt = false;
};

bool INFLATER::SlowRefill() {
  if (Count < 64) Bits &= (uint64_t(1) << Count) - 1;
  if (Overran()) return false;
  if (!Eof) {
    const size_t tail = InEnd - InPos;
    std::memmove(InBuf, InBuf + InPos, tail);
    InPos = 0;
    const size_t got = Input.Read(InBuf + tail, INPUT_BUFFER_SIZE - tail);
    InEnd = tail + got;
    if (got == 0) Eof = true;
    if (InEnd >= 8) return Need();
  }
  // Up to 63 bits, like Need(): the refills shift by Count, which must stay below 64.
  while (Count < 56) {
    if (InPos == InEnd && !Eof) {
      InPos = 0;
      InEnd = Input.Read(InBuf, INPUT_BUFFER_SIZE);
      if (InEnd == 0) Eof = true;
      continue;
    }
    if (InPos == InEnd) {
      Bits |= ~uint64_t(0) << Count;
      PhantomBits += 64 - Count;
      Count = 64;
      break;
    }
    Bits |= uint64_t(InBuf[InPos++]) << Count;
    Count += 8;
  }
  return true;
}

int INFLATER::StoredBlock() {
  // To the byte boundary: the bits past the end of the input are no bytes of it.
  if (Overran()) return DECODE_INVALID;
  Take(unsigned(Count - PhantomBits) & 7);
  if (!Need()) return DECODE_INVALID;
  size_t length = Take(16);
  const uint32_t complement = Take(16);
  if (Overran() || length != (~complement & 0xFFFF)) return DECODE_INVALID;
  // First the whole bytes already in the bit buffer, then straight from the input.
  const size_t buffered = (Count - PhantomBits) / 8;
  for (size_t i = 0; i < buffered && length > 0; ++i, --length) {
    Output.Put(uint8_t(Take(8)));
    if (!Output.Ok()) return DECODE_WRITEERROR;
  }
  if (length == 0) return DECODE_OK;
  if (PhantomBits > 0) return DECODE_INVALID;  // the input ended inside the block
  Bits = 0;
  Count = 0;
  while (length > 0) {
    if (InPos == InEnd) {
      // The source may be used up while the buffer still holds its last bytes.
      if (Eof) return DECODE_INVALID;
      InPos = 0;
      InEnd = Input.Read(InBuf, INPUT_BUFFER_SIZE);
      if (InEnd == 0) {
        Eof = true;
        return DECODE_INVALID;
      }
    }
    size_t n = WINDOW_SIZE - Output.Fill();
    if (n > length) n = length;
    if (n > InEnd - InPos) n = InEnd - InPos;
    std::memcpy(Output.Window() + Output.Fill(), InBuf + InPos, n);
    InPos += n;
    length -= n;
    Output.Commit(n);
    if (!Output.Ok()) return DECODE_WRITEERROR;
  }
  return DECODE_OK;
}

int INFLATER::FixedTables() {
  if (FixedBuilt) return DECODE_OK;
  uint8_t lengths[LITLEN_CODES];
  for (int s = 0; s < LITLEN_CODES; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  int r = FixedLitlen.Build(lengths, LITLEN_CODES, Symbols.Litlen, LITERAL_ROOT_BITS, false);
  if (r != DECODE_OK) return r;
  for (int s = 0; s < DISTANCE_CODES; ++s) lengths[s] = 5;
  r = FixedDistance.Build(lengths, DISTANCE_CODES, Symbols.Distance, DISTANCE_ROOT_BITS, false);
  if (r != DECODE_OK) return r;
  FixedBuilt = true;
  return DECODE_OK;
}

int INFLATER::DynamicTables() {
  if (!Need()) return DECODE_INVALID;
  const int litlenCount = int(Take(5)) + FIRST_LENGTH_SYMBOL;
  const int distanceCount = int(Take(5)) + 1;
  const int precodeCount = int(Take(4)) + 4;
  uint8_t lengths[LITLEN_CODES + DISTANCE_CODES] = {};
  for (int i = 0; i < precodeCount; ++i) {
    if (Count < 3 && !Need()) return DECODE_INVALID;
    lengths[PRECODE_ORDER[i]] = uint8_t(Take(3));
  }
  int r = Precode.Build(lengths, PRECODE_CODES, Symbols.Precode, PRECODE_ROOT_BITS, true);
  if (r != DECODE_OK) return r;

  const uint32_t* precode = Precode.Entries();
  const int total = litlenCount + distanceCount;
  for (int i = 0; i < PRECODE_CODES; ++i) lengths[i] = 0;
  for (int n = 0; n < total;) {
    if (!Need()) return DECODE_INVALID;
    const uint32_t e = precode[Bits & ((1u << PRECODE_ROOT_BITS) - 1)];
    if (!IsLiteral(e)) return DECODE_INVALID;
    Take(EntryBits(e));
    const uint32_t symbol = EntryValue(e);
    if (symbol < 16) {
      lengths[n++] = uint8_t(symbol);
      continue;
    }
    uint8_t value = 0;
    int repeat;
    if (symbol == 16) {
      if (n == 0) return DECODE_INVALID;
      value = lengths[n - 1];
      repeat = 3 + int(Take(2));
    } else if (symbol == 17) {
      repeat = 3 + int(Take(3));
    } else {
      repeat = 11 + int(Take(7));
    }
    if (n + repeat > total) return DECODE_INVALID;
    while (repeat--) lengths[n++] = value;
  }
  if (lengths[END_OF_BLOCK] == 0) return DECODE_INVALID;  // the block could never end
  r = Litlen.Build(lengths, litlenCount, Symbols.Litlen, LITERAL_ROOT_BITS, false);
  if (r != DECODE_OK) return r;
  // A lone distance code (or none at all) leaves the set incomplete: allowed.
  return Distance.Build(lengths + litlenCount, distanceCount, Symbols.Distance,
                        DISTANCE_ROOT_BITS, true);
}

// Moves the unread input to the front of the buffer and fills the rest, so
// that the fast loop can go on without looking at the end of the input.
void INFLATER::TopUp() {
  const size_t tail = InEnd - InPos;
  std::memmove(InBuf, InBuf + InPos, tail);
  InPos = 0;
  InEnd = tail;
  while (!Eof && InEnd < INPUT_BUFFER_SIZE) {
    const size_t got = Input.Read(InBuf + InEnd, INPUT_BUFFER_SIZE - InEnd);
    if (got == 0) Eof = true;
    InEnd += got;
  }
}

// The fast loop needs, per round, at most two refills of 8 bytes each, and
// room for four literals; a match that would come near the window's end goes
// the slow way.
constexpr size_t FAST_INPUT_MARGIN = 32;
constexpr size_t FAST_OUTPUT_LIMIT = WINDOW_SIZE - 5;
constexpr int FAST_GO_ON = -1;

// Decodes symbols while input is plentiful, without checking for its end;
// returns FAST_GO_ON when it runs short, else the block's result. The bit
// buffer lives in locals here and goes back to the members.
__attribute__((always_inline)) inline int INFLATER::FastCodes(const uint32_t* litlen,
                                                              const uint32_t* distanceTable,
                                                              size_t& posRef, size_t& committed,
                                                              bool& wrapped) {
  constexpr uint64_t LITERAL_MASK = (1u << LITERAL_ROOT_BITS) - 1;
  constexpr uint64_t DISTANCE_MASK = (1u << DISTANCE_ROOT_BITS) - 1;
  uint8_t* const window = Output.Window();
  size_t pos = posRef;
  uint64_t bits = Bits;
  // Only the low byte of count is the bit count: whole entries are subtracted,
  // which saves masking them, and the borrows only reach the bits above.
  uint32_t count = Count;
  const uint8_t* in = InBuf + InPos;
  const uint8_t* const inLimit = InBuf + InEnd - FAST_INPUT_MARGIN;
  int result = FAST_GO_ON;
  size_t history = wrapped ? WINDOW_SIZE : 0;
  // At least 56 bits in the buffer; the bytes above count may be loaded again.
  auto refill = [&] {
    bits |= Load8(in) << (count & 63);
    in += 7 - ((count >> 3) & 7);
    count |= 56;
  };
  // The entry's bits to consume are below 64, so its bits 6 and 7 are clear.
  auto drop = [&](uint32_t entry) {
    bits >>= (entry & 63);
    count -= entry;
  };
  // Each round starts just after a refill, with the entry of the next symbol
  // already looked up: its load overlaps the previous match's copy.
  refill();
  uint32_t e = litlen[bits & LITERAL_MASK];
  while (pos <= FAST_OUTPUT_LIMIT && in <= inLimit) {
    if (IsLiteral(e)) {
      // Four root codes (at most 10 bits each) fit in the 56 bits of one refill.
      drop(e);
      uint32_t literal = e >> 16;
      e = litlen[bits & LITERAL_MASK];
      window[pos++] = uint8_t(literal);
      if (IsLiteral(e)) {
        drop(e);
        literal = e >> 16;
        e = litlen[bits & LITERAL_MASK];
        window[pos++] = uint8_t(literal);
        if (IsLiteral(e)) {
          drop(e);
          literal = e >> 16;
          e = litlen[bits & LITERAL_MASK];
          window[pos++] = uint8_t(literal);
          if (IsLiteral(e)) {
            drop(e);
            literal = e >> 16;
            refill();
            e = litlen[bits & LITERAL_MASK];
            window[pos++] = uint8_t(literal);
            continue;
          }
        }
      }
      // The entry stays valid: a refill only adds bits above the ones it used.
      refill();
    }
    if (e & SPECIAL) {
      if (e & LINK) {
        e = SubEntry<LITERAL_ROOT_BITS>(litlen, e, bits);
        if (IsLiteral(e)) {
          drop(e);
          window[pos++] = uint8_t(e >> 16);
          refill();
          e = litlen[bits & LITERAL_MASK];
          continue;
        }
      }
      if (e & SPECIAL) {
        result = (e & END) ? DECODE_OK : DECODE_INVALID;
        drop(e);
        break;
      }
    }
    // Length and distance with their extra bits: at most 15+5+15+13 bits.
    const size_t length = BasePlusExtra(e, bits);
    drop(e);
    e = distanceTable[bits & DISTANCE_MASK];
    if (e & SPECIAL) {
      if (e & LINK) e = SubEntry<DISTANCE_ROOT_BITS>(distanceTable, e, bits);
      if (e & SPECIAL) {
        result = DECODE_INVALID;
        break;
      }
    }
    const size_t distance = BasePlusExtra(e, bits);
    drop(e);
    refill();
    e = litlen[bits & LITERAL_MASK];
    if (pos + length + COPY_OVERSHOOT > WINDOW_SIZE) {
      // Near the end of the window: byte by byte, flushing on the way.
      if (distance > pos && !wrapped) {
        result = DECODE_INVALID;
        break;
      }
      if (!CopyAcrossEnd(pos, committed, distance, length)) {
        result = DECODE_WRITEERROR;
        break;
      }
      wrapped = wrapped || pos < length;
      history = wrapped ? WINDOW_SIZE : 0;
      continue;
    }
    // Before the start of the output? Once wrapped, the whole window is history.
    if (distance > (pos | history)) {
      result = DECODE_INVALID;
      break;
    }
    // The source, before pos or in the older part of the window after it: one
    // path for both, as the two alternate too often to predict. (A distance
    // below 8 beyond pos puts from within 8 bytes of the end.)
    const size_t from = (pos - distance) & WINDOW_MASK;
    if (from + length + COPY_OVERSHOOT <= WINDOW_SIZE) {
      FastCopyMatch(window + pos, window + from, distance, length);
    } else {
      // The source runs on to the window's start.
      size_t first = WINDOW_SIZE - from;
      if (first > length) first = length;
      std::memmove(window + pos, window + from, first);
      if (first < length) CopyMatch(window + pos + first, distance, length - first);
    }
    pos += length;
  }
  posRef = pos;
  Bits = bits;
  Count = count & 0xFF;
  InPos = size_t(in - InBuf);
  return result;
}

int INFLATER::FastCodesBaseline(const uint32_t* litlen, const uint32_t* distance, size_t& pos,
                                size_t& committed, bool& wrapped) {
  return FastCodes(litlen, distance, pos, committed, wrapped);
}

#ifdef INFLATE_BMI2
__attribute__((target("bmi,bmi2"))) int INFLATER::FastCodesBmi2(const uint32_t* litlen,
                                                                const uint32_t* distance,
                                                                size_t& pos, size_t& committed,
                                                                bool& wrapped) {
  return FastCodes(litlen, distance, pos, committed, wrapped);
}
#endif

int INFLATER::CodesBlock(const uint32_t* litlen, const uint32_t* distanceTable) {
  uint8_t* const window = Output.Window();
  size_t pos = Output.Fill();
  size_t committed = pos;
  // Once a window was written out, all of it is history.
  bool wrapped = Output.Total() > Output.Fill();
  for (;;) {
    if (pos <= FAST_OUTPUT_LIMIT) {
      if (InEnd - InPos < FAST_INPUT_MARGIN && !Eof) TopUp();
      if (InEnd - InPos >= FAST_INPUT_MARGIN) {
#ifdef INFLATE_BMI2
        const int r = UseBmi2 ? FastCodesBmi2(litlen, distanceTable, pos, committed, wrapped)
                              : FastCodesBaseline(litlen, distanceTable, pos, committed, wrapped);
#else
        const int r = FastCodesBaseline(litlen, distanceTable, pos, committed, wrapped);
#endif
        if (r == DECODE_OK) Output.Commit(pos - committed);
        if (r != FAST_GO_ON) return r;
      }
    }
    // One symbol at a time near the end of the window or of the input.
    // One refill covers a whole length/distance pair: at most 15+5+15+13 bits.
    if (!Need()) return DECODE_INVALID;
    uint32_t e = Lookup<LITERAL_ROOT_BITS>(litlen, Bits);
    if (IsLiteral(e)) {
      Take(EntryBits(e));
      window[pos++] = uint8_t(e >> 16);
      if (pos == WINDOW_SIZE) {
        if (!WindowFull(pos, committed)) return DECODE_WRITEERROR;
        wrapped = true;
      }
      continue;
    }
    if (e & SPECIAL) {
      if (!(e & END)) return DECODE_INVALID;
      Take(EntryBits(e));
      Output.Commit(pos - committed);
      return DECODE_OK;
    }
    size_t length = BasePlusExtra(e, Bits);
    Take(EntryBits(e));
    e = Lookup<DISTANCE_ROOT_BITS>(distanceTable, Bits);
    if (e & SPECIAL) return DECODE_INVALID;
    const size_t distance = BasePlusExtra(e, Bits);
    Take(EntryBits(e));
    if (distance > pos && !wrapped) return DECODE_INVALID;  // before the start of the output
    if (pos + length < WINDOW_SIZE) {
      if (distance <= pos) {
        CopyMatch(window + pos, distance, length);
      } else {
        const size_t from = pos + WINDOW_SIZE - distance;
        size_t first = WINDOW_SIZE - from;
        if (first > length) first = length;
        std::memmove(window + pos, window + from, first);
        if (first < length) CopyMatch(window + pos + first, distance, length - first);
      }
      pos += length;
    } else {
      if (!CopyAcrossEnd(pos, committed, distance, length)) return DECODE_WRITEERROR;
      wrapped = true;
    }
  }
}

int INFLATER::Run() {
  for (;;) {
    if (!Need()) return DECODE_INVALID;
    const uint32_t final = Take(1);
    const uint32_t type = Take(2);
    int r;
    if (type == BLOCK_STORED) {
      r = StoredBlock();
    } else if (type == BLOCK_FIXED) {
      r = FixedTables();
      if (r == DECODE_OK) r = CodesBlock(FixedLitlen.Entries(), FixedDistance.Entries());
    } else if (type == BLOCK_DYNAMIC) {
      r = DynamicTables();
      if (r == DECODE_OK) r = CodesBlock(Litlen.Entries(), Distance.Entries());
    } else {
      r = DECODE_INVALID;
    }
    if (r != DECODE_OK) return r;
    if (Overran()) return DECODE_INVALID;
    if (final) break;
  }
  return Output.Flush() ? DECODE_OK : DECODE_WRITEERROR;
}

}  // namespace

bool InflateUseBmi2(bool use) {
#ifdef INFLATE_BMI2
  const bool was = UseBmi2;
  UseBmi2 = use && HasBmi2();
  return was;
#else
  return false;
#endif
}

int Inflate(INPUTSOURCE& input, OUTPUTWINDOW& output) {
  std::unique_ptr<INFLATER> inflater(new (std::nothrow) INFLATER(input, output));
  if (!inflater) return DECODE_NOMEMORY;
  return inflater->Run();
}

}  // namespace UNZIP
