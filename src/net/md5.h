// MD5 (RFC 1321) and HMAC-MD5 (RFC 2104): the digest the mail's CRAM-MD5
// authentication answers a server's challenge with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/strings.h"

constexpr int MD5_DIGEST_SIZE = 16;
constexpr int MD5_BLOCK_SIZE = 64;

class MD5 {
 public:
  MD5() { Init(); }

  // Starts a new digest; Final leaves the object to be started again.
  void Init();
  void Update(const void* bytes, size_t length);
  void Final(uint8_t digest[MD5_DIGEST_SIZE]);

  static void Digest(const void* bytes, size_t length, uint8_t digest[MD5_DIGEST_SIZE]);
  // A digest as 32 lower-case hexadecimal digits; DigestHex hashes the bytes first.
  static STRING Hex(const uint8_t digest[MD5_DIGEST_SIZE]);
  static STRING DigestHex(const STRING& bytes);

 private:
  void Transform(const uint8_t block[MD5_BLOCK_SIZE]);

  uint32_t State[4];
  uint64_t Count;  // bytes hashed so far
  uint8_t Pending[MD5_BLOCK_SIZE];
};

// HMAC-MD5 with a key of any length (a longer one than a block is hashed first).
void HmacMd5(const void* key, size_t keyLength, const void* bytes, size_t length,
             uint8_t digest[MD5_DIGEST_SIZE]);
// As 32 lower-case hexadecimal digits, the form CRAM-MD5 sends.
STRING HmacMd5Hex(const STRING& key, const STRING& bytes);
