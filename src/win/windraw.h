// Fonts for the screen and the character sets behind code pages.
#pragma once

#include <windows.h>

// The character set of a code page (ANSI for unknown ones).
int CharsetOfCodePage(int codePage);

// A font of the given size in points on the display; the caller owns it.
HFONT CreateScreenFont(const char* face, int points, bool bold, bool italic, bool fixedPitch, int codePage);
