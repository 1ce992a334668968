// STRING encodings: hexadecimal, base64 (with the mail line rule) and
// backslash escapes in their strict and lenient forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/strings.h"
#include "testfiles.h"

using testfiles::Bytes;
using testfiles::HoldsText;
using testfiles::Reports;

namespace {

STRING FromBytes(const std::string& bytes) { return STRING(BINARY(bytes.data(), int(bytes.size()))); }

std::string AllByteValues() {
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  return all;
}

TEST(Hex, ToHexAndBack) {
  EXPECT_TRUE(HoldsText(FromBytes(std::string("\x00\xab", 2)).ToHex(), "00ab"));
  EXPECT_EQ(std::string("\x00\xab", 2), Bytes(STRING("00aB1").FromHex()));  // odd last digit ignored
  EXPECT_EQ("\xff\x10", Bytes(STRING("FF10").FromHex()));
  EXPECT_TRUE(HoldsText(STRING("").ToHex(), ""));
  EXPECT_EQ(0, STRING("7").FromHex().Length());

  const std::string all = AllByteValues();
  const STRING hex = FromBytes(all).ToHex();
  EXPECT_EQ(512, hex.Length());
  EXPECT_EQ(all, Bytes(hex.FromHex()));
}

TEST(Base64, EncodesStandardVectors) {
  struct Case {
    const char* plain;
    const char* encoded;
  };
  const Case cases[] = {{"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_TRUE(HoldsText(STRING(c.plain).EncodeBase64(false), c.encoded));
    EXPECT_TRUE(HoldsText(STRING(c.encoded).DecodeBase64(), c.plain));
  }
  EXPECT_TRUE(HoldsText(STRING().EncodeBase64(true), ""));
  EXPECT_TRUE(HoldsText(FromBytes(std::string("\xfb\xff\xbf", 3)).EncodeBase64(false), "+/+/"));
}

TEST(Base64, LinesOfAtMost76Characters) {
  struct Case {
    int bytes;
    std::vector<int> lineLengths;  // each line ends in CR LF
  };
  const Case cases[] = {{1, {4}}, {57, {76}}, {58, {76, 4}}, {114, {76, 76}}, {115, {76, 76, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string plain;
    for (int i = 0; i < c.bytes; ++i) plain += char(i * 7);
    const std::string encoded = Bytes(FromBytes(plain).EncodeBase64(true));
    std::string expectedShape;
    size_t at = 0;
    for (int length : c.lineLengths) {
      ASSERT_LE(at + size_t(length) + 2, encoded.size());
      EXPECT_EQ(std::string::npos, encoded.substr(at, size_t(length)).find_first_of("\r\n"));
      EXPECT_EQ("\r\n", encoded.substr(at + size_t(length), 2));
      at += size_t(length) + 2;
    }
    EXPECT_EQ(encoded.size(), at);
    // The same characters as the unbroken form.
    std::string joined;
    for (char ch : encoded)
      if (ch != '\r' && ch != '\n') joined += ch;
    EXPECT_EQ(Bytes(FromBytes(plain).EncodeBase64(false)), joined);
  }
  const std::string last58 = Bytes(FromBytes(std::string(58, 'x')).EncodeBase64(true));
  EXPECT_EQ("==\r\n", last58.substr(last58.size() - 4));
}

TEST(Base64, Decodes) {
  struct Case {
    const char* encoded;
    std::string plain;
  };
  const Case cases[] = {
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"QU", ""},                        // incomplete quad without padding
      {"QUJDRA", "ABC"},                 // the complete quad is kept
      {"QU JD\r\n", "ABC"},              // blanks and line breaks are skipped
      {"Q!U*J\tD", "ABC"},               // so is any other stray byte
      {"QUI=QUJD", "AB"},                // stops at the first "="
      {"AAAA", std::string(3, '\0')},    // zero bytes are kept
      {"!!", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    const STRING decoded = STRING(c.encoded).DecodeBase64();
    EXPECT_TRUE(decoded.NotNull());
    EXPECT_EQ(c.plain, Bytes(decoded));
    EXPECT_EQ(CODEPAGE_WINDOWS1252, decoded.CodePage);
  }
}

TEST(Base64, RoundTripsEveryByteValueThroughLines) {
  std::string all;
  for (int round = 0; round < 4; ++round) all += AllByteValues();
  for (size_t cut : {all.size(), all.size() - 1, all.size() - 2}) {
    SCOPED_TRACE(cut);
    const std::string plain = all.substr(0, cut);
    EXPECT_EQ(plain, Bytes(FromBytes(plain).EncodeBase64(true).DecodeBase64()));
  }
}

TEST(Unescape, StrictAndLenient) {
  struct Case {
    const char* source;
    bool lenient;
    std::string result;
    int reports;
  };
  const Case cases[] = {
      {"\\x41", false, "A", 0},
      {"a\\x41\\x42b", false, "aABb", 0},
      {"\\x0a\\xFf", false, "\n\xff", 0},
      {"\\x00", false, std::string(1, '\0'), 0},
      {"\\0", false, std::string(1, '\0'), 0},
      {"\\\\", false, "\\", 0},
      {"\\n\\r\\t\\z", false, "\n\r\t\x1a", 0},
      {"C:\\\\Program Files\\\\", false, "C:\\Program Files\\", 0},
      {"\\q", false, "q", 1},
      {"\\q", true, "\\q", 0},
      {"\\N", false, "N", 1},  // escape letters are case-sensitive
      {"\\N", true, "\\N", 0},
      {"\\P\\Q", false, "PQ", 2},
      {"plain text", false, "plain text", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + (c.lenient ? " lenient" : " strict"));
    Reports reports;
    const BINARY result = STRING(c.source).Unescape(c.lenient);
    EXPECT_TRUE(result.NotNull());
    EXPECT_EQ(c.result, Bytes(result));
    EXPECT_EQ(c.reports, reports.Count());
  }
}

TEST(Unescape, StrictFailureNamesTheSourceText) {
  Reports reports;
  STRING("value \\q here").Unescape(false);
  ASSERT_EQ(1, reports.Count());
  EXPECT_NE(std::string::npos, reports.LastDetails().find("value \\q here"));
}

TEST(Unescape, BadHexDigitsAreReportedWithoutReadingPastTheEnd) {
  struct Case {
    const char* source;
    int reports;
  };
  const Case cases[] = {{"\\xg1", 1}, {"\\x1g", 1}, {"\\xgg", 2}, {"\\x4", 1}, {"\\x", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Reports reports;
    // An exact-size copy, so a read past the end shows under the address sanitizer.
    const std::string text(c.source);
    BINARY exact(text.data(), int(text.size()));
    const BINARY result = STRING(exact).Unescape(false);
    EXPECT_EQ(c.reports, reports.Count());
    EXPECT_EQ(1, result.Length());  // one byte for the escape, whatever its value
  }
  // Text after a bad escape is kept.
  const std::string after = Bytes(STRING("\\xg1z").Unescape(false));
  ASSERT_EQ(2u, after.size());
  EXPECT_EQ('z', after[1]);
}

}  // namespace
