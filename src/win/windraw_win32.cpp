// Screen fonts and icons at the display's DPI, and the code-page to
// character-set table.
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

int ScreenDpi() {
  HDC hdc = GetDC(nullptr);
  ARVEXASSERT(hdc != nullptr, "hdc");
  const int dpi = hdc ? GetDeviceCaps(hdc, LOGPIXELSY) : USER_DEFAULT_SCREEN_DPI;
  if (hdc) ReleaseDC(nullptr, hdc);
  return dpi;
}

// Loaded at the scaled size, so that the group's image of that size is taken
// instead of a smaller one stretched. Shared: the system frees it.
HICON LoadScreenIcon(HINSTANCE instance, int id, int basePixels) {
  const int size = MulDiv(basePixels, ScreenDpi(), USER_DEFAULT_SCREEN_DPI);
  HICON icon = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_SHARED));
  Logit("LoadScreenIcon %d at %d pixels -> icon=%p\n", id, size, static_cast<void*>(icon));
  return icon;
}

HFONT CreateScreenFont(const char* face, int points, bool bold, bool italic, bool fixedPitch, int codePage) {
  LOGFONTA font{};
  font.lfHeight = -MulDiv(points, ScreenDpi(), 72);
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
