// Screen fonts and the code-page to character-set table.
#include "win/windraw.h"

#include <cstring>

#include "base/arvex.h"

namespace {

constexpr BYTE FIXED_MODERN = FIXED_PITCH | FF_MODERN;  // 49

struct CHARSETOF {
  int CodePage;
  BYTE Charset;
};

const CHARSETOF CHARSETS[] = {
    {0, ANSI_CHARSET},     {850, ANSI_CHARSET},        {1000, ANSI_CHARSET},    {1252, ANSI_CHARSET},
    {437, OEM_CHARSET},    {737, OEM_CHARSET},         {852, OEM_CHARSET},      {866, OEM_CHARSET},
    {1250, EASTEUROPE_CHARSET}, {1251, RUSSIAN_CHARSET}, {1253, GREEK_CHARSET}, {-1, DEFAULT_CHARSET},
};

}  // namespace

int CharsetOfCodePage(int codePage) {
  for (const CHARSETOF& entry : CHARSETS)
    if (entry.CodePage == codePage) return entry.Charset;
  return ANSI_CHARSET;
}

HFONT CreateScreenFont(const char* face, int points, bool bold, bool italic, bool fixedPitch, int codePage) {
  HDC hdc = GetDC(nullptr);
  ARVEXASSERT(hdc != nullptr, "hdc");
  const int dpi = hdc ? GetDeviceCaps(hdc, LOGPIXELSY) : 96;
  if (hdc) ReleaseDC(nullptr, hdc);
  LOGFONTA font{};
  font.lfHeight = -MulDiv(points, dpi, 72);
  font.lfCharSet = static_cast<BYTE>(CharsetOfCodePage(codePage));
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfItalic = italic ? TRUE : FALSE;
  font.lfPitchAndFamily = fixedPitch ? FIXED_MODERN : 0;
  if (face) strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  HFONT created = CreateFontIndirectA(&font);
  Logit("CreateScreenFont %s %d pt -> height %ld font=%p\n", face ? face : "", points, font.lfHeight,
        static_cast<void*>(created));
  return created;
}
