// WSTRING: Windows-1252 text converted to UTF-16 for the few wide system interfaces.
#include "base/strings.h"

#include <cstring>

namespace {

// 0x80-0x9F of Windows-1252; the five undefined bytes map to U+007F.
constexpr uint16_t CP1252_HIGH_CONTROLS[32] = {
    0x20AC, 0x007F, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x007F, 0x017D, 0x007F, 0x007F, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x007F, 0x017E, 0x0178};

// Code pages other than 1252 are not used; their bytes are taken as Latin-1.
uint16_t ToUtf16(unsigned char c, int codePage) {
  if (codePage == CODEPAGE_WINDOWS1252 && c >= 0x80 && c <= 0x9F) return CP1252_HIGH_CONTROLS[c - 0x80];
  return c;
}

}  // namespace

WSTRING::WSTRING(const char* text, int length, int codePage) : BINARY() {
  Flags |= STRINGFLAG_WIDE;
  if (!text) return;
  if (length < 0) length = int(std::strlen(text));
  Make(length * 2);
  if (StrLen != length * 2) return;
  uint16_t* units = reinterpret_cast<uint16_t*>(Buffer);
  for (int i = 0; i < length; ++i) units[i] = ToUtf16(static_cast<unsigned char>(text[i]), codePage);
}

WSTRING::~WSTRING() = default;
