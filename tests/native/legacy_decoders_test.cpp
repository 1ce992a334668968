// The decoders of the PKZIP 1.x methods (shrink, reduce, implode) against real
// archives made by old archivers: every member's SHA-256 and CRC-32, Explode's
// compressed-size check, hostile input (truncations, corruptions), write errors,
// and a shrunk stream with partial clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sha256.h"
#include "unzip/decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string FixturePath(const std::string& relative) {
#ifdef _WIN32
  // Under Wine drive Z: is the Linux root.
  return std::string("Z:") + ARVEX_FIXTURES_DIR + "/legacy-zip/" + relative;
#else
  return std::string(ARVEX_FIXTURES_DIR) + "/legacy-zip/" + relative;
#endif
}

Bytes LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}


// ---- Test-only reading of local headers (these archives carry no data descriptors) ----
struct MEMBER {
  std::string Name;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint32_t Crc = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  Bytes Data;
};

uint32_t Le(const Bytes& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

std::vector<MEMBER> LocalMembers(const Bytes& archive) {
  constexpr uint32_t LOCAL_SIGNATURE = 0x04034b50;
  constexpr size_t LOCAL_HEADER_SIZE = 30;
  std::vector<MEMBER> members;
  size_t at = 0;
  while (at + LOCAL_HEADER_SIZE <= archive.size() && Le(archive, at, 4) == LOCAL_SIGNATURE) {
    MEMBER m;
    m.Flags = static_cast<uint16_t>(Le(archive, at + 6, 2));
    m.Method = static_cast<uint16_t>(Le(archive, at + 8, 2));
    m.Crc = Le(archive, at + 14, 4);
    m.CompressedSize = Le(archive, at + 18, 4);
    m.UncompressedSize = Le(archive, at + 22, 4);
    size_t nameLength = Le(archive, at + 26, 2), extraLength = Le(archive, at + 28, 2);
    size_t data = at + LOCAL_HEADER_SIZE + nameLength + extraLength;
    if (data + m.CompressedSize > archive.size()) break;
    m.Name.assign(archive.begin() + static_cast<long>(at + LOCAL_HEADER_SIZE),
                  archive.begin() + static_cast<long>(at + LOCAL_HEADER_SIZE + nameLength));
    m.Data.assign(archive.begin() + static_cast<long>(data),
                  archive.begin() + static_cast<long>(data + m.CompressedSize));
    members.push_back(m);
    at = data + m.CompressedSize;
  }
  return members;
}

// ---- Input and output ends ----
class MEMORYSINK : public UNZIP::OUTPUTSINK {
 public:
  explicit MEMORYSINK(bool fail = false) : Fail(fail) {}
  bool Write(const uint8_t* data, size_t length) override {
    if (Fail) return false;
    Out.insert(Out.end(), data, data + length);
    return true;
  }
  Bytes Out;

 private:
  bool Fail;
};

struct DECODED {
  int Result = -1;
  uint64_t Consumed = 0;
  uint32_t Crc = 0;
  Bytes Out;
};

// The member's bytes through its method's decoder, with a chosen compressed size for Explode.
DECODED Decode(const MEMBER& m, const Bytes& data, uint64_t compressedSize, bool failWrites = false) {
  UNZIP::MEMORYINPUT input(data.data(), data.size(), 1000);  // awkward pieces
  MEMORYSINK sink(failWrites);
  UNZIP::OUTPUTWINDOW window(sink);
  DECODED d;
  switch (m.Method) {
    case 0:  // stored: copied by the test itself, so every member is covered
      for (uint8_t byte : data) window.Put(byte);
      window.Flush();
      d.Result = UNZIP::DECODE_OK;
      break;
    case 1:
      d.Result = UNZIP::Unshrink(input, window, m.UncompressedSize);
      break;
    case 2: case 3: case 4: case 5:
      d.Result = UNZIP::Unreduce(input, window, m.Method - 1, m.UncompressedSize);
      break;
    case 6:
      d.Result = UNZIP::Explode(input, window, m.Flags, compressedSize, m.UncompressedSize, &d.Consumed);
      break;
    default:
      ADD_FAILURE() << "method " << m.Method;
  }
  d.Crc = window.Crc();
  d.Out = sink.Out;
  return d;
}

DECODED Decode(const MEMBER& m) { return Decode(m, m.Data, m.Data.size()); }

// ---- The table of members ----
struct EXPECTEDROW {
  std::string Archive;  // folder/archive
  int Method;
  uint32_t CompressedSize;
  uint32_t UncompressedSize;
  uint32_t Crc;
  std::string Sha256;
};

std::vector<EXPECTEDROW> ExpectedRows() {
  std::vector<EXPECTEDROW> rows;
  std::ifstream in(FixturePath("EXPECTED.tsv"), std::ios::binary);
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) f.push_back(field);
    if (f.size() < 13) continue;
    rows.push_back({f[0] + "/" + f[1], std::stoi(f[3]), static_cast<uint32_t>(std::stoul(f[6])),
                    static_cast<uint32_t>(std::stoul(f[7])), static_cast<uint32_t>(std::stoul(f[8], nullptr, 16)),
                    f[12]});
  }
  return rows;
}

std::vector<MEMBER> Archive(const std::string& relative) { return LocalMembers(LoadFile(FixturePath(relative))); }

MEMBER FindMember(const std::string& archive, const std::string& name) {
  for (const MEMBER& m : Archive(archive))
    if (m.Name == name) return m;
  ADD_FAILURE() << archive << " has no " << name;
  return MEMBER();
}

// The shrunk members of the sharpcompress archives widen their codes up to 13 bits
// and use partial clearing, so these rows cover both control codes.
TEST(LegacyArchives, EveryMemberDecodesToItsChecksums) {
  std::vector<EXPECTEDROW> rows = ExpectedRows();
  ASSERT_FALSE(rows.empty()) << FixturePath("EXPECTED.tsv");
  std::map<std::string, std::vector<MEMBER>> archives;
  for (const EXPECTEDROW& row : rows) {
    if (!archives.count(row.Archive)) archives[row.Archive] = Archive(row.Archive);
    const std::vector<MEMBER>& members = archives[row.Archive];
    auto it = std::find_if(members.begin(), members.end(), [&](const MEMBER& m) {
      return m.Method == row.Method && m.Crc == row.Crc && m.CompressedSize == row.CompressedSize;
    });
    SCOPED_TRACE(row.Archive + " method " + std::to_string(row.Method) + " size " +
                 std::to_string(row.UncompressedSize));
    ASSERT_NE(it, members.end());
    DECODED d = Decode(*it);
    EXPECT_EQ(d.Result, UNZIP::DECODE_OK);
    if (row.Method == 6) {
      EXPECT_EQ(d.Consumed, row.CompressedSize);
    }
    EXPECT_EQ(d.Out.size(), row.UncompressedSize);
    EXPECT_EQ(d.Crc, it->Crc);
    EXPECT_EQ(Sha256Hex(d.Out), row.Sha256);
  }
}

// ---- Explode's compressed-size check ----
TEST(LegacyExplode, DeclaredSizeAgainstTheBytesTheDataNeeds) {
  const MEMBER m = FindMember("commons-compress/imploding-8Kdict-3trees.zip", "LICENSE.TXT");
  ASSERT_FALSE(m.Data.empty());
  Bytes padded = m.Data;
  padded.insert(padded.end(), 16, 0x5A);
  Bytes shortened(m.Data.begin(), m.Data.end() - 1);
  struct CASE {
    const char* What;
    const Bytes* Data;
    int Expected;
  } cases[] = {
      {"exact size", &m.Data, UNZIP::DECODE_OK},
      {"declared larger: data ends early", &padded, UNZIP::DECODE_WARNING},
      {"declared smaller: data needs more", &shortened, UNZIP::DECODE_INVALID},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.What);
    DECODED d = Decode(m, *c.Data, c.Data->size());
    EXPECT_EQ(d.Result, c.Expected);
    if (c.Expected != UNZIP::DECODE_INVALID) {
      EXPECT_EQ(d.Consumed, m.CompressedSize);
      EXPECT_EQ(d.Crc, m.Crc);
    } else {
      EXPECT_GT(d.Consumed, c.Data->size());
    }
  }
}

// ---- Hand-made imploded streams: the flag variants the fixtures lack ----
// Writes bits least significant first, as the format reads them.
class BITWRITER {
 public:
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (Used % 8 == 0) Out.push_back(0);
      Out.back() |= static_cast<uint8_t>(((value >> i) & 1) << (Used % 8));
      ++Used;
    }
  }
  // A tree in which every one of codes symbols has length bits: its compressed form.
  void UniformTree(int codes, int length) {
    constexpr int MAX_REPEAT = 16;
    Put(static_cast<uint32_t>(codes / MAX_REPEAT - 1), 8);
    for (int i = 0; i < codes / MAX_REPEAT; ++i) Put(static_cast<uint32_t>((MAX_REPEAT - 1) << 4 | (length - 1)), 8);
  }
  // A symbol of such a tree: its canonical code sent top bit first, every bit inverted.
  void UniformSymbol(int symbol, int length) {
    for (int j = length - 1; j >= 0; --j) Put(static_cast<uint32_t>(((symbol >> j) & 1) ^ 1), 1);
  }
  Bytes Out;

 private:
  size_t Used = 0;
};

struct IMPLODEDCASE {
  const char* What;
  uint16_t Flags;
  int Distance;    // of the one match, after the literals "AB"
  int LengthCode;  // 63 adds the next 8 bits
  int ExtraLength;
  std::string Expected;
};

// Literals "AB", then one match: a match reaching before the start of the output
// copies zeros; the flags choose the low distance bits, the literal coding and
// the minimum match length.
TEST(LegacyExplode, FlagVariantsAndMatchesBeforeTheStart) {
  const IMPLODEDCASE cases[] = {
      {"4K, two trees", 0x0000, 3, 1, 0, std::string("AB\0AB", 5)},
      {"8K, two trees", 0x0002, 3, 1, 0, std::string("AB\0AB", 5)},
      {"4K, three trees", 0x0004, 3, 0, 0, std::string("AB\0AB", 5)},
      {"8K, three trees", 0x0006, 3, 0, 0, std::string("AB\0AB", 5)},
      {"8K, far before the start", 0x0006, 8000, 1, 0, std::string("AB\0\0\0\0", 6)},
      {"long length", 0x0000, 1, 63, 2, "AB" + std::string(63 + 2 + 2, 'B')},
  };
  constexpr int LITERAL_BITS = 8, TREE_CODES = 64, UNIFORM_LENGTH = 6;
  for (const IMPLODEDCASE& c : cases) {
    SCOPED_TRACE(c.What);
    const bool literalTree = c.Flags & 0x04;
    const int lowBits = (c.Flags & 0x02) ? 7 : 6;
    BITWRITER w;
    if (literalTree) w.UniformTree(256, LITERAL_BITS);
    w.UniformTree(TREE_CODES, UNIFORM_LENGTH);
    w.UniformTree(TREE_CODES, UNIFORM_LENGTH);
    for (char literal : {'A', 'B'}) {
      w.Put(1, 1);
      if (literalTree) w.UniformSymbol(static_cast<uint8_t>(literal), LITERAL_BITS);
      else w.Put(static_cast<uint8_t>(literal), LITERAL_BITS);
    }
    w.Put(0, 1);
    const int distance = c.Distance - 1;
    w.Put(static_cast<uint32_t>(distance & ((1 << lowBits) - 1)), lowBits);
    w.UniformSymbol(distance >> lowBits, UNIFORM_LENGTH);
    w.UniformSymbol(c.LengthCode, UNIFORM_LENGTH);
    if (c.LengthCode == 63) w.Put(static_cast<uint32_t>(c.ExtraLength), 8);

    MEMBER m;
    m.Method = 6;
    m.Flags = c.Flags;
    m.UncompressedSize = static_cast<uint32_t>(c.Expected.size());
    DECODED d = Decode(m, w.Out, w.Out.size());
    EXPECT_EQ(d.Result, UNZIP::DECODE_OK);
    EXPECT_EQ(d.Consumed, w.Out.size());
    EXPECT_EQ(std::string(d.Out.begin(), d.Out.end()), c.Expected);
  }
}

// ---- Hostile input ----
struct HOSTILECASE {
  const char* Archive;
  const char* Member;
  size_t Stride;  // truncation lengths tried: every Stride-th (1 = all); large members use more
};

const HOSTILECASE HOSTILE_CASES[] = {
    {"commons-compress/imploding-4Kdict-2trees.zip", "HEADER.TXT", 1},
    {"commons-compress/imploding-8Kdict-3trees.zip", "LICENSE.TXT", 7},
    {"commons-compress/SHRUNK.ZIP", "TEST1.XML", 1},
    {"sharpcompress/Zip.shrink.zip", "TECT.TXT", 7},
    {"sharpcompress/Zip.reduce1.zip", "TEST.EXE", 101},
    {"sharpcompress/Zip.reduce4.zip", "TEST.JPG", 101},
};

// Every decoder ends on every truncation and on corrupted bytes, within the
// member's size; truncated imploded data always needs more than it has.
TEST(LegacyHostileInput, TruncatedAndCorruptedDataEndsCleanly) {
  for (const HOSTILECASE& c : HOSTILE_CASES) {
    SCOPED_TRACE(std::string(c.Archive) + " " + c.Member);
    const MEMBER m = FindMember(c.Archive, c.Member);
    ASSERT_FALSE(m.Data.empty());
    for (size_t length = 0; length < m.Data.size(); length += c.Stride) {
      Bytes cut(m.Data.begin(), m.Data.begin() + static_cast<long>(length));
      DECODED d = Decode(m, cut, cut.size());
      EXPECT_LE(d.Out.size(), m.UncompressedSize) << "length " << length;
      if (m.Method == 6) {
        EXPECT_EQ(d.Result, UNZIP::DECODE_INVALID) << "length " << length;
      }
    }
    // A header that claims far more output: shrunk data stops at the end of its
    // input with exactly its bytes; the others run out of input and fail.
    MEMBER oversized = m;
    oversized.UncompressedSize = UINT32_MAX;
    DECODED big = Decode(oversized);
    if (m.Method == 1) {
      EXPECT_EQ(big.Result, UNZIP::DECODE_OK);
      EXPECT_EQ(big.Out.size(), m.UncompressedSize);
      EXPECT_EQ(big.Crc, m.Crc);
    } else {
      EXPECT_EQ(big.Result, UNZIP::DECODE_INVALID);
      EXPECT_LT(big.Out.size(), 4 * uint64_t{m.UncompressedSize} + UNZIP::WINDOW_SIZE);
    }
    const size_t offsets[] = {0, 1, 2, 5, 17, 40, m.Data.size() / 3, m.Data.size() / 2, m.Data.size() - 1};
    for (size_t offset : offsets) {
      for (uint8_t flip : {uint8_t{0xFF}, uint8_t{0x10}, uint8_t{0x81}}) {
        Bytes bad = m.Data;
        bad[offset] ^= flip;
        DECODED d = Decode(m, bad, bad.size());
        EXPECT_LE(d.Out.size(), m.UncompressedSize) << "offset " << offset;
        EXPECT_TRUE(d.Result == UNZIP::DECODE_OK || d.Result == UNZIP::DECODE_WARNING ||
                    d.Result == UNZIP::DECODE_INVALID)
            << "offset " << offset << " result " << d.Result;
      }
    }
  }
}

// A sink that refuses its first write ends every decoder with a write error,
// whether the window filled on the way or only the final flush wrote.
TEST(LegacyHostileInput, WriteErrorEndsTheMember) {
  const std::pair<const char*, const char*> members[] = {
      {"sharpcompress/Zip.implode.zip", "EXE/TEST.EXE"},
      {"commons-compress/imploding-4Kdict-2trees.zip", "HEADER.TXT"},
      {"sharpcompress/Zip.shrink.zip", "TEST.EXE"},
      {"commons-compress/SHRUNK.ZIP", "TEST1.XML"},
      {"sharpcompress/Zip.reduce2.zip", "TEST.EXE"},
  };
  for (const auto& [archive, name] : members) {
    SCOPED_TRACE(std::string(archive) + " " + name);
    const MEMBER m = FindMember(archive, name);
    ASSERT_FALSE(m.Data.empty());
    EXPECT_EQ(Decode(m, m.Data, m.Data.size(), true).Result, UNZIP::DECODE_WRITEERROR);
  }
}

}  // namespace
