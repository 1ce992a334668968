// Fonts and icons for the screen at its DPI, and the character sets behind
// code pages.
#pragma once

#include <windows.h>

// The character set of a code page (ANSI for unknown ones).
int CharsetOfCodePage(int codePage);

// A font of the given size in points on the display; the caller owns it.
HFONT CreateScreenFont(const char* face, int points, bool bold, bool italic, bool fixedPitch, int codePage);

// The display's pixels per logical inch: 96 at 100%, 144 at 150%, 192 at 200%.
int ScreenDpi();

// An icon resource at the size the display asks for one of basePixels at 96
// DPI (32 for a large icon); shared, so the caller does not destroy it.
HICON LoadScreenIcon(HINSTANCE instance, int id, int basePixels);
