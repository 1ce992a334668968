// STRING and BINARY: null versus empty, the growth rule, access, comparison,
// concatenation, search, editing, extraction, the null-text policy, WSTRING and
// whole-file load and save.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/strings.h"
#include "testfiles.h"

using testfiles::Bytes;
using testfiles::HoldsText;
using testfiles::Reports;

namespace {

STRING Repeat(char c, int n) {
  STRING s;
  s.Make(0, "");
  for (int i = 0; i < n; ++i) s.AppendBytes(&c, 1);
  return s;
}

// All bytes from the terminator to the end of the buffer are zero.
::testing::AssertionResult TailIsZero(const BINARY& b) {
  for (int i = b.StrLen; i < b.BufLen; ++i)
    if (b.Buffer[i] != 0) return ::testing::AssertionFailure() << "byte " << i << " of " << b.BufLen << " is set";
  return ::testing::AssertionSuccess();
}

// ---- null and empty

TEST(StringNullEmpty, NullAndEmptyAreDistinct) {
  STRING null;
  STRING fromAbsent(static_cast<const char*>(nullptr));
  STRING empty("");

  for (const STRING* s : {&null, &fromAbsent}) {
    EXPECT_FALSE(s->NotNull());
    EXPECT_EQ(nullptr, s->Buffer);
    EXPECT_EQ(0, s->Length());
    EXPECT_EQ(0, s->BufLen);
    EXPECT_TRUE(s->IsEmpty());
    EXPECT_FALSE(s->NotEmpty());
  }
  EXPECT_TRUE(empty.NotNull());
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(0, empty.Length());

  EXPECT_FALSE(empty == null);
  EXPECT_FALSE(null == empty);
  EXPECT_TRUE(empty != null);
  EXPECT_TRUE(null == fromAbsent);
  EXPECT_TRUE(null == static_cast<const char*>(nullptr));
  EXPECT_FALSE(empty == static_cast<const char*>(nullptr));
  EXPECT_TRUE(empty == "");
}

TEST(StringNullEmpty, AssignmentAndCopyCarryNullnessAndCodePage) {
  STRING text("abc", 850);
  STRING copy(text);
  EXPECT_TRUE(HoldsText(copy, "abc"));
  EXPECT_EQ(850, copy.CodePage);
  EXPECT_NE(text.Buffer, copy.Buffer);  // deep copy
  copy.Buffer[0] = 'X';
  EXPECT_TRUE(HoldsText(text, "abc"));

  STRING target("old");
  target = STRING();
  EXPECT_FALSE(target.NotNull());
  target = text;
  EXPECT_TRUE(HoldsText(target, "abc"));
  EXPECT_EQ(850, target.CodePage);
  target = target;
  EXPECT_TRUE(HoldsText(target, "abc"));
  target = static_cast<const char*>(nullptr);
  EXPECT_FALSE(target.NotNull());

  // Assigning a text that lies inside the string itself.
  STRING self("hello world");
  self = self.Buffer + 6;
  EXPECT_TRUE(HoldsText(self, "world"));

  // STRING from BINARY always gets code page 1252.
  BINARY raw("x\0y", 3);
  STRING fromRaw(raw);
  EXPECT_EQ(std::string("x\0y", 3), Bytes(fromRaw));
  EXPECT_EQ(CODEPAGE_WINDOWS1252, fromRaw.CodePage);
}

TEST(StringNullEmpty, DefaultFillsOnlyNullStrings) {
  STRING null, empty(""), text("t");
  const STRING fallback("fallback");
  EXPECT_TRUE(HoldsText(null.Default(fallback), "fallback"));
  EXPECT_TRUE(HoldsText(empty.Default(fallback), ""));
  EXPECT_TRUE(HoldsText(text.Default(fallback), "t"));
  STRING stillNull;
  EXPECT_FALSE(stillNull.Default(STRING()).NotNull());
}

TEST(StringNullEmpty, NumberConstructorsAndConversions) {
  STRING negative(-42);
  EXPECT_TRUE(HoldsText(negative, "-42"));
  EXPECT_EQ(16, negative.BlockSize);
  EXPECT_TRUE(HoldsText(STRING(4294967295UL), "4294967295"));
  EXPECT_TRUE(HoldsText(STRING(INT_MIN), "-2147483648"));

  EXPECT_EQ(42, STRING("  42abc").atoi());
  EXPECT_EQ(0, STRING("abc").atoi());
  EXPECT_EQ(0, STRING("").atoi());
  EXPECT_DOUBLE_EQ(2.5, STRING(" 2.5x").atof());
}

// ---- the growth rule

TEST(StringGrowth, SmallStringsGrowInWholeBlocks) {
  STRING s("");
  EXPECT_EQ(96, s.BufLen);
  for (int i = 0; i < 95; ++i) s.Append("x");
  EXPECT_EQ(95, s.Length());
  EXPECT_EQ(96, s.BufLen);
  s.Append("y");
  EXPECT_EQ(96, s.Length());
  EXPECT_EQ(192, s.BufLen);
  EXPECT_EQ(std::string(95, 'x') + "y", Bytes(s));
  EXPECT_TRUE(TailIsZero(s));

  const std::string text95(95, 'a');
  STRING direct(text95.c_str());
  EXPECT_EQ(192, direct.BufLen);  // 96 * (96 / 96 + 1)
}

TEST(StringGrowth, BlockSizeFollowsTheBufferSize) {
  struct Case {
    int length;
    int bufLen;
    int blockSize;
    bool dynablock;
  };
  // From a null string with the default block of 96.
  const Case cases[] = {
      {0, 96, 96, false},           {94, 96, 96, false},          {95, 192, 96, false},
      {1000, 1056, 1024, false},    {5000, 5088, 2048, false},    {9000, 9024, 4096, false},
      {32766, 32832, 16382, true},  {40000, 40032, 16382, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    STRING s;
    s.Make(c.length);
    EXPECT_EQ(c.length, s.StrLen);
    EXPECT_EQ(c.bufLen, s.BufLen);
    EXPECT_EQ(c.blockSize, s.BlockSize);
    EXPECT_EQ(c.dynablock, (s.Flags & STRINGFLAG_DYNABLOCK) != 0);
    EXPECT_TRUE(TailIsZero(s));
  }
}

TEST(StringGrowth, DynamicBlocksGrowByHalfTheBufferUpTo128K) {
  STRING s;
  s.Make(40000);  // 40032 bytes, block 16382
  s.Make(40032);  // needs 40033: 16382 * 3 = 49146, half 24573 rounded up to 1 KB
  EXPECT_EQ(49146, s.BufLen);
  EXPECT_EQ(24576, s.BlockSize);

  STRING big;
  big.Make(300000);
  big.Make(big.BufLen);  // forces one more growth of a large dynamic buffer
  EXPECT_EQ(131072, big.BlockSize);
}

TEST(StringGrowth, AppendingKeepsContentAndInvariants) {
  // Grows from nothing to about 1 MB in uneven steps; every byte must survive
  // every reallocation, the terminator must stay in place and the switch to
  // dynamic blocks must happen exactly when the buffer reaches 32 KB.
  STRING s;
  std::string expected;
  int reallocations = 0;
  for (int step = 0; expected.size() < 1000000; ++step) {
    std::string chunk(size_t(step % 700 + 1), char('a' + step % 26));
    const int before = s.BufLen;
    s.Append(chunk.c_str());
    expected += chunk;
    if (s.BufLen != before) {
      ++reallocations;
      ASSERT_TRUE(TailIsZero(s)) << "after growing to " << s.BufLen;
    }
    ASSERT_EQ(int(expected.size()), s.Length());
    ASSERT_GT(s.BufLen, s.StrLen);
    ASSERT_EQ(0, s.Buffer[s.StrLen]);
    ASSERT_EQ(s.BufLen >= 32768, (s.Flags & STRINGFLAG_DYNABLOCK) != 0) << "at BufLen " << s.BufLen;
    ASSERT_LE(s.BlockSize, 131072);
  }
  EXPECT_EQ(expected, Bytes(s));
  EXPECT_LT(reallocations, 100);  // geometric growth, not one reallocation per block
}

TEST(StringGrowth, NegativeAndImpossibleLengthsChangeNothing) {
  STRING s("abc");
  s.Make(-1);
  EXPECT_TRUE(HoldsText(s, "abc"));

  Reports reports;
  s.Make(INT_MAX - 1);
  EXPECT_EQ(1, reports.Count());
  EXPECT_TRUE(HoldsText(s, "abc"));
  EXPECT_EQ(96, s.BufLen);
}

TEST(StringGrowth, MakeWithBytesReplacesContent) {
  STRING s("a much longer text than the next one");
  s.Make(3, "xyz");
  EXPECT_TRUE(HoldsText(s, "xyz"));
  EXPECT_TRUE(TailIsZero(s));
  // Bytes taken from the string's own buffer, with and without a reallocation.
  STRING own("0123456789");
  own.Make(5, own.Buffer + 2);
  EXPECT_TRUE(HoldsText(own, "23456"));
  STRING twice = Repeat('t', 60);
  twice.AppendBytes(twice.Buffer, twice.StrLen);  // 120 bytes: the source buffer is replaced mid-way
  EXPECT_EQ(std::string(120, 't'), Bytes(twice));
}

// ---- the small-buffer pool

TEST(StringPool, FreedSmallBuffersAreReusedLastInFirstOut) {
  void* first = StringPoolAlloc(STRING_DEFAULT_BLOCK);
  void* second = StringPoolAlloc(STRING_DEFAULT_BLOCK);
  ASSERT_NE(first, second);
  StringPoolFree(first, STRING_DEFAULT_BLOCK);
  StringPoolFree(second, STRING_DEFAULT_BLOCK);
  void* again = StringPoolAlloc(STRING_DEFAULT_BLOCK);
  EXPECT_EQ(second, again);
  void* andAgain = StringPoolAlloc(STRING_DEFAULT_BLOCK);
  EXPECT_EQ(first, andAgain);
  StringPoolFree(again, STRING_DEFAULT_BLOCK);
  StringPoolFree(andAgain, STRING_DEFAULT_BLOCK);

  // A string's 96-byte buffer goes back to the pool when the string dies.
  const char* released;
  {
    STRING s("short");
    ASSERT_EQ(STRING_DEFAULT_BLOCK, s.BufLen);
    released = s.Buffer;
  }
  STRING next("next");
  EXPECT_EQ(released, next.Buffer);
  EXPECT_TRUE(HoldsText(next, "next"));
  StringPoolFree(nullptr, STRING_DEFAULT_BLOCK);  // harmless
}

TEST(StringPool, SmallStringsOnManyThreads) {
  // Each thread fills its buffers with its own mark and checks them before
  // releasing: a buffer handed out twice shows up as a foreign mark.
  constexpr int THREADS = 4, ROUNDS = 4000;
  std::atomic<int> corrupted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([t, &corrupted] {
      const std::string mark(50, char('A' + t));
      for (int i = 0; i < ROUNDS; ++i) {
        STRING a(mark.c_str()), b(mark.c_str());
        std::this_thread::yield();
        if (Bytes(a) != mark || Bytes(b) != mark) ++corrupted;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(0, corrupted.load());
}

// ---- access

TEST(StringAccess, OutOfRangeIndexIsReportedAndHarmless) {
  STRING s("abc");
  EXPECT_EQ('b', s.At(1));
  EXPECT_EQ(0, s[3]);  // the terminator may be addressed
  s[1] = 'B';
  EXPECT_TRUE(HoldsText(s, "aBc"));

  struct Case {
    const char* what;
    int index;
    bool viaAt;
  };
  const Case cases[] = {{"At past end", 3, true}, {"At negative", -1, true}, {"[] past terminator", 4, false},
                        {"[] negative", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reports reports;
    char& scratch = c.viaAt ? s.At(c.index) : s[c.index];
    EXPECT_EQ(0, scratch);
    scratch = 'Z';
    EXPECT_EQ(1, reports.Count());
    EXPECT_TRUE(HoldsText(s, "aBc"));
    char& again = c.viaAt ? s.At(c.index) : s[c.index];
    EXPECT_EQ(0, again);  // zero again on the next call
  }

  STRING null;
  Reports reports;
  EXPECT_EQ(0, null.At(0));
  EXPECT_EQ(0, null[0]);
  EXPECT_EQ(2, reports.Count());
}

// ---- comparison and concatenation

TEST(StringCompare, EqualityFoldsAsciiLettersOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"Setup", "sETUP", true},   {"abc", "abd", false},     {"abc", "ab", false},
      {"", "", true},             {"\xe4", "\xc4", false},   {"\xe4", "\xe4", true},
      {"a[", "A[", true},         {"@", "`", false},         {"Z", "z", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(c.equal, STRING(c.a) == c.b);
    EXPECT_EQ(c.equal, STRING(c.a) == STRING(c.b));
    EXPECT_EQ(!c.equal, STRING(c.a) != c.b);
    EXPECT_EQ(c.equal, StrICmp(c.a, c.b) == 0);
  }
}

TEST(StringCompare, OrderIsCaseInsensitiveAndUnsigned) {
  EXPECT_TRUE(STRING("apple") < STRING("Banana"));
  EXPECT_TRUE(STRING("Banana") > STRING("apple"));
  EXPECT_FALSE(STRING("abc") < STRING("ABC"));
  EXPECT_FALSE(STRING("abc") > STRING("ABC"));
  EXPECT_TRUE(STRING("ab") < STRING("abc"));
  // Bytes from 0x80 sort after all ASCII.
  EXPECT_TRUE(STRING("z") < STRING("\x80"));
  EXPECT_TRUE(STRING("\xff") > STRING("Z"));
  EXPECT_LT(StrICmp("z", "\xe4"), 0);
}

TEST(StringConcat, OperandsAndNullRules) {
  EXPECT_TRUE(HoldsText(STRING("ab") || "cd", "abcd"));
  EXPECT_TRUE(HoldsText(STRING("ab") || STRING("cd"), "abcd"));
  EXPECT_TRUE(HoldsText("ab" || STRING("cd"), "abcd"));
  EXPECT_TRUE(HoldsText(STRING("") || "", ""));

  // A null left operand contributes nothing; an absent right one reads "<NULL>".
  EXPECT_TRUE(HoldsText(STRING() || "cd", "cd"));
  EXPECT_TRUE(HoldsText(static_cast<const char*>(nullptr) || STRING("cd"), "cd"));
  EXPECT_TRUE(HoldsText(STRING("ab") || static_cast<const char*>(nullptr), "ab<NULL>"));
  EXPECT_TRUE(HoldsText(STRING("ab") || STRING(), "ab<NULL>"));

  // The left operand counts by length (zero bytes included), the right one as text.
  STRING left(BINARY("a\0b", 3));
  STRING joined = left || "c\0d";
  EXPECT_EQ(std::string("a\0bc", 4), Bytes(joined));

  STRING tagged("x", 850);
  EXPECT_EQ(CODEPAGE_WINDOWS1252, (tagged || "y").CodePage);
}

// ---- search

TEST(StringSearch, PosAndIPos) {
  struct Case {
    const char* text;
    const char* needle;
    int start;
    int pos;
    int ipos;
  };
  const Case cases[] = {
      {"abc", "", 0, 0, 0},          {"abc", "", 2, 2, 2},          {"abc", "b", 3, -1, -1},
      {"abc", "B", 0, -1, 1},        {"abcabc", "bc", 2, 4, 4},     {"abcabc", "BC", 2, -1, 4},
      {"abc", "c", 2, 2, 2},         {"abc", "abcd", 0, -1, -1},    {"aXa", "a", 1, 2, 2},
      {"abc", "a", 10, -1, -1},      {"Setup.CFG", ".cfg", 0, -1, 5}, {"\xe4x", "\xc4", 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.needle + " from " + std::to_string(c.start));
    STRING s(c.text);
    EXPECT_EQ(c.pos, s.Pos(c.needle, c.start));
    EXPECT_EQ(c.ipos, s.iPos(c.needle, c.start));
    int at = 12345;
    EXPECT_EQ(c.pos >= 0, s.Find(c.needle, &at, c.start));
    EXPECT_EQ(c.pos, at);
    at = 12345;
    EXPECT_EQ(c.ipos >= 0, s.iFind(c.needle, &at, c.start));
    EXPECT_EQ(c.ipos, at);
  }
  EXPECT_TRUE(STRING("abc").Find("c"));  // no out pointer
  EXPECT_EQ(-1, STRING().Pos("a"));
  EXPECT_EQ(-1, STRING("").Pos("a"));
}

TEST(StringSearch, StopsAtTheFirstZeroByte) {
  STRING s(BINARY("ab\0cd", 5));
  EXPECT_EQ(5, s.Length());
  EXPECT_EQ(-1, s.Pos("cd"));
  EXPECT_EQ(-1, s.iPos("CD"));
  EXPECT_EQ(1, s.Pos("b"));
}

// ---- editing

TEST(StringEdit, Replace) {
  struct Case {
    const char* text;
    const char* search;
    const char* replacement;
    bool caseSensitive;
    const char* result;
  };
  const Case cases[] = {
      {"aXa", "a", "aa", true, "aaXaa"},          {"AxA", "a", "b", true, "AxA"},
      {"AxA", "a", "b", false, "bxb"},            {"abcabc", "bc", "", true, "aa"},
      {"aaa", "a", "", true, ""},                 {"abc", "", "x", true, "abc"},
      {"abc", "b", "b", true, "abc"},             {"aAa", "a", "A", false, "AAA"},
      {"xx", "x", "xx", true, "xxxx"},            {"%1 of %2", "%1", "Setup", true, "Setup of %2"},
      {"no match", "zz", "y", true, "no match"},  {"", "a", "b", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + ": " + c.search + " -> " + c.replacement);
    STRING s(c.text);
    EXPECT_TRUE(HoldsText(s.Replace(c.search, c.replacement, c.caseSensitive), c.result));
  }
  STRING null;
  EXPECT_FALSE(null.Replace("a", "b", true).NotNull());
}

TEST(StringEdit, ReplaceAcrossBufferGrowthAndShrink) {
  // 94 bytes in a 96-byte buffer; doubling every byte forces reallocations mid-way.
  STRING s = Repeat('a', 94);
  s.Replace("a", "bb", true);
  EXPECT_EQ(std::string(188, 'b'), Bytes(s));
  EXPECT_EQ(0, s.Buffer[s.StrLen]);
  s.Replace("bbbb", "c", true);
  EXPECT_EQ(std::string(47, 'c'), Bytes(s));
  EXPECT_TRUE(TailIsZero(s));
  // Search and replacement may come from the string itself.
  STRING own("a-b");
  own.Replace(own.Buffer + 1, own.Buffer, true);  // "-b" -> "a-b"
  EXPECT_TRUE(HoldsText(own, "aa-b"));
}

TEST(StringEdit, InsertAndInsertChars) {
  struct Case {
    const char* what;
    int pos;
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"at end appends", 3, "X", "abcX"},   {"past end does nothing", 4, "X", "abc"},
      {"at start", 0, "X", "Xabc"},         {"in the middle", 1, "XY", "aXYbc"},
      {"negative", -1, "X", "abc"},         {"empty text", 1, "", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    STRING s("abc");
    EXPECT_TRUE(HoldsText(s.Insert(c.text, c.pos), c.result));
  }

  STRING s("abc");
  {
    Reports reports;
    s.Insert(s.Buffer, 1);
    EXPECT_EQ(1, reports.Count());
    EXPECT_TRUE(HoldsText(s, "abc"));
  }
  s.Insert(s.Buffer + 1, 1);  // a text inside the string but not its start is copied first
  EXPECT_TRUE(HoldsText(s, "abcbc"));

  STRING grow = Repeat('x', 94);
  grow.Insert("0123456789", 2);  // grows the buffer
  EXPECT_EQ("xx0123456789" + std::string(92, 'x'), Bytes(grow));

  struct CharsCase {
    int count;
    int pos;
    const char* result;
    int reports;
  };
  const CharsCase chars[] = {{3, 1, "a---bc", 0}, {0, 1, "abc", 0}, {2, 3, "abc", 0}, {-1, 0, "abc", 1},
                             {1, 0, "-abc", 0}};
  for (const CharsCase& c : chars) {
    SCOPED_TRACE(std::to_string(c.count) + " at " + std::to_string(c.pos));
    STRING t("abc");
    Reports reports;
    EXPECT_TRUE(HoldsText(t.InsertChars(c.count, c.pos, '-'), c.result));
    EXPECT_EQ(c.reports, reports.Count());
  }
}

TEST(StringEdit, DeleteAndTruncate) {
  enum Op { LEFT, RIGHT, MIDDLE, TRUNCATE };
  struct Case {
    Op op;
    int count;
    int pos;
    const char* result;
    int reports;  // -1: not checked
  };
  const Case cases[] = {
      {LEFT, 2, 0, "cde", 0},      {LEFT, 5, 0, "", 0},        {LEFT, 9, 0, "", 0},      {LEFT, 0, 0, "abcde", 0},
      {LEFT, -1, 0, "abcde", 1},   {RIGHT, 2, 0, "abc", 0},    {RIGHT, 7, 0, "", 0},     {RIGHT, -1, 0, "abcde", 1},
      {MIDDLE, 2, 1, "ade", 0},    {MIDDLE, 10, 3, "abc", 0},  {MIDDLE, 2, 3, "abc", 0}, {MIDDLE, 1, 5, "abcde", 0},
      {MIDDLE, 1, -1, "abcde", -1}, {MIDDLE, -1, 0, "abcde", 1}, {TRUNCATE, 3, 0, "abc", 0},
      {TRUNCATE, 10, 0, "abcde", 0}, {TRUNCATE, 0, 0, "", 0},  {TRUNCATE, -1, 0, "abcde", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("op " + std::to_string(c.op) + " count " + std::to_string(c.count) + " pos " +
                 std::to_string(c.pos));
    STRING s("abcde");
    Reports reports;
    switch (c.op) {
      case LEFT: s.DeleteLeft(c.count); break;
      case RIGHT: s.DeleteRight(c.count); break;
      case MIDDLE: s.Delete(c.count, c.pos); break;
      case TRUNCATE: s.Truncate(c.count); break;
    }
    EXPECT_TRUE(HoldsText(s, c.result));  // never null afterwards
    EXPECT_TRUE(TailIsZero(s));
    if (c.reports >= 0) {
      EXPECT_EQ(c.reports, reports.Count());
    }
  }
  STRING null;
  null.DeleteLeft(1);
  null.Delete(1, 0);
  null.Truncate(0);
  EXPECT_FALSE(null.NotNull());
}

TEST(StringEdit, Strip) {
  struct Case {
    char how;
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {'B', "  a b  ", "a b"}, {'b', "\t a b \t", "a b"}, {'L', "  a b  ", "a b  "}, {'l', " x", "x"},
      {'R', "  a b  ", "  a b"}, {'r', "x ", "x"},         {'B', "    ", ""},         {'B', "", ""},
      {'B', "abc", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.how) + " [" + c.text + "]");
    STRING s(c.text);
    EXPECT_TRUE(HoldsText(s.Strip(c.how, " \t"), c.result));
    EXPECT_TRUE(TailIsZero(s));
  }
  STRING s(" x ");
  Reports reports;
  EXPECT_TRUE(HoldsText(s.Strip('X', " "), " x "));
  EXPECT_EQ(1, reports.Count());
  STRING null;
  EXPECT_FALSE(null.Strip('B', " ").NotNull());
  // A zero byte inside the string is not one of the characters.
  STRING zero(BINARY(" \0 ", 3));
  zero.Strip('B', " ");
  EXPECT_EQ(std::string("\0", 1), Bytes(zero));
}

TEST(StringEdit, UpperAndLowerTouchAsciiOnly) {
  STRING s("aB\xe4\xc4z1");
  EXPECT_TRUE(HoldsText(s.ToUpper(), "AB\xe4\xc4Z1"));
  EXPECT_TRUE(HoldsText(s.ToLower(), "ab\xe4\xc4z1"));
  STRING null;
  EXPECT_FALSE(null.ToUpper().NotNull());
}

TEST(StringEdit, AppendForms) {
  STRING s;
  s.Append("ab");
  s.Append("cdef", 2);
  s.Append(STRING("e"));
  EXPECT_TRUE(HoldsText(s, "abcde"));
  s.Append(STRING(BINARY("\0z", 2)));  // a string appends all its bytes
  EXPECT_EQ(std::string("abcde\0z", 7), Bytes(s));
  s.AppendBytes("\0", 1);
  EXPECT_EQ(8, s.Length());
  EXPECT_EQ(0, s.Buffer[8]);
}

// Paths and lists of any length are formatted whole, without a report.
TEST(StringFormat, FormatsOutputOfAnyLength) {
  STRING s("old", 850);
  s.Format("%d-%s-%03d", 7, "x", 5);
  EXPECT_TRUE(HoldsText(s, "7-x-005"));
  EXPECT_EQ(CODEPAGE_WINDOWS1252, s.CodePage);

  for (const int length : {2046, 2047, 3000, 100000}) {
    SCOPED_TRACE(length);
    const std::string text(size_t(length), 'f');
    Reports reports;
    STRING f;
    f.Format("%s|%d", text.c_str(), length);
    EXPECT_EQ(text + "|" + std::to_string(length), Bytes(f));
    EXPECT_EQ(0, reports.Count());
  }
}

TEST(StringFormat, AppendFormatAppendsWhole) {
  STRING s("n=");
  EXPECT_EQ(2, s.AppendFormat("%d", 42));
  EXPECT_TRUE(HoldsText(s, "n=42"));

  const std::string text(70000, 'g');
  Reports reports;
  STRING t("x");
  EXPECT_EQ(70000, t.AppendFormat("%s", text.c_str()));
  EXPECT_EQ(0, reports.Count());
  EXPECT_EQ("x" + text, Bytes(t));
}

// ---- extraction

TEST(StringExtract, MidLeftRight) {
  enum Op { MID, LEFT, RIGHT };
  struct Case {
    const char* text;
    Op op;
    int pos;
    int count;
    const char* result;
  };
  const Case cases[] = {
      {"abcde", MID, 5, -1, ""},  {"abcde", MID, 1, 2, "bc"},  {"abcde", MID, 3, -1, "de"},
      {"abcde", MID, 2, 100, "cde"}, {"abcde", MID, 9, 1, ""},  {"abcde", MID, 0, 0, ""},
      {"abcde", LEFT, 0, 0, ""},  {"abcde", LEFT, 2, 0, "ab"}, {"abcde", LEFT, 9, 0, "abcde"},
      {"abc", RIGHT, 10, 0, "abc"}, {"abcde", RIGHT, 2, 0, "de"}, {"abcde", RIGHT, 0, 0, ""},
      {"", MID, 0, -1, ""},       {nullptr, MID, 0, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text ? c.text : "<null>") + " op " + std::to_string(c.op) + " " +
                 std::to_string(c.pos) + "," + std::to_string(c.count));
    const STRING s(c.text, 850);
    STRING r = c.op == MID ? s.Mid(c.pos, c.count) : c.op == LEFT ? s.Left(c.pos) : s.Right(c.pos);
    EXPECT_TRUE(HoldsText(r, c.result));
    EXPECT_EQ(CODEPAGE_WINDOWS1252, r.CodePage);
  }
  // Mid copies bytes, zero bytes included.
  STRING raw(BINARY("a\0bc", 4));
  EXPECT_EQ(std::string("\0b", 2), Bytes(raw.Mid(1, 2)));
}

TEST(StringExtract, TokenAndLine) {
  struct Case {
    const char* text;
    int index;
    const char* delimiters;
    int flags;
    const char* result;  // nullptr: the token does not exist
  };
  const Case cases[] = {
      {"a||c", 0, "|", 0, "a"},
      {"a||c", 1, "|", 0, ""},
      {"a||c", 2, "|", 0, "c"},
      {"a||c", 3, "|", 0, nullptr},
      {"a||c", 3, "|", TOKEN_EMPTYNOTNULL, ""},
      {"a|", 1, "|", 0, ""},
      {"a|", 2, "|", 0, nullptr},
      {"", 0, ",", 0, ""},
      {nullptr, 0, ",", 0, nullptr},
      {nullptr, 0, ",", TOKEN_EMPTYNOTNULL, ""},
      {"abc", 1, ",", TOKEN_EMPTYNOTNULL, ""},
      {"a,b;c", 2, ",;", 0, "c"},
      {"a|b|c", 1, "|", 1, "b|c"},  // low flag bits: to the end of the text
      {"a|b|c", 0, "|", 0x8000, "a|b|c"},
      {"a|b|c", 1, "|", 1 | TOKEN_EMPTYNOTNULL, "b|c"},
      {"a|b|c", 5, "|", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text ? c.text : "<null>") + " #" + std::to_string(c.index) + " flags " +
                 std::to_string(c.flags));
    EXPECT_TRUE(HoldsText(STRING(c.text).Token(c.index, c.delimiters, c.flags), c.result));
  }

  const STRING lines("l0\nl1\n\nl3");
  EXPECT_TRUE(HoldsText(lines.Line(1), "l1"));
  EXPECT_TRUE(HoldsText(lines.Line(2), ""));
  EXPECT_TRUE(HoldsText(lines.Line(3), "l3"));
  EXPECT_TRUE(HoldsText(lines.Line(4), nullptr));
  EXPECT_TRUE(HoldsText(lines.Line(4, TOKEN_EMPTYNOTNULL), ""));
  EXPECT_TRUE(HoldsText(lines.Line(1, 1), "l1\n\nl3"));
}

// ---- the null-text policy

class NullTextPolicy : public ::testing::Test {
 protected:
  void TearDown() override { testfiles::SetEnv("ARVEXFAILONNULL", "0"); }
};

TEST_F(NullTextPolicy, DefaultReadsAbsentTextAsNullMarker) {
  testfiles::SetEnv("ARVEXFAILONNULL", "0");
  Reports reports;
  STRING s("x");
  s.Append(static_cast<const char*>(nullptr));
  EXPECT_TRUE(HoldsText(s, "x<NULL>"));
  EXPECT_EQ(0, STRING().atoi());
  EXPECT_EQ(0.0, STRING().atof());
  EXPECT_EQ(1, STRING("a<NULL>").Pos(nullptr));
  EXPECT_EQ(0, reports.Count());
}

TEST_F(NullTextPolicy, PolicyBitsFromTheEnvironment) {
  struct Case {
    const char* value;
    bool marker;  // the absent text reads as "<NULL>"
    int reportsPerUse;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"2", true, 0},  // reports only when the absent pointer is passed on
      {"1", false, 0},
      {"3", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("ARVEXFAILONNULL=") + c.value);
    testfiles::SetEnv("ARVEXFAILONNULL", c.value);
    {
      Reports reports;
      STRING s("x");
      s.Append(static_cast<const char*>(nullptr));
      EXPECT_TRUE(HoldsText(s, c.marker ? "x<NULL>" : "x"));
      EXPECT_EQ(c.reportsPerUse, reports.Count());
    }
    {
      // Absent texts handed on must not bring the program down: they read as nothing.
      Reports reports;
      const STRING null;
      EXPECT_EQ(0, null.atoi());
      EXPECT_EQ(0.0, null.atof());
      EXPECT_FALSE(null < null);
      EXPECT_FALSE(null > null);
      EXPECT_EQ(-1, STRING("abc").Pos(nullptr));
      EXPECT_EQ(-1, null.iPos("a"));
      STRING joined = STRING("ab") || static_cast<const char*>(nullptr);
      EXPECT_TRUE(HoldsText(joined, c.marker ? "ab<NULL>" : "ab"));
      EXPECT_EQ(c.reportsPerUse * 9, reports.Count());  // one per absent operand
    }
  }
}

TEST_F(NullTextPolicy, ReportNamesTheOperand) {
  testfiles::SetEnv("ARVEXFAILONNULL", "3");
  Reports reports;
  STRING s;
  s.Append(static_cast<const char*>(nullptr));
  ASSERT_EQ(1, reports.Count());
  EXPECT_NE(std::string::npos, reports.LastDetails().find("p!=NULL"));
  EXPECT_NE(std::string::npos, reports.LastDetails().find("STRING::Append op1"));
}

// ---- WSTRING

TEST(WideString, Windows1252ToUtf16) {
  struct Case {
    unsigned char byte;
    uint16_t unit;
  };
  const Case cases[] = {
      {0x01, 0x0001}, {0x0A, 0x000A}, {0x1F, 0x001F}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC},
      {0x81, 0x007F}, {0x82, 0x201A}, {0x8A, 0x0160}, {0x8D, 0x007F}, {0x8E, 0x017D}, {0x8F, 0x007F},
      {0x90, 0x007F}, {0x91, 0x2018}, {0x96, 0x2013}, {0x99, 0x2122}, {0x9C, 0x0153}, {0x9D, 0x007F},
      {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xC4, 0x00C4}, {0xE4, 0x00E4}, {0xFF, 0x00FF},
  };
  std::string text;
  for (const Case& c : cases) text += char(c.byte);
  WSTRING w(text.c_str());
  ASSERT_EQ(int(std::size(cases)), w.UnitCount());
  EXPECT_EQ(int(2 * std::size(cases)), w.StrLen);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].unit, w.Units()[i]) << "byte 0x" << std::hex << int(cases[i].byte);
  EXPECT_EQ(0, w.Units()[w.UnitCount()]);  // two-byte terminator
  EXPECT_TRUE(w.Flags & STRINGFLAG_WIDE);
}

TEST(WideString, LengthNullAndCopies) {
  WSTRING part("abc", 2);
  EXPECT_EQ(2, part.UnitCount());
  EXPECT_EQ(0, part.Units()[2]);

  WSTRING zero("a\0b", 3);  // an explicit length converts zero bytes too
  ASSERT_EQ(3, zero.UnitCount());
  EXPECT_EQ(0, zero.Units()[1]);
  EXPECT_EQ('b', zero.Units()[2]);

  WSTRING none(nullptr);
  EXPECT_FALSE(none.NotNull());
  EXPECT_TRUE(none.Flags & STRINGFLAG_WIDE);

  // Just below a block boundary, the two-byte terminator still fits.
  const std::string text47(47, 'w');
  WSTRING edge(text47.c_str());
  EXPECT_EQ(94, edge.StrLen);
  EXPECT_GE(edge.BufLen, 96);
  EXPECT_EQ(0, edge.Buffer[94]);
  EXPECT_EQ(0, edge.Buffer[95]);

  BINARY copy(edge);
  EXPECT_TRUE(copy.Flags & STRINGFLAG_WIDE);
  EXPECT_EQ(Bytes(edge), Bytes(copy));
  EXPECT_EQ(0, copy.Buffer[copy.StrLen + 1]);
}

// ---- BINARY construction and files

TEST(Binary, Construction) {
  BINARY b("a\0b", 3);
  EXPECT_EQ(std::string("a\0b", 3), Bytes(b));
  EXPECT_EQ(96, b.BlockSize);
  EXPECT_EQ(96, BINARY(-5).BlockSize);
  EXPECT_EQ(32, BINARY(32).BlockSize);
  EXPECT_FALSE(BINARY(nullptr, 5).NotNull());

  BINARY copy(b);
  copy.Buffer[0] = 'X';
  EXPECT_EQ('a', b.Buffer[0]);
  BINARY assigned;
  assigned = b;
  EXPECT_EQ(Bytes(b), Bytes(assigned));
  assigned = BINARY();
  EXPECT_FALSE(assigned.NotNull());

  b.Free();
  EXPECT_FALSE(b.NotNull());
  EXPECT_EQ(0, b.StrLen);
  EXPECT_EQ(0, b.BufLen);
}

class BinaryFiles : public testfiles::TempDirTest {};

TEST_F(BinaryFiles, BinaryModesRoundTripEveryByte) {
  std::string all;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 256; ++i) all += char(i);
  all += "\r\n\r\r\n\x1a tail";
  BINARY data(all.data(), int(all.size()));
  const std::string path = PathOf("all.bin");
  ASSERT_TRUE(data.Save(path.c_str(), "wb"));
  EXPECT_EQ(all, testfiles::ReadFile(path));

  BINARY loaded;
  ASSERT_TRUE(loaded.Load(path.c_str(), "rb"));
  EXPECT_EQ(all, Bytes(loaded));
}

TEST_F(BinaryFiles, LoadSizesAroundTheReadChunk) {
  for (int size : {0, 1, 8191, 8192, 8193, 16384, 20000}) {
    SCOPED_TRACE(size);
    std::string content;
    for (int i = 0; i < size; ++i) content += char('a' + i % 23);
    const std::string path = Write("sized.bin", content);
    BINARY loaded("previous", 8);
    ASSERT_TRUE(loaded.Load(path.c_str(), "rb"));
    EXPECT_TRUE(loaded.NotNull());
    EXPECT_EQ(content, Bytes(loaded));
    EXPECT_EQ(0, loaded.Buffer[loaded.StrLen]);
  }
}

TEST_F(BinaryFiles, TextModeTurnsCrLfIntoLf) {
  const std::string path = Write("text.txt", "a\r\nb\r\n\r\nc\rd");
  STRING loaded;
  ASSERT_TRUE(loaded.Load(path.c_str(), "r"));
  EXPECT_EQ("a\nb\n\nc\rd", Bytes(loaded));
}

TEST_F(BinaryFiles, FailuresLeaveContentAlone) {
  BINARY kept("keep", 4);
  EXPECT_FALSE(kept.Load(PathOf("missing.bin").c_str(), "rb"));
  EXPECT_EQ("keep", Bytes(kept));

  const std::string nowhere = (dir_ / "no-such-folder" / "x.bin").string();
  EXPECT_FALSE(kept.Save(nowhere.c_str(), "wb"));

  // A null buffer saves as an empty file.
  const std::string empty = PathOf("empty.bin");
  EXPECT_TRUE(BINARY().Save(empty.c_str(), "wb"));
  EXPECT_EQ("", testfiles::ReadFile(empty));
}

}  // namespace
