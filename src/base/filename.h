// FILENAME: the path type. This holds the part the foundation needs: the name
// part of a path, the file's size and time, and opening a stream with sharing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "strings.h"

class FILENAME : public STRING {
 public:
  FILENAME(const char* text);
  FILENAME(const STRING& text);

  FILENAME GetName() const;
  int64_t GetSize() const;
  // Modification time in seconds since 1970, cached until refresh.
  int64_t GetTime(bool refresh = false);

  // Opens a stream; share -1 derives the sharing from the mode.
  static FILE* fsopen(const char* path, const char* mode, int share = -1);

 private:
  int64_t ModifyTime = 0;
};
