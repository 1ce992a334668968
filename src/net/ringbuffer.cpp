// RINGBUFFER: byte n since the buffer was last empty lives at n modulo size;
// a read that empties the buffer sets both counts back to 0.
#include "net/ringbuffer.h"

#include <cstring>
#include <new>

#include "base/arvex.h"
#include "base/filename.h"

namespace {

constexpr int LOG_LEVEL = 259;
constexpr int WAIT_MS = 100;
constexpr int QUIET_WAITS = 20;  // 2 seconds before the developer hears of it
// The setup's main source file in the current folder marks a developer's machine.
const char* const DEVELOPER_MARK = "main.cpp";

}  // namespace

RINGBUFFER::RINGBUFFER(int32_t size) : Data(new (std::nothrow) uint8_t[size > 0 ? size : 1]), Size(size > 0 ? size : 0) {
  Assert(Data != nullptr, "this->Data", "ringbuffers", 27);
  if (!Data) Size = 0;
}

RINGBUFFER::~RINGBUFFER() {
  Lock.Obtain();
  delete[] Data;
  Data = nullptr;
  Size = 0;
  Lock.Release();
}

int32_t RINGBUFFER::Count() {
  Lock.Obtain();
  const int32_t available = WriteCount - ReadCount;
  Lock.Release();
  return available;
}

bool RINGBUFFER::Write(const void* bytes, int32_t length) {
  LogitAt(LOG_LEVEL, "RINGBUFFER::Write %d\n", int(length));
  const uint8_t* source = static_cast<const uint8_t*>(bytes);
  int waits = 0;
  bool stored = length <= 0 || Data;
  // More than the whole buffer goes in parts, as readers make room: waiting
  // for room for all of it at once would wait forever.
  while (length > 0) {
    Lock.Obtain();
    if (!Data) {
      Lock.Release();
      stored = false;
      break;
    }
    const int32_t room = Size - (WriteCount - ReadCount);
    if (room <= 0 || (room < length && length <= Size)) {
      Lock.Release();
      Logit("RINGBUFFER::Write Buffer full -- waiting ...\n");
      if (++waits > QUIET_WAITS && FILENAME(DEVELOPER_MARK).Exists())
        Assert(false, "FALSE", "ringbuffers", 184, "Ringbuffer Write waits more than 2 Sec");
      OSYS::Sleep(WAIT_MS);
      continue;
    }
    const int32_t part = room < length ? room : length;
    const int32_t start = WriteCount % Size;
    if (start + part <= Size) {
      std::memcpy(Data + start, source, size_t(part));
    } else {
      const int32_t first = Size - start;
      std::memcpy(Data + start, source, size_t(first));
      std::memcpy(Data, source + first, size_t(part - first));
    }
    WriteCount += part;
    source += part;
    length -= part;
    DataAvailable.Set();
    Lock.Release();
  }
  LogitAt(LOG_LEVEL, "RINGBUFFER::~Write %d (%d, %d)\n", int(stored), int(ReadCount), int(WriteCount));
  return stored;
}

bool RINGBUFFER::Read(void* bytes, int32_t* length, int timeout, const char* until) {
  const int32_t wanted = *length;
  const int32_t available = Count();
  LogitAt(LOG_LEVEL, "RINGBUFFER::Read %d (avail=%d)\n", int(wanted), int(available));
  *length = 0;
  if (available == 0 && (timeout <= 0 || !DataAvailable.Wait(timeout))) {
    LogitAt(LOG_LEVEL, "RINGBUFFER::~Read %d\n", 0);
    return false;
  }
  Lock.Obtain();
  int32_t count = WriteCount - ReadCount;
  if (wanted < count) count = wanted;
  if (count < 0 || !Data) count = 0;
  const int32_t start = Size > 0 ? ReadCount % Size : 0;
  if (until && *until) {
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t byte = Data[(start + i) % Size];
      if (byte != 0 && std::strchr(until, byte)) {
        count = i + 1;
        break;
      }
    }
  }
  uint8_t* target = static_cast<uint8_t*>(bytes);
  if (start + count <= Size) {
    std::memcpy(target, Data + start, size_t(count));
  } else {
    const int32_t first = Size - start;
    std::memcpy(target, Data + start, size_t(first));
    std::memcpy(target + first, Data, size_t(count - first));
  }
  ReadCount += count;
  if (ReadCount == WriteCount) {
    ReadCount = WriteCount = 0;
    DataAvailable.Reset();
  }
  Lock.Release();
  *length = count;
  LogitAt(LOG_LEVEL, "RINGBUFFER::~Read %d\n", int(count));
  return count > 0;
}
