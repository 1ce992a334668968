// STRING encodings: hexadecimal, base64 and backslash escapes.
#include <cctype>
#include <cstring>

#include "base/arvex.h"
#include "base/strings.h"

namespace {

constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int BASE64_LINE = 76;
constexpr int BASE64_PAD = -1;
constexpr int BASE64_SKIP = -2;

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return c == '=' ? BASE64_PAD : BASE64_SKIP;
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The byte that follows a backslash, or -1 when the escape is not defined.
int SimpleEscape(char c) {
  switch (c) {
    case '0': return 0;
    case '\\': return '\\';
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'z': return 26;
    default: return -1;
  }
}

}  // namespace

STRING STRING::ToHex() const {
  static const char digits[] = "0123456789abcdef";
  STRING result;
  result.Make(Length() * 2);
  for (int i = 0; i < Length(); ++i) {
    unsigned char b = static_cast<unsigned char>(Buffer[i]);
    result.Buffer[2 * i] = digits[b >> 4];
    result.Buffer[2 * i + 1] = digits[b & 15];
  }
  return result;
}

BINARY STRING::FromHex() const {
  BINARY result;
  const int pairs = Length() / 2;
  result.Make(pairs);
  for (int i = 0; i < pairs; ++i)
    result.Buffer[i] = char(HexValue(Buffer[2 * i]) << 4 | HexValue(Buffer[2 * i + 1]));
  return result;
}

STRING STRING::EncodeBase64(bool lines) const {
  STRING result;
  result.Make(0, "");
  const unsigned char* src = reinterpret_cast<const unsigned char*>(Buffer);
  const int length = Length();
  int lineLength = 0;
  for (int i = 0; i < length; i += 3) {
    const int n = length - i < 3 ? length - i : 3;
    unsigned v = unsigned(src[i]) << 16 | (n > 1 ? unsigned(src[i + 1]) << 8 : 0) | (n > 2 ? src[i + 2] : 0);
    char quad[4] = {BASE64_ALPHABET[v >> 18 & 63], BASE64_ALPHABET[v >> 12 & 63],
                    n > 1 ? BASE64_ALPHABET[v >> 6 & 63] : '=', n > 2 ? BASE64_ALPHABET[v & 63] : '='};
    if (lines && lineLength + 4 > BASE64_LINE) {
      result.AppendBytes("\r\n", 2);
      lineLength = 0;
    }
    result.AppendBytes(quad, 4);
    lineLength += 4;
  }
  if (lines && lineLength > 0) result.AppendBytes("\r\n", 2);
  return result;
}

STRING STRING::DecodeBase64() const {
  STRING result;
  result.Make(0, "");
  int quad[4];
  int held = 0;
  for (int i = 0; i < Length(); ++i) {
    const int value = Base64Value(static_cast<unsigned char>(Buffer[i]));
    if (value == BASE64_SKIP) continue;
    quad[held++] = value;
    if (held < 4 && value != BASE64_PAD) continue;
    while (held < 4) quad[held++] = BASE64_PAD;  // "=" emits what the quad holds
    const int a = quad[0] < 0 ? 0 : quad[0], b = quad[1] < 0 ? 0 : quad[1];
    const char out[3] = {char(a << 2 | b >> 4), char(b << 4 | (quad[2] < 0 ? 0 : quad[2]) >> 2),
                         char((quad[2] < 0 ? 0 : quad[2]) << 6 | (quad[3] < 0 ? 0 : quad[3]))};
    int emit = 1;
    if (quad[2] != BASE64_PAD) emit = 2;
    if (quad[2] != BASE64_PAD && quad[3] != BASE64_PAD) emit = 3;
    result.AppendBytes(out, emit);
    held = 0;
    if (value == BASE64_PAD) break;
  }
  return result;
}

BINARY STRING::Unescape(bool lenient) const {
  BINARY result;
  result.Make(0, "");
  const int length = Length();
  for (int i = 0; i < length; ++i) {
    char c = Buffer[i];
    if (c != '\\' || i + 1 >= length) {
      result.AppendBytes(&c, 1);
      continue;
    }
    const char escaped = Buffer[++i];
    const int simple = SimpleEscape(escaped);
    if (simple >= 0) {
      c = char(simple);
      result.AppendBytes(&c, 1);
    } else if (escaped == 'x') {
      const unsigned char hi = i + 1 < length ? Buffer[i + 1] : 0;
      const unsigned char lo = i + 2 < length ? Buffer[i + 2] : 0;
      Assert(std::isxdigit(hi) != 0, "isxdigit(xdigit[0])", __FILE__, __LINE__, nullptr);
      Assert(std::isxdigit(lo) != 0, "isxdigit(xdigit[1])", __FILE__, __LINE__, nullptr);
      c = char(HexValue(hi) << 4 | HexValue(lo));
      result.AppendBytes(&c, 1);
      i += (i + 2 < length) ? 2 : length - 1 - i;
    } else if (lenient) {
      result.AppendBytes(Buffer + i - 1, 2);
    } else {
      Assert(false, "FALSE", __FILE__, __LINE__, Buffer);
      result.AppendBytes(&escaped, 1);
    }
  }
  return result;
}
