// FormatText: the host's snprintf is the reference wherever the two agree by
// design; %p, "(null)", unknown conversions and truncation have fixed results.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/format.h"

namespace {

// Formats the same arguments with FormatText and the host's snprintf into 4096-byte buffers. It
// succeeds only when both the returned lengths and the texts agree, and on failure it shows both
// texts and both lengths. The arguments keep their deduced types, so a literal such as 7 goes to
// both functions as int.
template <typename... ARGS>
::testing::AssertionResult SameAsHost(const char* format, ARGS... args) {
  char ours[4096];
  char host[4096];
  const int ourLength = FormatText(ours, sizeof(ours), format, args...);
  const int hostLength = std::snprintf(host, sizeof(host), format, args...);
  if (ourLength == hostLength && std::strcmp(ours, host) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << format << "\": \"" << ours << "\" (" << ourLength << "), host \""
                                       << host << "\" (" << hostLength << ")";
}

// Used where the host is not the reference. It returns FormatText's text from a 256-byte buffer
// and discards the returned length.
template <typename... ARGS>
std::string Formatted(const char* format, ARGS... args) {
  char text[256];
  FormatText(text, sizeof(text), format, args...);
  return text;
}

// ---- integers

TEST(FormatIntegers, SignedFlagsWidthAndPrecision) {
  // The "|" after left-justified formats makes trailing padding visible. "%.0d" with 0 prints no
  // digits at all.
  const char* const formats[] = {"%d",    "%i",     "%5d",   "%-5d|",  "%05d",  "%+d",   "% d",  "%+05d", "%-+6d|",
                                 "%.3d",  "%8.3d",  "%-8.3d|", "%08.3d", "%.0d", "%+.0d", "%5.0d", "%02d", "%04d",
                                 "%12d",  "%-012d|"};
  // INT_MIN is included because its magnitude does not fit in an int, so negating it cannot give
  // the digits.
  const int values[] = {0, 7, -7, 42, 100000, -100000, INT_MAX, INT_MIN};
  for (const char* format : formats)
    for (int value : values) EXPECT_TRUE(SameAsHost(format, value)) << value;
}

TEST(FormatIntegers, UnsignedBases) {
  // In C, "%+u" ignores the plus flag and "%#.0x" of 0 prints nothing, because "#" adds 0x only to
  // nonzero values.
  const char* const formats[] = {"%u",   "%x",    "%X",   "%o",   "%08x", "%04x",  "%02x", "%8x",
                                 "%-8x|", "%#x",  "%#X",  "%#08x", "%#o", "%.0x", "%.0u", "%+u", "%#.5x", "%.10o"};
  const unsigned values[] = {0, 1, 8, 255, 0xABCDEF, 0x80000000u, UINT_MAX};
  for (const char* format : formats)
    for (unsigned value : values) EXPECT_TRUE(SameAsHost(format, value)) << value;
}

// Hosts differ here (mingw's formatter does not follow C); C's rules hold: the
// space flag is for signed conversions only, and "#" keeps octal zero's digit.
TEST(FormatIntegers, SpaceFlagAndOctalZeroFollowC) {
  struct CASE {
    const char* Format;
    unsigned Value;
    const char* Expected;
  };
  // "% 10u" of UINT_MAX fills the width with ten digits and no space. "%#.0o" of 8 is "010", while
  // "%.0o" of 0 prints no digit at all.
  const CASE cases[] = {{"% u", 5, "5"}, {"% 10u", UINT_MAX, "4294967295"}, {"% x", 255, "ff"},
                        {"%#.0o", 0, "0"}, {"%#.0o", 8, "010"}, {"%.0o", 0, ""}};
  for (const CASE& c : cases) EXPECT_EQ(c.Expected, Formatted(c.Format, c.Value)) << c.Format;
}

TEST(FormatIntegers, StarWidthAndPrecision) {
  // In C, a negative star width means left-justify with its magnitude, and a negative star
  // precision counts as no precision.
  const int widths[] = {-12, -1, 0, 3, 12};
  const int precisions[] = {-1, 0, 4};
  for (int width : widths) {
    EXPECT_TRUE(SameAsHost("%*d|", width, -42));
    EXPECT_TRUE(SameAsHost("%-*x|", width, 0xBEEFu));
    for (int precision : precisions) EXPECT_TRUE(SameAsHost("%*.*d|", width, precision, 42));
  }
}

// Each length reads its own type: the wrong one shows as a wrong value or a shifted argument.
TEST(FormatIntegers, LengthModifiers) {
  // Each "|%d" with 9 checks that exactly one argument was read per directive. Here 300 through
  // "%hhu" should wrap to 44, and 70000 through "%hd" to 4464.
  EXPECT_TRUE(SameAsHost("%hhd %hhu %hhx|%d", 200, 300, -1, 9));
  EXPECT_TRUE(SameAsHost("%hd %hu %hx|%d", 70000, 70000, -1, 9));
  EXPECT_TRUE(SameAsHost("%ld %lu %lx %08lx %04lx|%d", LONG_MIN, ULONG_MAX, LONG_MAX, -1L, 0xABL, 9));
  EXPECT_TRUE(SameAsHost("%lld %lld %llu %llx|%d", LLONG_MIN, LLONG_MAX, ULLONG_MAX, 0x123456789ABCDEFull, 9));
  EXPECT_TRUE(SameAsHost("%lld %llu|%d", (long long)INT64_MIN, (unsigned long long)UINT64_MAX, 9));
  EXPECT_TRUE(SameAsHost("%zu %zx %zd|%d", SIZE_MAX, SIZE_MAX, ptrdiff_t(-5), 9));
  EXPECT_TRUE(SameAsHost("%jd %ju|%d", INTMAX_MIN, UINTMAX_MAX, 9));
  EXPECT_TRUE(SameAsHost("%td %tx|%d", PTRDIFF_MIN, ptrdiff_t(-1), 9));
  EXPECT_TRUE(SameAsHost("%+20lld|% -20lld|%020llu", -1234567890123ll, 1234567890123ll, 98765432109876ull));
}

// ---- doubles

TEST(FormatDoubles, FixedNotationRoundsAsTheHost) {
  const char* const formats[] = {"%f",    "%lf",     "%.0f",   "%.1f",    "%.2f",   "%.3f",   "%.9f",  "%07.3lf",
                                 "%12.4f", "%-12.4f|", "%+.3f", "% .3f",   "%#.0f",  "%010.2f", "%-010.2f|", "%.20f",
                                 "%+08.1f", "%F"};
  // Includes exact binary ties (0.5, 2.5, 0.125 at "%.2f"), 2^53+1 (which rounds to 2^53 as a
  // double), the smallest subnormal and values whose rounding carries into the integer part.
  const double values[] = {0.0,        -0.0,        0.0005,     1.9995,       123456.9999, -123456.9999,
                           0.5,        1.5,         2.5,        -2.5,         0.125,       0.375,
                           0.1,        1.0 / 3.0,   2.0 / 3.0,  1e-7,         -1e-4,       999.9995,
                           1e9 + 0.123456789, 999999999.9999999, 4294967295.5, 9007199254740993.0, 1e22,
                           5e-324,     DBL_MIN,     12.345678912345};
  for (const char* format : formats)
    for (double value : values) EXPECT_TRUE(SameAsHost(format, value)) << value;
}

TEST(FormatDoubles, AllDigitsOfExtremeValues) {
  // DBL_MAX prints 309 integer digits. 5e-324 is 2^-1074 and has exactly 1074 fractional digits,
  // so precision 1100 also checks the zeros after them.
  EXPECT_TRUE(SameAsHost("%f", DBL_MAX));
  EXPECT_TRUE(SameAsHost("%.3f", -DBL_MAX));
  EXPECT_TRUE(SameAsHost("%.1100f", 5e-324));
  EXPECT_TRUE(SameAsHost("%.1074f", DBL_MIN));
  EXPECT_TRUE(SameAsHost("%.60f", 0.1));
  EXPECT_TRUE(SameAsHost("%.*f", 40, 1.0 / 3.0));
}

// Seconds since the log started, and dyadic fractions, whose halves are exact ties.
TEST(FormatDoubles, SweepOfOrdinaryMagnitudes) {
  // A xorshift64 generator with fixed shifts 13, 7 and 17 and a nonzero seed gives every platform
  // the same sequence.
  uint64_t state = 0x2545F4914F6CDD1Dull;
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    // The top 53 bits divided by 2^53 give an exactly representable value in [0, 1).
    const double unit = double(state >> 11) / 9007199254740992.0;
    const double value = unit * std::pow(10.0, i % 10);
    // ASSERT stops at the first mismatch, which keeps a systematic error from reporting 60000
    // failures.
    ASSERT_TRUE(SameAsHost("%.*f", i % 10, value));
    ASSERT_TRUE(SameAsHost("%07.3lf", value));
    // For example, i = 128 gives -8.875 at precision 2 (128 % 7), an exact tie that both
    // formatters must break the same way.
    ASSERT_TRUE(SameAsHost("%.*f", i % 7, double(i) / 1024.0 - 9.0));
  }
}

TEST(FormatDoubles, InfinityAndNotANumber) {
  const double infinity = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct CASE {
    const char* Format;
    double Value;
    const char* Expected;
  };
  // The zero flag does not pad infinity or NaN with zeros: "%06f" pads with spaces.
  const CASE cases[] = {
      {"%f", infinity, "inf"},   {"%f", -infinity, "-inf"},     {"%.3f", nan, "nan"},        {"%F", infinity, "INF"},
      {"%F", nan, "NAN"},        {"%+f", infinity, "+inf"},     {"%6f", -infinity, "  -inf"},
      {"%06f", infinity, "   inf"}, {"%-6f|", nan, "nan   |"},
  };
  for (const CASE& c : cases) EXPECT_EQ(c.Expected, Formatted(c.Format, c.Value)) << c.Format;
}

// ---- text and pointers

TEST(FormatStrings, StringsAndCharacters) {
  const char* const formats[] = {"%s|", "%10s|", "%-10s|", "%.3s|", "%.0s|", "%10.3s|", "%-22s|", "%11s|"};
  // The last value is exactly 22 characters long and "hello world" is 11, so "%-22s" and "%11s"
  // fill their widths with no padding.
  const char* const values[] = {"", "abc", "hello world", "twenty-two characters."};
  for (const char* format : formats)
    for (const char* value : values) EXPECT_TRUE(SameAsHost(format, value)) << value;
  // Precision -1 through "*" counts as no precision, so all of "abc" is printed.
  EXPECT_TRUE(SameAsHost("%.*s|%.*s|%.*s", 3, "abcdef", 0, "abc", -1, "abc"));
  EXPECT_TRUE(SameAsHost("%c%3c|%-3c|", 'x', 'y', 'z'));
  EXPECT_TRUE(SameAsHost("100%% done, %d%% left", 5));
}

// The precision stops the reading: the text needs no terminator within it.
TEST(FormatStrings, PrecisionReadsNoFurtherThanItAllows) {
  // The array has no terminator. A formatter that read one byte past the precision would run off
  // its end.
  const char unterminated[3] = {'a', 'b', 'c'};
  EXPECT_EQ("ab|", Formatted("%.2s|", unterminated));
  EXPECT_EQ("abc|", Formatted("%.3s|", unterminated));
}

TEST(FormatStrings, NullStringAndPointers) {
  // "%p" prints 2 * sizeof(void*) uppercase hex digits, zero-filled. This string holds the leading
  // zeros before the last six digits, ten of them with 8-byte pointers.
  const std::string digits(2 * sizeof(void*) - 6, '0');
  // A null string prints "(null)" and is padded like any six-character string.
  EXPECT_EQ("(null)|  (null)|(null)  |", Formatted("%s|%8s|%-8s|", static_cast<const char*>(nullptr),
                                                   static_cast<const char*>(nullptr),
                                                   static_cast<const char*>(nullptr)));
  EXPECT_EQ(std::string(2 * sizeof(void*), '0'), Formatted("%p", static_cast<void*>(nullptr)));
  EXPECT_EQ(digits + "ABCDEF", Formatted("%p", reinterpret_cast<void*>(uintptr_t(0xABCDEF))));
  // The "#" and "+" flags add neither a prefix nor a sign to "%p".
  EXPECT_EQ("[" + digits + "12AB0F]", Formatted("[%#+p]", reinterpret_cast<void*>(uintptr_t(0x12AB0F))));
  // A width two more than the digit count adds two spaces on the left, or on the right with "-" on
  // the next line.
  EXPECT_EQ("  " + digits + "00000F|", Formatted("%*p|", int(2 * sizeof(void*) + 2), reinterpret_cast<void*>(15)));
  EXPECT_EQ(digits + "00000F  |", Formatted("%-*p|", int(2 * sizeof(void*) + 2), reinterpret_cast<void*>(15)));
}

// An unknown directive is copied and takes no argument: the 7 goes to the next %d.
TEST(FormatDirectives, UnknownConversionsAreCopied) {
  struct CASE {
    const char* Format;
    const char* Expected;
  };
  // This covers C conversions that FormatText does not handle (%e, %g, %n, wide and long double)
  // and directives cut off at the end of the format. All of them are copied as written.
  const CASE cases[] = {
      {"%Q", "%Q"},         {"%5.2Q|%d", "%5.2Q|7"}, {"%*.*Q|%d", "%*.*Q|7"}, {"%e|%d", "%e|7"},
      {"%g|%d", "%g|7"},    {"%n|%d", "%n|7"},       {"%ls|%d", "%ls|7"},     {"%lc|%d", "%lc|7"},
      {"%Lf|%d", "%Lf|7"},  {"%hp|%d", "%hp|7"},     {"50%", "50%"},          {"%-", "%-"},
      {"%05", "%05"},       {"%ll", "%ll"},          {"%.*", "%.*"},
  };
  for (const CASE& c : cases) {
    char text[64];
    // The length returned counts the copied directive text, as the next checks require.
    const int length = FormatText(text, sizeof(text), c.Format, 7);
    EXPECT_STREQ(c.Expected, text) << c.Format;
    EXPECT_EQ(int(std::strlen(c.Expected)), length) << c.Format;
  }
}

// ---- the buffer

TEST(FormatBuffer, TruncatesAndCountsTheWholeText) {
  // "abc|" plus "  12345" (12345 padded to width 7) plus "|-2.500" is 18 characters.
  const std::string whole = "abc|  12345|-2.500";
  for (size_t size : {size_t(1), size_t(2), size_t(4), size_t(6), size_t(9), size_t(11), size_t(14), size_t(18),
                      size_t(19), size_t(40)}) {
    char text[48];
    // Filling the buffer with '#' shows any byte written at or past the given size.
    std::memset(text, '#', sizeof(text));
    const int length = FormatText(text, size, "%s|%7d|%.3f", "abc", 12345, -2.5);
    EXPECT_EQ(int(whole.size()), length) << size;
    // Size n keeps the first n - 1 characters and a terminator. Size 19 is the first size that
    // holds the whole text.
    EXPECT_EQ(whole.substr(0, size - 1), std::string(text)) << size;
    for (size_t i = size; i < sizeof(text); ++i) ASSERT_EQ('#', text[i]) << "byte " << i << " of size " << size;
  }
  // A null buffer with size 0 only measures the text.
  EXPECT_EQ(int(whole.size()), FormatText(nullptr, 0, "%s|%7d|%.3f", "abc", 12345, -2.5));
}

TEST(FormatBuffer, SizeZeroLeavesTheBufferAlone) {
  char text[4] = {'#', '#', '#', '#'};
  // "-1234" counts 5 characters, but with size 0 not even the terminator is written.
  EXPECT_EQ(5, FormatText(text, 0, "%d", -1234));
  EXPECT_EQ('#', text[0]);
  EXPECT_EQ(0, FormatText(text, sizeof(text), "%s", ""));
  EXPECT_EQ('\0', text[0]);
}

// FormatTextV leaves the caller's list as it was: measuring, then formatting.
int MeasureThenFormat(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int measured = FormatTextV(nullptr, 0, format, args);
  const int written = FormatTextV(out, size, format, args);
  va_end(args);
  return measured == written ? written : -1;
}

TEST(FormatBuffer, ListIsNotConsumed) {
  char text[64];
  // 1.005 is stored slightly below 1.005, so "%.2f" gives "1.00". The whole text is 11 characters.
  EXPECT_EQ(11, MeasureThenFormat(text, sizeof(text), "%s=%d %.2f", "key", 42, 1.005));
  EXPECT_STREQ("key=42 1.00", text);
}

std::vector<char> Whole(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vector<char> text = FormatWholeV(format, args);
  va_end(args);
  return text;
}

TEST(FormatBuffer, WholeTextHasNoLimit) {
  // 100000 characters is far more than any fixed buffer in this file. The size checked is the word
  // plus "<", "|-7", ">" and the terminator, that is 6 more.
  const std::string longWord(100000, 'x');
  const std::vector<char> text = Whole("<%s|%d>", longWord.c_str(), -7);
  ASSERT_EQ(longWord.size() + 6, text.size());
  EXPECT_EQ("<" + longWord + "|-7>", std::string(text.data()));
  EXPECT_EQ(std::vector<char>{'\0'}, Whole("%s", ""));
}

// ---- the program's own lines

TEST(FormatLines, LinesTheProgramWrites) {
  EXPECT_TRUE(SameAsHost("[%07.3lf:%04x] ", 12.3456, 0xBEEFu));
  // 86399.99951 rounds to 86400.000, which carries into the integer part and makes the field wider
  // than 7.
  EXPECT_TRUE(SameAsHost("[%07.3lf:%04x] ", 86399.99951, 0x1u));
  EXPECT_TRUE(SameAsHost("i= %d, max= %d, count= %d, type= %s, this= %08x", -1, 16, 3, "STRING", 0xDEADBEEFu));
  EXPECT_TRUE(SameAsHost("LOGIT_%lu_%d_%X.log", 1700000000UL, 999, 0x1F2Eu));
  EXPECT_TRUE(SameAsHost("%s, %02d %s %d %02d:%02d:%02d %c%02d%02d", "Sun", 3, "Mar", 2024, 9, 5, 0, '-', 5, 30));
  EXPECT_TRUE(SameAsHost("%11s: %-22s  %s%s\n", "inflating", "docs/readme.txt", "", ""));
  EXPECT_TRUE(SameAsHost("   skipping: %-22s  need %s compat. v%u.%u (can do v%u.%u)\n", "a", "PK", 6u, 3u, 2u, 0u));
  // 123456789012 needs more than 32 bits, so a %llu that read only 32 bits would show here.
  EXPECT_TRUE(SameAsHost("UNZIPPER::UNZIPPER %s: status %d, %d members, %llu bytes\n", "x.zip", 0, 3, 123456789012ull));
  EXPECT_TRUE(SameAsHost("SETUP::ShortcutsPage (%08lx): %s\n", long(0x80004005L), "f.url"));
}

}  // namespace
