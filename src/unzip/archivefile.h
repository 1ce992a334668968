// ARCHIVEFILE: the archive read through one 2048-byte block aligned to
// 2048-byte positions, so that the many small reads of headers and the
// seeks within the current block cost no system call.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/strings.h"

namespace UNZIP {

constexpr int ARCHIVE_BLOCK = 2048;

class ARCHIVEFILE {
 public:
  ARCHIVEFILE() = default;
  ~ARCHIVEFILE() { Close(); }
  ARCHIVEFILE(const ARCHIVEFILE&) = delete;
  ARCHIVEFILE& operator=(const ARCHIVEFILE&) = delete;

  // end, when given, cuts the file there: what follows (a signature after an
  // archive appended to a program) is not the archive's.
  bool Open(const STRING& path, uint64_t end = 0);
  void Close();
  bool IsOpen() const { return File != nullptr; }
  uint64_t Size() const { return FileSize; }

  // Reads up to count bytes at position; fewer at the end of the file.
  size_t ReadAt(uint64_t position, void* buffer, size_t count);
  // Reads exactly count bytes at position.
  bool ReadExact(uint64_t position, void* buffer, size_t count) {
    return ReadAt(position, buffer, count) == count;
  }

 private:
  FILE* File = nullptr;
  uint64_t FileSize = 0;
  uint8_t Block[ARCHIVE_BLOCK];
  uint64_t BlockStart = 0;
  size_t BlockLength = 0;

  bool LoadBlock(uint64_t start);
  size_t ReadDirect(uint64_t position, void* buffer, size_t count);
};

}  // namespace UNZIP
