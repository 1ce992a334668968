// Decoding of text with a byte-order mark into Windows-1252.
#include "base/markedtext.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned char UTF8_MARK[] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char UTF16LE_MARK[] = {0xFF, 0xFE};
constexpr unsigned char UTF16BE_MARK[] = {0xFE, 0xFF};
constexpr uint32_t INVALID = 0xFFFFFFFF;

enum class ENCODING { NONE, UTF8, UTF16LE, UTF16BE };

ENCODING EncodingOf(const BINARY& bytes) {
  const int length = bytes.Length();
  if (length >= 3 && std::memcmp(bytes.Buffer, UTF8_MARK, 3) == 0) return ENCODING::UTF8;
  if (length >= 2 && std::memcmp(bytes.Buffer, UTF16LE_MARK, 2) == 0) return ENCODING::UTF16LE;
  if (length >= 2 && std::memcmp(bytes.Buffer, UTF16BE_MARK, 2) == 0) return ENCODING::UTF16BE;
  return ENCODING::NONE;
}

// The Windows-1252 byte of a code point; -1 when it has none. Bytes 0x80-0x9F
// are found through WSTRING's table, so both directions agree.
int Windows1252Of(uint32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return int(code);
  for (int byte = 0x80; byte <= 0x9F; ++byte) {
    const char c = char(byte);
    const WSTRING wide(&c, 1);
    if (wide.Units()[0] == code && code != 0x7F) return byte;
  }
  return -1;
}

// The next code point of UTF-8 text at p (advanced); INVALID for a malformed sequence.
uint32_t NextUtf8(const unsigned char*& p, const unsigned char* end) {
  const unsigned char lead = *p++;
  if (lead < 0x80) return lead;
  int more = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
  if (more < 0 || end - p < more) return INVALID;
  uint32_t code = lead & (0x3F >> more);
  for (; more > 0; --more, ++p) {
    if ((*p & 0xC0) != 0x80) return INVALID;
    code = (code << 6) | (*p & 0x3F);
  }
  const bool overlong = (code < 0x800 && lead >= 0xE0) || (code < 0x10000 && lead >= 0xF0);
  return overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ? INVALID : code;
}

// The next code point of UTF-16 text at p (advanced); INVALID for a lone surrogate.
uint32_t NextUtf16(const unsigned char*& p, const unsigned char* end, bool bigEndian) {
  auto unit = [bigEndian](const unsigned char* q) { return uint32_t(bigEndian ? q[0] << 8 | q[1] : q[1] << 8 | q[0]); };
  if (end - p < 2) {
    p = end;
    return INVALID;
  }
  const uint32_t first = unit(p);
  p += 2;
  if (first < 0xD800 || first > 0xDFFF) return first;
  if (first >= 0xDC00 || end - p < 2) return INVALID;
  const uint32_t second = unit(p);
  if (second < 0xDC00 || second > 0xDFFF) return INVALID;
  p += 2;
  return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
}

}  // namespace

namespace MARKEDTEXT {

bool HasMark(const BINARY& bytes) { return EncodingOf(bytes) != ENCODING::NONE; }

bool Decode(const BINARY& bytes, STRING& text, int& line) {
  const ENCODING encoding = EncodingOf(bytes);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.Buffer);
  const unsigned char* const end = p + bytes.Length();
  p += encoding == ENCODING::UTF8 ? 3 : encoding == ENCODING::NONE ? 0 : 2;
  // Never longer than the bytes it comes from: decoded into its own buffer.
  STRING decoded("");
  decoded.Make(int(end - p));
  if (decoded.Length() != int(end - p)) return false;
  int length = 0;
  line = 1;
  while (p < end) {
    uint32_t code = 0;
    if (encoding == ENCODING::NONE) code = *p++;
    else if (encoding == ENCODING::UTF8) code = NextUtf8(p, end);
    else code = NextUtf16(p, end, encoding == ENCODING::UTF16BE);
    const int byte = encoding == ENCODING::NONE ? int(code) : code == INVALID ? -1 : Windows1252Of(code);
    if (byte < 0) return false;
    decoded.Buffer[length++] = char(byte);
    if (byte == '\n') ++line;
  }
  text = decoded.Truncate(length);
  return true;
}

}  // namespace MARKEDTEXT
