// MD5 and HMAC-MD5: the published digests, the padding around block ends,
// incremental updates against the one-shot digest, and the CRAM-MD5 answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/md5.h"

namespace {

// Hashes the whole string in one call and returns the digest as hex text, so each case compares
// with a plain string literal.
std::string Md5Hex(const std::string& bytes) {
  uint8_t digest[MD5_DIGEST_SIZE];
  MD5::Digest(bytes.data(), bytes.size(), digest);
  return MD5::Hex(digest).Text();
}

// Works like Md5Hex for HMAC-MD5; key and data go in by pointer and size, so zero bytes and bytes
// above 0x7F stay part of them.
std::string HmacHex(const std::string& key, const std::string& bytes) {
  uint8_t digest[MD5_DIGEST_SIZE];
  HmacMd5(key.data(), key.size(), bytes.data(), bytes.size(), digest);
  return MD5::Hex(digest).Text();
}

struct DIGESTCASE {
  std::string Input;
  const char* Expected;
};

// Each input is checked twice, through the buffer digest and through DigestHex on a STRING, so
// both entry points must give the same expected text.
TEST(Md5, Rfc1321TestSuite) {
  const DIGESTCASE cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const DIGESTCASE& c : cases) {
    EXPECT_EQ(Md5Hex(c.Input), c.Expected) << '"' << c.Input << '"';
    // c_str stops at the first zero byte; none of these inputs holds one, so the STRING carries
    // the same bytes as Input.
    EXPECT_EQ(MD5::DigestHex(STRING(c.Input.c_str())), c.Expected) << '"' << c.Input << '"';
  }
}

// Lengths around 56 and 64 bytes move the length field into an extra block.
TEST(Md5, PaddingAroundBlockEnds) {
  // Each length is a run of 'a' bytes; 55 is the longest that leaves room for the padding byte and
  // the 8-byte length in one 64-byte block, 56 pushes them into a second block, and 64, 119, 120
  // and 128 sit on or beside the next block ends.
  const std::pair<size_t, const char*> cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
      {57, "652b906d60af96844ebd21b674f35e93"},  {63, "b06521f39153d618550606be297466d5"},
      {64, "014842d480b571495a4a0363793f7367"},  {65, "c743a45e0d2e6a95cb859adae0248435"},
      {119, "8a7bd0732ed6a28ce75f6dabc90e1613"}, {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
      {128, "e510683b3f5ffe4093d021808bc6ff70"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(std::string(c.first, 'a')), c.second) << c.first << " bytes";
}

TEST(Md5, IncrementalUpdatesEqualTheOneShotDigest) {
  std::string input;
  // The 200 bytes follow i*7+3 modulo 256, so the input spans more than three 64-byte blocks and
  // has no repeating pattern.
  for (int i = 0; i < 200; ++i) input += char((i * 7 + 3) & 255);
  const std::string expected = "4c79b81ac94bad7a875519ce6b964c66";
  // ASSERT stops the test if the one-shot digest is already wrong, so the split failures below are
  // not misread as an Update fault.
  ASSERT_EQ(Md5Hex(input), expected);
  MD5 md5;  // reused: Final starts it again
  // split runs from 0 up to the full size, so the first and last passes each include an Update
  // call of zero bytes.
  for (size_t split = 0; split <= input.size(); ++split) {
    md5.Update(input.data(), split);
    md5.Update(input.data() + split, input.size() - split);
    uint8_t digest[MD5_DIGEST_SIZE];
    md5.Final(digest);
    EXPECT_EQ(std::string(MD5::Hex(digest).Text()), expected) << "split at " << split;
  }
  // Byte by byte crosses every block end from inside the pending block.
  for (char byte : input) md5.Update(&byte, 1);
  uint8_t digest[MD5_DIGEST_SIZE];
  md5.Final(digest);
  EXPECT_EQ(std::string(MD5::Hex(digest).Text()), expected);
}

TEST(Md5, HexIsLowerCaseAndThirtyTwoDigits) {
  uint8_t digest[MD5_DIGEST_SIZE];
  // Bytes 0xF0 to 0xFF give every hex digit 0 to f in the low nibble, so the text must use
  // lower-case letters and two digits per byte, 16 bytes making 32 digits.
  for (int i = 0; i < MD5_DIGEST_SIZE; ++i) digest[i] = uint8_t(0xF0 + i);
  EXPECT_EQ(std::string(MD5::Hex(digest).Text()), "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
}

TEST(Md5Hmac, Rfc2202Vectors) {
  struct HMACCASE {
    std::string Key;
    std::string Data;
    const char* Expected;
  };
  std::string key4;
  // key4 is the bytes 1 to 25, built in a loop since a literal would hold control characters.
  for (int i = 1; i <= 25; ++i) key4 += char(i);
  const HMACCASE cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
      {key4, std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
      {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "6f630fad67cda0ee1fb1f562db3aa53e"},
  };
  // The failure message counts cases from 1, not from the array index 0.
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    EXPECT_EQ(HmacHex(cases[i].Key, cases[i].Data), cases[i].Expected) << "test case " << i + 1;
}

// Keys of exactly a block are used as they are, not hashed; an empty key is all zeros.
TEST(Md5Hmac, KeysAtTheEdges) {
  // Both key and data have size zero here, so the digest rests only on the zero-padded key and the
  // two pads.
  EXPECT_EQ(HmacHex("", ""), "74e6f7298a9c2d168935f58c001bad88");
  EXPECT_EQ(HmacHex(std::string(64, 'k'), "x"), "f38420ee2e6c7cd5d9977bffba49d984");
}

// The example exchange of RFC 2195: what the mail sends after "AUTH CRAM-MD5".
TEST(Md5Hmac, CramMd5Answer) {
  // HmacMd5Hex takes the shared secret as key and the server's challenge text as data and returns
  // the digest as hex in a STRING.
  const STRING digest = HmacMd5Hex("tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>");
  EXPECT_EQ(std::string(digest.Text()), "b913a602c7eda7a495b4e6e7334d3890");
  // The answer is the user name, one blank and the hex digest, joined with || and Base64-encoded
  // with false passed; the expected text holds no line ends.
  EXPECT_EQ(std::string((STRING("tim ") || digest).EncodeBase64(false).Text()),
            "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
}

}  // namespace
