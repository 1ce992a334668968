// BINARY: the owned, zero-terminated byte buffer under every string, its growth
// rule, and whole-file load and save.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/osys.h"
#include "base/strings.h"

namespace {

constexpr int DYNABLOCK_MAX = 131072;
constexpr int UPGRADE_SIZE = 32768;
constexpr int UPGRADE_BLOCK = 16382;
constexpr int LOAD_CHUNK = 8192;
constexpr int64_t MAX_BUFFER = 0x7FFF0000;

char ScratchAt;     // what an out-of-range At() yields
char ScratchIndex;  // what an out-of-range operator[] yields

// Block size for the next growth once the buffer has reached newSize bytes.
int NextBlockSize(int newSize, int blockSize, uint32_t& flags) {
  if (flags & STRINGFLAG_DYNABLOCK) {
    int half = newSize / 2;
    int next = half >= DYNABLOCK_MAX ? DYNABLOCK_MAX : half >= 4096 ? (half + 1023) / 1024 * 1024 : half;
    if (next != blockSize) Logit("STRING::Make STRINGFLAG_DYNABLOCK new blocksize %d\n", next);
    return next;
  }
  if (newSize >= UPGRADE_SIZE) {
    flags |= STRINGFLAG_DYNABLOCK;
    Logit("STRING::Make Upgrade String to STRINGFLAG_DYNABLOCK\n");
    return UPGRADE_BLOCK;
  }
  if (newSize >= 8192) return 4096;
  if (newSize >= 4096) return 2048;
  if (newSize >= 1024) return 1024;
  return blockSize;
}

bool PointsInto(const void* p, const char* buffer, int size) {
  const char* c = static_cast<const char*>(p);
  return buffer && c >= buffer && c < buffer + size;
}

}  // namespace

BINARY::BINARY(int blockSize)
    : Buffer(nullptr), StrLen(0), BufLen(0), BlockSize(blockSize > 0 ? blockSize : STRING_DEFAULT_BLOCK), Flags(0) {}

BINARY::BINARY(const void* bytes, int count, int blockSize) : BINARY(blockSize) {
  if (bytes) Make(count, bytes);
}

BINARY::BINARY(const BINARY& other) : BINARY(other.BlockSize) { CopyFrom(other); }

BINARY& BINARY::operator=(const BINARY& other) {
  CopyFrom(other);
  return *this;
}

BINARY::~BINARY() { Free(); }

void BINARY::CopyFrom(const BINARY& other) {
  if (this == &other) return;
  BlockSize = other.BlockSize;
  Flags = other.Flags;
  if (!other.Buffer) {
    Free();
    return;
  }
  Make(other.StrLen, other.Buffer);
}

void BINARY::Free() {
  if (Buffer) StringPoolFree(Buffer, BufLen);
  Buffer = nullptr;
  StrLen = 0;
  BufLen = 0;
}

char& BINARY::At(int i) {
  ScratchAt = 0;
  if (i >= 0 && i < StrLen && Buffer) return Buffer[i];
  STRING info;
  info.Format("i= %d, len= %d, buf= %s", i, StrLen, Buffer ? Buffer : "<NULL>");
  Assert(false, "i>=0 && i<this->StrLen", __FILE__, __LINE__, info.Text());
  return ScratchAt;
}

char& BINARY::operator[](int i) {
  ScratchIndex = 0;
  if (i >= 0 && i <= StrLen && Buffer) return Buffer[i];
  STRING info;
  info.Format("i= %d, len= %d, buf= %s", i, StrLen, Buffer ? Buffer : "<NULL>");
  Assert(false, "i>=0 && i<=this->StrLen", __FILE__, __LINE__, info.Text());
  return ScratchIndex;
}

BINARY& BINARY::Make(int length, const void* bytes) {
  const int extra = TerminatorSize();
  if (BlockSize <= 0) BlockSize = STRING_DEFAULT_BLOCK;
  if (length < 0) return *this;
  const int64_t need = int64_t(length) + extra;
  if (BufLen < need) {
    int64_t wanted = int64_t(BlockSize) * (need / BlockSize + 1);
    char* grown = wanted <= MAX_BUFFER ? static_cast<char*>(StringPoolAlloc(int(wanted))) : nullptr;
    if (!grown) {
      Assert(false, "buffer", __FILE__, __LINE__, nullptr);
      return *this;
    }
    const int newSize = int(wanted);
    std::memset(grown, 0, newSize);
    if (Buffer) {
      if (bytes && PointsInto(bytes, Buffer, BufLen)) bytes = grown + (static_cast<const char*>(bytes) - Buffer);
      std::memcpy(grown, Buffer, std::min(newSize, StrLen));
      StringPoolFree(Buffer, BufLen);
    }
    Buffer = grown;
    BufLen = newSize;
    BlockSize = NextBlockSize(newSize, BlockSize, Flags);
  }
  if (bytes) {
    Assert(BufLen >= need, "this->BufLen>=(l+extra)", __FILE__, __LINE__, nullptr);
    std::memmove(Buffer, bytes, length);
    if (StrLen > length) std::memset(Buffer + length, 0, StrLen - length);
  }
  std::memset(Buffer + length, 0, extra);
  StrLen = length;
  return *this;
}

BINARY& BINARY::AppendBytes(const void* bytes, int count) {
  if (count < 0) return *this;
  const int old = Length();
  if (count == 1 && bytes && Buffer && old + 1 + TerminatorSize() <= BufLen) {
    Buffer[old] = *static_cast<const char*>(bytes);  // the common one-byte case
    StrLen = old + 1;
    std::memset(Buffer + StrLen, 0, TerminatorSize());
    return *this;
  }
  const int64_t offset = PointsInto(bytes, Buffer, BufLen) ? static_cast<const char*>(bytes) - Buffer : -1;
  Make(old + count);
  if (StrLen != old + count) return *this;  // could not grow
  const char* source = offset >= 0 ? Buffer + offset : static_cast<const char*>(bytes);
  if (source && count > 0) std::memmove(Buffer + old, source, count);
  return *this;
}

bool BINARY::Save(const char* path, const char* mode) const {
  Logit("BINARY::Save %s\n", path);
  FILE* stream = FILENAME::fsopen(path, mode);
  long written = -1;
  if (stream) {
    const char* data = NullText(Buffer, "STRING::Save");
    written = long(std::fwrite(data, 1, Length(), stream));
    std::fclose(stream);
  }
  Logit("BINARY::Save returns %08x, %d bytes, %s\n", unsigned(uintptr_t(stream)), int(written),
        OSYS::GetErrorText(OSYS::LASTERROR).Text());
  return stream != nullptr;
}

bool BINARY::Load(const char* path, const char* mode) {
  Logit("BINARY::Load %s (%d bytes)\n", path, int(FILENAME(path).GetSize()));
  FILE* stream = FILENAME::fsopen(path, mode);
  if (stream) {
    Make(0, "");
    for (;;) {
      const int old = StrLen;
      Make(old + LOAD_CHUNK);
      if (StrLen != old + LOAD_CHUNK) break;  // out of memory, reported by Make
      const int got = int(std::fread(Buffer + old, 1, LOAD_CHUNK, stream));
      StrLen = old + got;
      std::memset(Buffer + StrLen, 0, TerminatorSize());
      if (got < LOAD_CHUNK) break;
    }
    std::fclose(stream);
  }
  Logit("BINARY::Load returns %8x, %d bytes, %s\n", unsigned(uintptr_t(stream)), StrLen,
        OSYS::GetErrorText(OSYS::LASTERROR).Text());
  return stream != nullptr;
}
