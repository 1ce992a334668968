// Method 8: Deflate (RFC 1951). The output window is the LZ77 window: matches
// read their source at (Fill() - distance) modulo the window size, so history
// survives the flush of a full window.
#include <cstring>
#include <memory>
#include <new>

#include "unzip/decoder.h"

namespace UNZIP {

namespace {

constexpr int LITERAL_ROOT_BITS = 9;
constexpr int DISTANCE_ROOT_BITS = 6;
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

// A table entry packs the code length (bits 0-7), an operation (bits 8-15) and
// a value (bits 16-31), so the hot loop needs one load per symbol.
constexpr uint32_t OP_LITERAL = 0;   // value: the byte (or the code-length symbol)
constexpr uint32_t OP_BASE = 16;     // + extra bit count; value: length or distance base
constexpr uint32_t OP_LINK = 64;     // + sub-table bits; value: sub-table offset
constexpr uint32_t OP_END = 96;      // end of block
constexpr uint32_t OP_INVALID = 128; // unused code or a symbol that may not occur

constexpr uint32_t MakeEntry(uint32_t op, uint32_t value) { return op << 8 | value << 16; }
inline uint32_t EntryBits(uint32_t e) { return e & 0xFF; }
inline uint32_t EntryOp(uint32_t e) { return (e >> 8) & 0xFF; }
inline uint32_t EntryValue(uint32_t e) { return e >> 16; }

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
      if (s < END_OF_BLOCK) Litlen[s] = MakeEntry(OP_LITERAL, s);
      else if (s == END_OF_BLOCK) Litlen[s] = MakeEntry(OP_END, 0);
      else if (s < FIRST_LENGTH_SYMBOL + LENGTH_SYMBOLS)
        Litlen[s] = MakeEntry(OP_BASE + LENGTH_EXTRA[s - FIRST_LENGTH_SYMBOL],
                              LENGTH_BASE[s - FIRST_LENGTH_SYMBOL]);
      else Litlen[s] = MakeEntry(OP_INVALID, 0);
    }
    for (int s = 0; s < DISTANCE_CODES; ++s)
      Distance[s] = s < DISTANCE_SYMBOLS ? MakeEntry(OP_BASE + DISTANCE_EXTRA[s], DISTANCE_BASE[s])
                                         : MakeEntry(OP_INVALID, 0);
    for (int s = 0; s < PRECODE_CODES; ++s) Precode[s] = MakeEntry(OP_LITERAL, s);
  }
};

const SYMBOLS Symbols;

uint32_t Reverse(uint32_t code, int bits) {
  uint32_t r = 0;
  for (int i = 0; i < bits; ++i, code >>= 1) r = (r << 1) | (code & 1);
  return r;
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
  const uint32_t invalid = MakeEntry(OP_INVALID, 0);
  for (size_t i = 0; i < size; ++i) table[i] = invalid;
  uint32_t subOffset[1 << LITERAL_ROOT_BITS];
  uint32_t offset = rootSize;
  for (int p = 0; p < rootSize; ++p) {
    if (!subBits[p]) continue;
    subOffset[p] = offset;
    table[Reverse(p, rootBits)] = uint32_t(rootBits) | MakeEntry(OP_LINK + subBits[p], offset);
    offset += 1u << subBits[p];
  }
  for (int s = 0; s < count; ++s) {
    const int bits = lengths[s];
    if (bits == 0) continue;
    const uint32_t entry = symbols[s] | uint32_t(bits);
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

// The next symbol's entry; a sub-table entry carries the full code length.
template <int ROOT_BITS>
inline uint32_t Lookup(const uint32_t* table, uint64_t bits) {
  uint32_t e = table[bits & ((1u << ROOT_BITS) - 1)];
  const uint32_t op = EntryOp(e);
  if (op - OP_LINK < 16)
    e = table[EntryValue(e) + ((bits >> ROOT_BITS) & ((1u << (op - OP_LINK)) - 1))];
  return e;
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
  while (Count <= 56) {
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
  Take(Count & 7);  // to the byte boundary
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
  if (Eof) return DECODE_INVALID;
  Bits = 0;
  Count = 0;
  while (length > 0) {
    if (InPos == InEnd) {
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
    if (EntryOp(e) != OP_LITERAL) return DECODE_INVALID;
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

int INFLATER::CodesBlock(const uint32_t* litlen, const uint32_t* distanceTable) {
  uint8_t* const window = Output.Window();
  size_t pos = Output.Fill();
  size_t committed = pos;
  // Once a window was written out, all of it is history.
  bool wrapped = Output.Total() > Output.Fill();
  for (;;) {
    // One refill covers a whole length/distance pair: at most 15+5+15+13 bits.
    if (!Need()) return DECODE_INVALID;
    uint32_t e = Lookup<LITERAL_ROOT_BITS>(litlen, Bits);
    Take(EntryBits(e));
    uint32_t op = EntryOp(e);
    if (op == OP_LITERAL) {
      window[pos++] = uint8_t(EntryValue(e));
      if (pos == WINDOW_SIZE) {
        if (!WindowFull(pos, committed)) return DECODE_WRITEERROR;
        wrapped = true;
      }
      // At least 41 bits are left: enough for a second literal without a refill.
      e = Lookup<LITERAL_ROOT_BITS>(litlen, Bits);
      if (EntryOp(e) != OP_LITERAL) continue;
      Take(EntryBits(e));
      window[pos++] = uint8_t(EntryValue(e));
      if (pos == WINDOW_SIZE) {
        if (!WindowFull(pos, committed)) return DECODE_WRITEERROR;
        wrapped = true;
      }
      continue;
    }
    if (op >= OP_LINK) {
      if (op != OP_END) return DECODE_INVALID;
      Output.Commit(pos - committed);
      return DECODE_OK;
    }
    size_t length = EntryValue(e) + Take(op - OP_BASE);
    e = Lookup<DISTANCE_ROOT_BITS>(distanceTable, Bits);
    Take(EntryBits(e));
    op = EntryOp(e);
    if (op >= OP_LINK) return DECODE_INVALID;
    const size_t distance = EntryValue(e) + Take(op - OP_BASE);
    if (distance > pos && !wrapped) return DECODE_INVALID;  // before the start of the output
    if (pos + length < WINDOW_SIZE) {
      if (distance <= pos) {
        CopyMatch(window + pos, distance, length);
      } else {
        // The source starts in the older part of the window and may run on to its start.
        const size_t from = pos + WINDOW_SIZE - distance;
        size_t first = WINDOW_SIZE - from;
        if (first > length) first = length;
        std::memmove(window + pos, window + from, first);
        if (first < length) CopyMatch(window + pos + first, distance, length - first);
      }
      pos += length;
    } else {
      // The match reaches the end of the window: byte by byte, flushing on the way.
      size_t from = (pos - distance) & WINDOW_MASK;
      while (length--) {
        window[pos++] = window[from];
        from = (from + 1) & WINDOW_MASK;
        if (pos == WINDOW_SIZE) {
          if (!WindowFull(pos, committed)) return DECODE_WRITEERROR;
          wrapped = true;
        }
      }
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

int Inflate(INPUTSOURCE& input, OUTPUTWINDOW& output) {
  std::unique_ptr<INFLATER> inflater(new (std::nothrow) INFLATER(input, output));
  if (!inflater) return DECODE_NOMEMORY;
  return inflater->Run();
}

}  // namespace UNZIP
