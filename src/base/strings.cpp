// STRING: construction, comparison, search, editing and extraction of 8-bit text.
#include "base/strings.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/arvex.h"
#include "base/format.h"

namespace {


inline unsigned char FoldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Offset of needle in haystack[0..length) at or after start; text rules: both stop at a zero byte.
int Search(const char* haystack, int length, const char* needle, int start, bool foldCase) {
  if (start < 0) start = 0;
  if (start >= length) return -1;
  const int needleLength = int(std::strlen(needle));
  if (needleLength == 0) return start;
  const int textLength = int(strnlen(haystack, length));
  for (int i = start; i + needleLength <= textLength; ++i) {
    int k = 0;
    if (foldCase) {
      while (k < needleLength && FoldAscii(haystack[i + k]) == FoldAscii(needle[k])) ++k;
    } else {
      while (k < needleLength && haystack[i + k] == needle[k]) ++k;
    }
    if (k == needleLength) return i;
  }
  return -1;
}

int NullTextPolicyBits() {
  static int bits = 0;
  if (const char* value = std::getenv("ARVEXFAILONNULL")) bits = std::atoi(value);
  return bits;
}

}  // namespace

const char* NullText(const char* p, const char* label) {
  if (p) return p;
  int bits = NullTextPolicyBits();
  if (!(bits & 1)) return "<NULL>";
  if (bits & 2) Assert(false, "p!=NULL", __FILE__, __LINE__, label ? label : "<none>");
  return p;
}

int StrICmp(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    int d = int(FoldAscii(*x)) - int(FoldAscii(*y));
    if (d != 0 || *x == 0) return d;
  }
}

// ---- construction and assignment

STRING::STRING() : BINARY(), CodePage(CODEPAGE_WINDOWS1252) {}

STRING::STRING(const char* text, int codePage) : BINARY(), CodePage(codePage) {
  if (text) Make(int(std::strlen(text)), text);
}

STRING::STRING(int value) : BINARY(16), CodePage(CODEPAGE_WINDOWS1252) { Format("%d", value); }

STRING::STRING(unsigned long value) : BINARY(16), CodePage(CODEPAGE_WINDOWS1252) { Format("%lu", value); }

STRING::STRING(const STRING& other) : BINARY(other), CodePage(other.CodePage) {}

STRING::STRING(const BINARY& other) : BINARY(other), CodePage(CODEPAGE_WINDOWS1252) {}

STRING& STRING::operator=(const STRING& other) {
  if (this == &other) return *this;
  CopyFrom(other);
  CodePage = other.CodePage;
  return *this;
}

STRING& STRING::operator=(const char* text) {
  if (!text) Free();
  else if (PointsIntoSelf(text)) *this = STRING(text);
  else Make(int(std::strlen(text)), text);
  return *this;
}

bool STRING::PointsIntoSelf(const char* text) const { return Buffer && text >= Buffer && text < Buffer + BufLen; }

// An absent text handed on by the policy reads as nothing: the C conversions
// and comparisons would otherwise dereference it.
int STRING::atoi() const {
  const char* text = NullText(Buffer, "atoi");
  return text ? std::atoi(text) : 0;
}

double STRING::atof() const {
  const char* text = NullText(Buffer, "atof");
  return text ? std::atof(text) : 0.0;
}

// ---- comparison

bool operator==(const STRING& a, const char* b) {
  if (!a.Buffer || !b) return !a.Buffer && !b;
  return StrICmp(a.Buffer, b) == 0;
}

bool operator==(const STRING& a, const STRING& b) { return a == b.Buffer; }
bool operator!=(const STRING& a, const char* b) { return !(a == b); }
bool operator!=(const STRING& a, const STRING& b) { return !(a == b); }

namespace {

int CompareTexts(const STRING& a, const STRING& b) {
  const char* p1 = NullText(a.Buffer, "stricmp p1");
  const char* p2 = NullText(b.Buffer, "stricmp p2");
  return StrICmp(p1 ? p1 : "", p2 ? p2 : "");
}

}  // namespace

bool operator<(const STRING& a, const STRING& b) { return CompareTexts(a, b) < 0; }

bool operator>(const STRING& a, const STRING& b) { return CompareTexts(a, b) > 0; }

// ---- concatenation

STRING operator||(const STRING& a, const char* b) {
  STRING result;
  const char* left = NullText(a.Buffer, "STR::op1||");
  const char* right = NullText(b, "STR::op2||");
  int rightLength = right ? int(std::strlen(right)) : 0;
  result.Make(a.Length() + rightLength);
  if (a.Length() > 0 && left) std::memcpy(result.Buffer, left, a.Length());
  if (rightLength > 0) std::memcpy(result.Buffer + a.Length(), right, rightLength);
  return result;
}

STRING operator||(const STRING& a, const STRING& b) { return a || b.Buffer; }

STRING operator||(const char* a, const STRING& b) { return STRING(a) || b.Buffer; }

// ---- search

int STRING::Pos(const char* text, int start) const {
  const char* buffer = NullText(Buffer, "Pos Buffer");
  const char* needle = NullText(text, "Pos str");
  if (!buffer || !needle) return -1;
  return Search(buffer, Length(), needle, start, false);
}

int STRING::iPos(const char* text, int start) const {
  const char* buffer = NullText(Buffer, "iPos Buffer");
  const char* needle = NullText(text, "iPos str");
  if (!buffer || !needle) return -1;
  return Search(buffer, Length(), needle, start, true);
}

bool STRING::Find(const char* text, int* position, int start) const {
  int at = Pos(text, start);
  if (position) *position = at;
  return at >= 0;
}

bool STRING::iFind(const char* text, int* position, int start) const {
  int at = iPos(text, start);
  if (position) *position = at;
  return at >= 0;
}

// ---- editing

STRING& STRING::Append(const char* text, int count) {
  const char* source = NullText(text, "STRING::Append op1");
  if (!source) return *this;
  if (count < 0) count = int(std::strlen(source));
  AppendBytes(source, count);
  return *this;
}

STRING& STRING::Append(const STRING& other) {
  if (other.Buffer) AppendBytes(other.Buffer, other.StrLen);
  else AppendBytes("", 0);
  return *this;
}

// Formatted texts are made whole: paths and lists of any length go in uncut.
STRING& STRING::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::vector<char> text = FormatWholeV(format, args);
  va_end(args);
  Make(int(text.size()) - 1, text.data());
  CodePage = CODEPAGE_WINDOWS1252;
  return *this;
}

int STRING::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::vector<char> text = FormatWholeV(format, args);
  va_end(args);
  AppendBytes(text.data(), int(text.size()) - 1);
  return int(text.size()) - 1;
}

STRING& STRING::Truncate(int newLength) {
  if (!Assert(newLength >= 0, "newlength>=0", __FILE__, __LINE__, nullptr)) return *this;
  if (newLength < 0) return *this;
  while (Buffer && StrLen > newLength) Buffer[--StrLen] = 0;
  return *this;
}

STRING& STRING::DeleteLeft(int howMany) {
  Assert(howMany >= 0, "howmany>=0", __FILE__, __LINE__, nullptr);
  if (howMany <= 0 || !Buffer) return *this;
  if (howMany >= StrLen) return Truncate(0);
  std::memmove(Buffer, Buffer + howMany, StrLen - howMany);
  return Truncate(StrLen - howMany);
}

STRING& STRING::DeleteRight(int howMany) {
  Assert(howMany >= 0, "howmany>=0", __FILE__, __LINE__, nullptr);
  if (howMany <= 0 || !Buffer) return *this;
  return Truncate(howMany >= StrLen ? 0 : StrLen - howMany);
}

STRING& STRING::Delete(int howMany, int pos) {
  Assert(howMany >= 0, "howmany>=0", __FILE__, __LINE__, nullptr);
  if (howMany <= 0 || pos < 0 || pos >= Length()) return *this;
  if (pos + howMany >= StrLen) return Truncate(pos);
  std::memmove(Buffer + pos, Buffer + pos + howMany, StrLen - pos - howMany);
  return Truncate(StrLen - howMany);
}

STRING& STRING::InsertChars(int count, int pos, char ch) {
  Assert(count >= 0, "howmany>=0", __FILE__, __LINE__, nullptr);
  if (count <= 0 || pos < 0 || pos >= Length()) return *this;
  const int old = StrLen;
  Make(old + count);
  if (StrLen != old + count) return *this;
  std::memmove(Buffer + pos + count, Buffer + pos, old - pos);
  std::memset(Buffer + pos, ch, count);
  return *this;
}

STRING& STRING::Insert(const char* text, int pos) {
  if (!Assert(!text || text != Buffer, "text!=this->Buffer", __FILE__, __LINE__, nullptr)) return *this;
  if (!text || text == Buffer || pos < 0 || pos > Length()) return *this;
  if (PointsIntoSelf(text)) return Insert(STRING(text).Buffer, pos);
  const int count = int(std::strlen(text));
  if (pos == Length()) return Append(text, count);
  const int old = StrLen;
  Make(old + count);
  if (StrLen != old + count) return *this;
  std::memmove(Buffer + pos + count, Buffer + pos, old - pos);
  std::memcpy(Buffer + pos, text, count);
  return *this;
}

STRING& STRING::Replace(const char* search, const char* replacement, bool caseSensitive) {
  if (!search || !*search || !Buffer) return *this;
  if (!replacement) replacement = "";
  if (std::strcmp(search, replacement) == 0) return *this;
  const STRING searchCopy(search), replacementCopy(replacement);  // either may point into this
  const int searchLength = searchCopy.StrLen, replacementLength = replacementCopy.StrLen;
  int at = 0;
  while ((at = caseSensitive ? Pos(searchCopy.Buffer, at) : iPos(searchCopy.Buffer, at)) >= 0) {
    const int oldLength = StrLen;
    const int newLength = oldLength + replacementLength - searchLength;
    if (newLength >= BufLen) {
      Make(newLength);
      if (StrLen != newLength) return *this;
      StrLen = oldLength;
    }
    if (replacementLength != searchLength)
      std::memmove(Buffer + at + replacementLength, Buffer + at + searchLength, oldLength - at - searchLength + 1);
    std::memcpy(Buffer + at, replacementCopy.Buffer, replacementLength);
    if (newLength < oldLength) std::memset(Buffer + newLength, 0, oldLength - newLength);
    StrLen = newLength;
    at += replacementLength;
  }
  return *this;
}

STRING& STRING::Strip(char how, const char* characters) {
  how = char(FoldAscii(static_cast<unsigned char>(how)));
  if (!Assert(how == 'L' || how == 'R' || how == 'B', "how=='L' || how=='R' || how=='B'", __FILE__, __LINE__,
              nullptr))
    return *this;
  if (how != 'L' && how != 'R' && how != 'B') return *this;
  if (IsEmpty() || !characters) return *this;
  if (how == 'L' || how == 'B') {
    int lead = 0;
    while (lead < StrLen && Buffer[lead] && std::strchr(characters, Buffer[lead])) ++lead;
    DeleteLeft(lead);
  }
  if (how == 'R' || how == 'B') {
    while (StrLen > 0 && Buffer[StrLen - 1] && std::strchr(characters, Buffer[StrLen - 1])) Buffer[--StrLen] = 0;
  }
  return *this;
}

STRING& STRING::ToUpper() {
  if (!NullText(Buffer, "ToUpper") || !Buffer) return *this;
  for (int i = 0; i < StrLen; ++i)
    if (Buffer[i] >= 'a' && Buffer[i] <= 'z') Buffer[i] = char(Buffer[i] - 32);
  return *this;
}

STRING& STRING::ToLower() {
  if (!NullText(Buffer, "ToLower") || !Buffer) return *this;
  for (int i = 0; i < StrLen; ++i)
    if (Buffer[i] >= 'A' && Buffer[i] <= 'Z') Buffer[i] = char(Buffer[i] + 32);
  return *this;
}

STRING& STRING::Default(const STRING& other) {
  if (!Buffer && other.Buffer) Make(other.StrLen, other.Buffer);
  return *this;
}

// ---- extraction

STRING STRING::Mid(int pos, int count) const {
  STRING result;
  if (pos < 0) pos = 0;
  if (pos >= Length()) {
    result.Make(0, "");
    return result;
  }
  if (count < 0 || count > StrLen - pos) count = StrLen - pos;
  result.Make(count, Buffer + pos);
  return result;
}

STRING STRING::Right(int n) const {
  int start = Length() - n;
  return Mid(start > 0 ? start : 0, n);
}

STRING STRING::Token(int index, const char* delimiters, int flags) const {
  STRING result;
  const int length = Buffer ? int(strnlen(Buffer, StrLen)) : 0;
  bool exists = Buffer != nullptr && delimiters != nullptr && index >= 0;
  int start = 0;
  for (int passed = 0; exists && passed < index; ++passed) {
    while (start < length && !std::strchr(delimiters, Buffer[start])) ++start;
    if (start >= length) exists = false;
    else ++start;
  }
  if (exists) {
    int end = start;
    if (flags & 0xFFFF) end = length;
    else
      while (end < length && !std::strchr(delimiters, Buffer[end])) ++end;
    result.Make(end - start, Buffer + start);
  }
  if (!result.Buffer && (flags & TOKEN_EMPTYNOTNULL)) result.Make(0, "");
  return result;
}
