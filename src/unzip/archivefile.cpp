// The block-buffered archive input.
#include "unzip/archivefile.h"

#include <algorithm>
#include <cstring>

#include "base/filename.h"

namespace UNZIP {

namespace {

bool SeekTo(FILE* file, uint64_t position) {
#ifdef _WIN32
  return _fseeki64(file, int64_t(position), SEEK_SET) == 0;
#else
  return fseeko(file, off_t(position), SEEK_SET) == 0;
#endif
}

}  // namespace

bool ARCHIVEFILE::Open(const STRING& path, uint64_t end) {
  Close();
  File = FILENAME::fsopen(path.Text(), "rb", SHARE_DENYWRITE);
  if (!File) return false;
  int64_t size = 0;
  if (!FILESYSTEM::Stat(path.Text(), &size, nullptr) || size < 0) {
    Close();
    return false;
  }
  FileSize = end && end < uint64_t(size) ? end : uint64_t(size);
  BlockLength = 0;
  return true;
}

void ARCHIVEFILE::Close() {
  if (File) std::fclose(File);
  File = nullptr;
  FileSize = 0;
  BlockLength = 0;
}

bool ARCHIVEFILE::LoadBlock(uint64_t start) {
  BlockStart = start;
  BlockLength = 0;
  if (!SeekTo(File, start)) return false;
  BlockLength = std::fread(Block, 1, sizeof(Block), File);
  return BlockLength > 0;
}

size_t ARCHIVEFILE::ReadDirect(uint64_t position, void* buffer, size_t count) {
  if (!SeekTo(File, position)) return 0;
  return std::fread(buffer, 1, count, File);
}

size_t ARCHIVEFILE::ReadAt(uint64_t position, void* buffer, size_t count) {
  if (!File || position >= FileSize) return 0;
  if (count > FileSize - position) count = size_t(FileSize - position);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const uint64_t at = position + done;
    if (at >= BlockStart && at < BlockStart + BlockLength) {
      const size_t offset = size_t(at - BlockStart);
      const size_t take = std::min(count - done, BlockLength - offset);
      std::memcpy(out + done, Block + offset, take);
      done += take;
    } else if (count - done >= ARCHIVE_BLOCK && at % ARCHIVE_BLOCK == 0) {
      // Large aligned spans of member data bypass the block.
      const size_t whole = (count - done) / ARCHIVE_BLOCK * ARCHIVE_BLOCK;
      const size_t got = ReadDirect(at, out + done, whole);
      done += got;
      if (got < whole) break;
    } else if (!LoadBlock(at - at % ARCHIVE_BLOCK)) {
      break;
    }
  }
  return done;
}

}  // namespace UNZIP
