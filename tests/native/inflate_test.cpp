// The decompressors' shared pieces (CRC-32, the output window), method 0 and
// Deflate: streams from zlib (natively), embedded streams so that the Windows
// build checks the same bytes, and hand-made streams for the edge cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "unzip/decoder.h"

#ifndef _WIN32
#include <zlib.h>
#endif

namespace {

using BYTES = std::vector<uint8_t>;

// Keeps what is written and the size of each write; fails from write FailAt on.
class COLLECTSINK : public UNZIP::OUTPUTSINK {
 public:
  explicit COLLECTSINK(size_t failAt = SIZE_MAX) : FailAt(failAt) {}
  bool Write(const uint8_t* data, size_t length) override {
    if (Writes.size() >= FailAt) return false;
    Writes.push_back(length);
    Bytes.insert(Bytes.end(), data, data + length);
    return true;
  }
  BYTES Bytes;
  std::vector<size_t> Writes;

 private:
  size_t FailAt;
};

struct RESULT {
  int Code;
  BYTES Output;
  uint32_t Crc;
};

RESULT RunInflateOnce(const uint8_t* data, size_t size, size_t piece) {
  UNZIP::MEMORYINPUT source(data, size, piece);
  COLLECTSINK sink;
  auto window = std::make_unique<UNZIP::OUTPUTWINDOW>(sink);
  const int code = UNZIP::Inflate(source, *window);
  return {code, sink.Bytes, window->Crc()};
}

// Decodes with the fast loop every processor takes and, where this one has
// BMI2, again with that loop: both must give the same result.
RESULT RunInflate(const uint8_t* data, size_t size, size_t piece = SIZE_MAX) {
  const bool bmi2 = UNZIP::InflateUseBmi2(false);
  const RESULT plain = RunInflateOnce(data, size, piece);
  UNZIP::InflateUseBmi2(bmi2);
  if (!bmi2) return plain;
  const RESULT fast = RunInflateOnce(data, size, piece);
  EXPECT_EQ(plain.Code, fast.Code);
  EXPECT_TRUE(plain.Output == fast.Output);
  return fast;
}

RESULT RunInflate(const BYTES& data, size_t piece = SIZE_MAX) {
  return RunInflate(data.data(), data.size(), piece);
}

uint32_t Crc(const BYTES& data) { return UNZIP::Crc32Update(0, data.data(), data.size()); }

// Pseudo-random bytes, the same on every platform.
class RANDOM {
 public:
  explicit RANDOM(uint32_t seed) : State(seed) {}
  uint32_t Next() {
    State = State * 1664525u + 1013904223u;
    return State >> 8;
  }

 private:
  uint32_t State;
};

// Writes deflate bits: fields least significant bit first, Huffman codes most
// significant bit first.
class BITWRITER {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) PutBit((value >> i) & 1);
  }
  void PutCode(uint32_t code, int bits) {
    for (int i = bits - 1; i >= 0; --i) PutBit((code >> i) & 1);
  }
  BYTES Finish() { return Bytes; }

 private:
  void PutBit(uint32_t bit) {
    if (Used == 0) Bytes.push_back(0);
    Bytes.back() |= uint8_t(bit << Used);
    Used = (Used + 1) & 7;
  }
  BYTES Bytes;
  int Used = 0;
};

// Canonical codes for a list of code lengths (RFC 1951, 3.2.2).
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  int count[16] = {};
  for (int l : lengths) ++count[l];
  count[0] = 0;
  uint32_t next[16] = {}, code = 0;
  for (int bits = 1; bits < 16; ++bits) next[bits] = code = (code + count[bits - 1]) << 1;
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

// Emits symbols with a given code; for the fixed code and hand-made dynamic ones.
struct HUFFMAN {
  std::vector<int> Lengths;
  std::vector<uint32_t> Codes;
  explicit HUFFMAN(std::vector<int> lengths) : Lengths(lengths), Codes(CanonicalCodes(lengths)) {}
  void Put(BITWRITER& out, int symbol) const { out.PutCode(Codes[symbol], Lengths[symbol]); }
};

HUFFMAN FixedLitlen() {
  std::vector<int> l(288);
  for (int s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  return HUFFMAN(l);
}
const HUFFMAN FIXED_DISTANCE{std::vector<int>(30, 5)};

// A dynamic block header: code lengths sent with a complete code-length code
// giving symbols 0 to 15 four bits each (so no run-length symbols are used).
void PutDynamicHeader(BITWRITER& out, bool final, const std::vector<int>& litlen,
                      const std::vector<int>& distance) {
  static const int ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  out.Put(final ? 1 : 0, 1);
  out.Put(2, 2);
  out.Put(uint32_t(litlen.size() - 257), 5);
  out.Put(uint32_t(distance.size() - 1), 5);
  out.Put(19 - 4, 4);
  for (int i = 0; i < 19; ++i) out.Put(ORDER[i] >= 16 ? 0 : 4, 3);
  for (int l : litlen) out.PutCode(uint32_t(l), 4);
  for (int l : distance) out.PutCode(uint32_t(l), 4);
}

// 26 bytes, CRC-32 0x2b465d87
const uint8_t FIXED_STREAM[] = {
    0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0xd7, 0x51, 0xc8, 0x40, 0xa2, 0x14, 0xca, 0xf3, 0x8b, 0x72, 0x52,
    0xb8, 0x00,
};
// 2586 bytes, CRC-32 0xfc093775
const uint8_t DYNAMIC_STREAM[] = {
    0x95, 0xd6, 0xc7, 0x19, 0x82, 0x40, 0x14, 0x45, 0xe1, 0x56, 0xa6, 0x02, 0x7b, 0x50, 0x92, 0x02,
    0xa2, 0x24, 0x05, 0x76, 0x06, 0xcc, 0x8a, 0xa2, 0x98, 0xaa, 0xd7, 0x12, 0xce, 0x5d, 0xcf, 0xbf,
    0x99, 0xbb, 0x38, 0xdf, 0xcb, 0x76, 0xb5, 0xb9, 0x75, 0xfb, 0xd5, 0xd1, 0x2c, 0xdb, 0xe6, 0x75,
    0x31, 0x9b, 0xe6, 0x6d, 0x0e, 0xdd, 0xf9, 0x7a, 0x37, 0xcd, 0xb3, 0x6e, 0xcd, 0xe3, 0xff, 0x7c,
    0x5a, 0x7c, 0x3f, 0x66, 0xdd, 0x6c, 0x7b, 0xa6, 0xaf, 0xe0, 0x81, 0x60, 0x2d, 0x4e, 0x6d, 0x2c,
    0x1d, 0x0a, 0x5d, 0xe8, 0xbc, 0x4c, 0xf9, 0xff, 0x50, 0xc1, 0x23, 0xc1, 0xfa, 0x9c, 0x06, 0x58,
    0x86, 0x14, 0x8e, 0xa1, 0x8b, 0xa4, 0xb1, 0x26, 0x0a, 0x9e, 0x0a, 0x36, 0xe6, 0x34, 0xc1, 0x32,
    0xa5, 0x30, 0x83, 0x2e, 0x97, 0xc6, 0x9a, 0x29, 0x78, 0x2e, 0xd8, 0x82, 0xd3, 0x12, 0xcb, 0x0a,
    0xd7, 0x85, 0x86, 0x45, 0x1a, 0xcb, 0x52, 0xb0, 0x2d, 0x58, 0x87, 0x53, 0x17, 0x4b, 0x0f, 0xd7,
    0x85, 0x86, 0x45, 0x1a, 0xcb, 0x57, 0x70, 0x20, 0xd8, 0x90, 0xd3, 0x31, 0x96, 0x11, 0xae, 0x0b,
    0x0d, 0x8b, 0x34, 0x56, 0xac, 0xe0, 0x44, 0xb0, 0x29, 0xa7, 0x19, 0x96, 0x39, 0xae, 0x0b, 0x0d,
    0x8b, 0x34, 0x56, 0xa1, 0xe0, 0x52, 0xb0, 0x95, 0x70, 0xbe, 0xf0, 0xdb, 0x05, 0xd7, 0x85, 0x86,
    0x45, 0x1a, 0xcb, 0x51, 0xb0, 0x2b, 0x58, 0x4f, 0x38, 0x5f, 0x7e,
};
// 200 bytes, CRC-32 0xed086180
const uint8_t STORED_STREAM[] = {
    0x01, 0xc8, 0x00, 0x37, 0xff, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
    0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a,
    0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a,
    0x2b, 0x2c, 0x2d, 0x2e, 0x2f, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a,
    0x3b, 0x3c, 0x3d, 0x3e, 0x3f, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a,
    0x4b, 0x4c, 0x4d, 0x4e, 0x4f, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a,
    0x5b, 0x5c, 0x5d, 0x5e, 0x5f, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a,
    0x6b, 0x6c, 0x6d, 0x6e, 0x6f, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x7b, 0x7c, 0x7d, 0x7e, 0x7f, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a,
    0x8b, 0x8c, 0x8d, 0x8e, 0x8f, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0x9b, 0x9c, 0x9d, 0x9e, 0x9f, 0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa,
    0xab, 0xac, 0xad, 0xae, 0xaf, 0xb0, 0xb1, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xbb, 0xbc, 0xbd, 0xbe, 0xbf, 0xc0, 0xc1, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7,
};
// ---- CRC-32 ----

TEST(Crc32, CheckValues) {
  struct CASE {
    const char* Text;
    uint32_t Expected;
  };
  const CASE cases[] = {{"", 0}, {"123456789", 0xCBF43926u}, {"a", 0xE8B7BE43u}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(c.Expected, UNZIP::Crc32Update(0, reinterpret_cast<const uint8_t*>(c.Text),
                                             std::strlen(c.Text)));
  }
}

TEST(Crc32, PiecewiseEqualsWhole) {
  const uint8_t* text = reinterpret_cast<const uint8_t*>("123456789");
  uint32_t crc = 0;
  for (int i = 0; i < 9; i += 3) crc = UNZIP::Crc32Update(crc, text + i, 3);
  EXPECT_EQ(0xCBF43926u, crc);
}

// ---- Method 0 ----

TEST(Store, WritesWholeWindowsAndMatchesCrc) {
  BYTES data(100000);
  RANDOM random(7);
  for (uint8_t& b : data) b = uint8_t(random.Next());
  UNZIP::MEMORYINPUT source(data.data(), data.size(), 5000);  // pieces that do not divide the window
  COLLECTSINK sink;
  auto window = std::make_unique<UNZIP::OUTPUTWINDOW>(sink);
  EXPECT_EQ(UNZIP::DECODE_OK, UNZIP::Store(source, *window));
  EXPECT_EQ((std::vector<size_t>{32768, 32768, 32768, 1696}), sink.Writes);
  EXPECT_EQ(data, sink.Bytes);
  EXPECT_EQ(Crc(data), window->Crc());
}

TEST(Store, FailedWriteIsWriteError) {
  BYTES data(70000, 'x');
  for (size_t failAt : {size_t(0), size_t(2)}) {
    UNZIP::MEMORYINPUT source(data.data(), data.size());
    COLLECTSINK sink(failAt);
    auto window = std::make_unique<UNZIP::OUTPUTWINDOW>(sink);
    EXPECT_EQ(UNZIP::DECODE_WRITEERROR, UNZIP::Store(source, *window)) << failAt;
  }
}

// ---- Deflate: embedded streams ----

TEST(Inflate, EmbeddedStreams) {
  struct CASE {
    const char* Name;
    const uint8_t* Data;
    size_t Size;
    size_t Length;
    uint32_t Crc;
  };
  const CASE cases[] = {
      {"fixed", FIXED_STREAM, sizeof FIXED_STREAM, 26, 0x2b465d87u},
      {"dynamic", DYNAMIC_STREAM, sizeof DYNAMIC_STREAM, 2586, 0xfc093775u},
      {"stored", STORED_STREAM, sizeof STORED_STREAM, 200, 0xed086180u},
  };
  for (const CASE& c : cases) {
    for (size_t piece : {size_t(1), size_t(3), SIZE_MAX}) {
      SCOPED_TRACE(std::string(c.Name) + " piece " + std::to_string(piece));
      const RESULT r = RunInflate(c.Data, c.Size, piece);
      EXPECT_EQ(UNZIP::DECODE_OK, r.Code);
      EXPECT_EQ(c.Length, r.Output.size());
      EXPECT_EQ(c.Crc, r.Crc);
      EXPECT_EQ(c.Crc, Crc(r.Output));
    }
  }
  const RESULT fixed = RunInflate(FIXED_STREAM, sizeof FIXED_STREAM);
  EXPECT_EQ("hello, hello, hello world\n", std::string(fixed.Output.begin(), fixed.Output.end()));
  const RESULT stored = RunInflate(STORED_STREAM, sizeof STORED_STREAM);
  for (size_t i = 0; i < stored.Output.size(); ++i) ASSERT_EQ(uint8_t(i), stored.Output[i]);
}

// Every strict prefix needs bits past the end; every corrupted byte (but the
// last, which may hold padding) makes the data invalid or changes the output.
void ExpectDamageDetected(const BYTES& stream, uint32_t crc, size_t step) {
  for (size_t n = 0; n < stream.size(); n += step) {
    const RESULT r = RunInflate(stream.data(), n);
    EXPECT_EQ(UNZIP::DECODE_INVALID, r.Code) << "prefix " << n;
  }
  for (size_t i = 0; i + 1 < stream.size(); i += step) {
    BYTES bad = stream;
    bad[i] ^= 0xA5;
    const RESULT r = RunInflate(bad);
    EXPECT_TRUE(r.Code == UNZIP::DECODE_INVALID || (r.Code == UNZIP::DECODE_OK && r.Crc != crc))
        << "byte " << i << " result " << r.Code;
  }
}

TEST(Inflate, TruncatedAndCorruptedEmbeddedStreams) {
  ExpectDamageDetected(BYTES(FIXED_STREAM, FIXED_STREAM + sizeof FIXED_STREAM), 0x2b465d87u, 1);
  ExpectDamageDetected(BYTES(DYNAMIC_STREAM, DYNAMIC_STREAM + sizeof DYNAMIC_STREAM),
                       0xfc093775u, 1);
  ExpectDamageDetected(BYTES(STORED_STREAM, STORED_STREAM + sizeof STORED_STREAM), 0xed086180u, 1);
}

// ---- Deflate: hand-made streams ----

TEST(Inflate, DistancesUpToTheWholeWindowAcrossFlushes) {
  // 32768 random literals, then matches at distance 32768, 1 and 5 that cross
  // the ends of later windows.
  const HUFFMAN litlen = FixedLitlen();
  BITWRITER out;
  out.Put(1, 1);
  out.Put(1, 2);
  BYTES expected;
  RANDOM random(3);
  for (int i = 0; i < 32768; ++i) {
    const int b = random.Next() & 0xFF;
    litlen.Put(out, b);
    expected.push_back(uint8_t(b));
  }
  struct MATCH {
    int Distance, Length;
  };
  const MATCH matches[] = {{32768, 258}, {32768, 100}, {1, 258}, {5, 200}, {32768, 258}};
  for (int round = 0; round < 300; ++round) {
    const MATCH& m = matches[round % 5];
    if (m.Length == 258) {
      litlen.Put(out, 285);
    } else {
      // Lengths 100 and 200 through codes with extra bits: 99+1 (code 279, 4 extra)
      // and 195+5 (code 283, 5 extra).
      if (m.Length == 100) {
        litlen.Put(out, 279);
        out.Put(1, 4);
      } else {
        litlen.Put(out, 283);
        out.Put(5, 5);
      }
    }
    if (m.Distance == 32768) {
      FIXED_DISTANCE.Put(out, 29);
      out.Put(8191, 13);
    } else if (m.Distance == 1) {
      FIXED_DISTANCE.Put(out, 0);
    } else {
      FIXED_DISTANCE.Put(out, 4);  // 5 + 0 with one extra bit
      out.Put(0, 1);
    }
    for (int i = 0; i < m.Length; ++i) expected.push_back(expected[expected.size() - m.Distance]);
    litlen.Put(out, 'z');
    expected.push_back('z');
  }
  litlen.Put(out, 256);
  const BYTES stream = out.Finish();
  for (size_t piece : {size_t(1), size_t(1000), SIZE_MAX}) {
    const RESULT r = RunInflate(stream, piece);
    ASSERT_EQ(UNZIP::DECODE_OK, r.Code) << piece;
    ASSERT_EQ(expected.size(), r.Output.size());
    EXPECT_TRUE(expected == r.Output) << piece;
    EXPECT_EQ(Crc(expected), r.Crc);
  }
}

// A complete code over all 288 literal/length symbols: 0-223 eight bits,
// 224-287 nine bits.
std::vector<int> AllLitlenLengths() {
  std::vector<int> l(288);
  for (int s = 0; s < 288; ++s) l[s] = s < 224 ? 8 : 9;
  return l;
}

TEST(Inflate, HandMadeDynamicBlocks) {
  struct CASE {
    const char* Name;
    std::vector<int> Litlen, Distance;
    std::vector<int> Symbols;  // literal/length symbols; each length symbol takes distance symbol 0 or the lone one
    int Expected;
    const char* Output;
  };
  std::vector<int> small(257, 0);  // 'A', 'B', 256 and length 257 (3): two bits each
  small['A'] = small['B'] = small[256] = 2;
  small.push_back(2);
  std::vector<int> incomplete(257, 0);
  incomplete['A'] = incomplete[256] = 2;
  std::vector<int> oversubscribed(257, 0);
  oversubscribed['A'] = oversubscribed['B'] = oversubscribed[256] = 1;
  const CASE cases[] = {
      {"288 codes declared, 286/287 unused", AllLitlenLengths(), {1, 1}, {'A', 'B', 257, 256}, UNZIP::DECODE_OK, "ABBBB"},
      {"symbol 286 used", AllLitlenLengths(), {1, 1}, {'A', 286, 256}, UNZIP::DECODE_INVALID, nullptr},
      {"symbol 287 used", AllLitlenLengths(), {1, 1}, {'A', 287, 256}, UNZIP::DECODE_INVALID, nullptr},
      {"single distance code", small, {1}, {'A', 'B', 257, 257, 256}, UNZIP::DECODE_OK, "ABBBBBBB"},
      {"lone distance code 3 (distance 4)", small, {0, 0, 0, 1}, {'A', 'B', 'A', 'B', 257, 256}, UNZIP::DECODE_OK, "ABABABA"},
      {"32 distance codes declared", small, std::vector<int>(32, 5), {'A', 'B', 257, 256}, UNZIP::DECODE_OK, "ABBBB"},
      {"incomplete literal/length code", incomplete, {1}, {'A', 256}, UNZIP::DECODE_INVALID, nullptr},
      {"over-subscribed literal/length code", oversubscribed, {1}, {'A', 256}, UNZIP::DECODE_INVALID, nullptr},
      {"over-subscribed distance code", small, {1, 1, 1}, {'A', 256}, UNZIP::DECODE_INVALID, nullptr},
      {"no end-of-block code", std::vector<int>(256, 8), {1}, {'A'}, UNZIP::DECODE_INVALID, nullptr},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Name);
    BITWRITER out;
    PutDynamicHeader(out, true, c.Litlen, c.Distance);
    const HUFFMAN litlen(c.Litlen), distance(c.Distance);
    // The lone distance code of a set (or code 0) is the distance used.
    int distanceSymbol = 0;
    for (size_t s = 0; s < c.Distance.size(); ++s)
      if (c.Distance[s]) {
        distanceSymbol = int(s);
        if (c.Distance.size() != 4) break;
      }
    for (int s : c.Symbols) {
      if (c.Litlen[s] == 0) break;  // a set that cannot send it: the stream ends here
      litlen.Put(out, s);
      if (s > 256 && c.Distance[distanceSymbol]) distance.Put(out, distanceSymbol);
    }
    const RESULT r = RunInflate(out.Finish());
    EXPECT_EQ(c.Expected, r.Code);
    if (c.Output) {
      EXPECT_EQ(std::string(c.Output), std::string(r.Output.begin(), r.Output.end()));
    }
  }
}

// The end-of-block code is all 1 bits here, as the input reads past its end:
// whatever number of literals comes before it, a stream cut short is invalid.
TEST(Inflate, EndOfBlockPastTheEndIsInvalid) {
  std::vector<int> lengths(257, 0);
  lengths['A'] = 1;
  lengths['B'] = lengths[256] = 2;
  const HUFFMAN litlen(lengths);
  for (int literals = 0; literals < 8; ++literals) {
    SCOPED_TRACE(literals);
    BITWRITER out;
    PutDynamicHeader(out, true, lengths, {1});
    for (int i = 0; i < literals; ++i) litlen.Put(out, 'A');
    litlen.Put(out, 256);
    const BYTES stream = out.Finish();
    EXPECT_EQ(UNZIP::DECODE_OK, RunInflate(stream).Code);
    for (size_t n = 0; n < stream.size(); ++n)
      EXPECT_EQ(UNZIP::DECODE_INVALID, RunInflate(stream.data(), n).Code) << "prefix " << n;
  }
}

TEST(Inflate, InvalidHandMadeStreams) {
  const HUFFMAN litlen = FixedLitlen();
  struct CASE {
    const char* Name;
    BYTES Stream;
  };
  std::vector<CASE> cases;
  {
    BITWRITER out;  // block type 3
    out.Put(1, 1);
    out.Put(3, 2);
    out.Put(0, 16);
    cases.push_back({"block type 3", out.Finish()});
  }
  {
    BITWRITER out;  // distance 2 after one byte of output
    out.Put(1, 1);
    out.Put(1, 2);
    litlen.Put(out, 'A');
    litlen.Put(out, 257);
    FIXED_DISTANCE.Put(out, 1);
    litlen.Put(out, 256);
    cases.push_back({"distance before the start", out.Finish()});
  }
  {
    BITWRITER out;  // the same with input to spare, where the decoder takes its fast loop
    out.Put(1, 1);
    out.Put(1, 2);
    for (int i = 0; i < 100; ++i) litlen.Put(out, 'A');
    litlen.Put(out, 257);
    FIXED_DISTANCE.Put(out, 14);  // 129 + 0 with six extra bits, after 100 bytes
    out.Put(0, 6);
    for (int i = 0; i < 100; ++i) litlen.Put(out, 'B');
    litlen.Put(out, 256);
    cases.push_back({"distance before the start, input to spare", out.Finish()});
  }
  {
    BITWRITER out;  // fixed distance codes 30 and 31 may not occur
    out.Put(1, 1);
    out.Put(1, 2);
    litlen.Put(out, 'A');
    litlen.Put(out, 257);
    out.PutCode(30, 5);
    litlen.Put(out, 256);
    cases.push_back({"fixed distance code 30", out.Finish()});
  }
  {
    BITWRITER out;  // stored length whose complement does not match
    out.Put(1, 1);
    out.Put(0, 2);
    out.Put(0, 5);
    out.Put(4, 16);
    out.Put(0xFFFA, 16);
    out.Put(0x64636261, 32);
    cases.push_back({"stored length check", out.Finish()});
  }
  {
    BITWRITER out;  // stored block announcing more bytes than follow
    out.Put(1, 1);
    out.Put(0, 2);
    out.Put(0, 5);
    out.Put(40000, 16);
    out.Put(~40000u & 0xFFFF, 16);
    out.Put(0x64636261, 32);
    cases.push_back({"stored block cut short", out.Finish()});
  }
  {
    BITWRITER out;  // a non-final block and nothing after it
    out.Put(0, 1);
    out.Put(1, 2);
    litlen.Put(out, 'A');
    litlen.Put(out, 256);
    cases.push_back({"no final block", out.Finish()});
  }
  {
    BITWRITER out;  // repeat of the previous length with no previous length
    out.Put(1, 1);
    out.Put(2, 2);
    out.Put(0, 5);
    out.Put(0, 5);
    out.Put(0, 4);  // four code-length codes: 16, 17, 18, 0 at two bits each
    for (int i = 0; i < 4; ++i) out.Put(2, 3);
    out.PutCode(0, 2);  // symbol 16 first
    out.Put(0, 2);
    cases.push_back({"repeat without a previous length", out.Finish()});
  }
  cases.push_back({"empty input", BYTES()});
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(UNZIP::DECODE_INVALID, RunInflate(c.Stream).Code);
  }
}

TEST(Inflate, FailedWriteIsWriteError) {
  // A stored block of 40000 bytes and a fixed block of 40000 literals: both
  // fill the window at least once.
  const HUFFMAN litlen = FixedLitlen();
  BITWRITER stored, fixed;
  stored.Put(1, 1);
  stored.Put(0, 2);
  stored.Put(0, 5);
  stored.Put(40000, 16);
  stored.Put(~40000u & 0xFFFF, 16);
  for (int i = 0; i < 40000; ++i) stored.Put(i & 0xFF, 8);
  fixed.Put(1, 1);
  fixed.Put(1, 2);
  for (int i = 0; i < 40000; ++i) litlen.Put(fixed, 'q');
  litlen.Put(fixed, 256);
  for (const BYTES& stream : {stored.Finish(), fixed.Finish()}) {
    for (size_t failAt : {size_t(0), size_t(1)}) {
      UNZIP::MEMORYINPUT source(stream.data(), stream.size());
      COLLECTSINK sink(failAt);
      auto window = std::make_unique<UNZIP::OUTPUTWINDOW>(sink);
      EXPECT_EQ(UNZIP::DECODE_WRITEERROR, UNZIP::Inflate(source, *window)) << failAt;
    }
  }
}

// ---- Deflate: streams from zlib ----
#ifndef _WIN32

BYTES Deflate(const BYTES& data, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(Z_OK, deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy));
  BYTES out(deflateBound(&z, uLong(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Random bytes, text with short and long repeats, runs, and copies from
// about a window back.
BYTES MixedData() {
  BYTES data;
  RANDOM random(11);
  const char* words[] = {"setup ", "install ", "archive ", "window ", "deflate ", "\r\n", "the "};
  while (data.size() < (1u << 20)) {
    switch (random.Next() % 5) {
      case 0:
        for (int i = random.Next() % 4000; i > 0; --i) data.push_back(uint8_t(random.Next()));
        break;
      case 1:
        for (int i = random.Next() % 2000; i > 0; --i) {
          const char* w = words[random.Next() % 7];
          data.insert(data.end(), w, w + std::strlen(w));
        }
        break;
      case 2:
        data.insert(data.end(), random.Next() % 3000, uint8_t(random.Next()));
        break;
      default:
        if (data.size() > 40000) {
          const size_t from = data.size() - 32000 - random.Next() % 700;
          for (int i = random.Next() % 5000; i > 0; --i) data.push_back(data[from + i % 4000]);
        }
    }
  }
  return data;
}

TEST(Inflate, ZlibLevelsAndStrategies) {
  const BYTES data = MixedData();
  const uint32_t crc = uint32_t(crc32(0, data.data(), uInt(data.size())));
  EXPECT_EQ(crc, Crc(data));
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (int strategy : strategies) {
    for (int level = 0; level <= 9; ++level) {
      SCOPED_TRACE("strategy " + std::to_string(strategy) + " level " + std::to_string(level));
      const BYTES stream = Deflate(data, level, strategy);
      const RESULT r = RunInflate(stream, level == 5 ? 777 : SIZE_MAX);
      EXPECT_EQ(UNZIP::DECODE_OK, r.Code);
      EXPECT_EQ(crc, r.Crc);
      EXPECT_TRUE(data == r.Output);
    }
  }
}

TEST(Inflate, ZlibStreamsTruncatedAndCorrupted) {
  BYTES data = MixedData();
  data.resize(200000);
  for (int level : {1, 6, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    ExpectDamageDetected(Deflate(data, level, Z_DEFAULT_STRATEGY), Crc(data), 997);
  }
}

// A stream whose last block is a short stored one, after a compressed part:
// the byte alignment before the stored block must not count the padding bits
// the reader supplies past the end of the input.
TEST(Inflate, ShortStoredBlockAtTheEnd) {
  BYTES head;
  for (int i = 0; i < 250; ++i) {
    const char* text = "hello world ";
    head.insert(head.end(), text, text + 12);
  }
  for (size_t tail = 1; tail <= 60; ++tail) {
    SCOPED_TRACE("tail " + std::to_string(tail));
    BYTES data = head;
    for (size_t i = 0; i < tail; ++i) data.push_back(uint8_t('a' + i % 26));
    z_stream z{};
    ASSERT_EQ(Z_OK, deflateInit2(&z, 6, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY));
    BYTES out(deflateBound(&z, uLong(data.size())) + 64);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    z.next_in = data.data();
    z.avail_in = uInt(head.size());
    ASSERT_EQ(Z_OK, deflate(&z, Z_NO_FLUSH));
    ASSERT_EQ(Z_OK, deflateParams(&z, 0, Z_DEFAULT_STRATEGY));
    z.avail_in = uInt(tail);
    ASSERT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    out.resize(z.total_out);
    deflateEnd(&z);
    for (size_t piece : {SIZE_MAX, size_t(1), size_t(3)}) {
      const RESULT r = RunInflate(out, piece);
      EXPECT_EQ(UNZIP::DECODE_OK, r.Code) << "piece " << piece;
      EXPECT_TRUE(data == r.Output) << "piece " << piece;
    }
    for (size_t cut = 0; cut < out.size(); ++cut)
      EXPECT_EQ(UNZIP::DECODE_INVALID, RunInflate(out.data(), cut).Code) << "cut at " << cut;
  }
}

#endif  // _WIN32

}  // namespace
