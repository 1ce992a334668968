// Text files saved with a byte-order mark (UTF-8, UTF-16 LE or BE), read as
// the Windows-1252 text the rest of the system works in.
#pragma once

#include "base/strings.h"

namespace MARKEDTEXT {

// Whether bytes begin with a UTF-8 or UTF-16 byte-order mark.
bool HasMark(const BINARY& bytes);

// The text after the mark in Windows-1252. False when a character has no
// Windows-1252 form or the bytes are not valid in their encoding; line (from
// 1) tells where.
bool Decode(const BINARY& bytes, STRING& text, int& line);

}  // namespace MARKEDTEXT
