// MEMORYIO: a device whose calls are connected to bytes in memory, for the
// fuzz targets. Reads hand the bytes out in chunks of a fixed size (0: as many
// as are asked for), writes are kept. Once the bytes are out the other side
// counts as having closed, so a read ends at once instead of waiting out its
// time-out; writes go on until DropCall unless the call fails them from then on.
// One device serves call after call: its receive buffer is too big to allocate
// for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/baseio.h"

class MEMORYIO : public BASEIO {
 public:
  // No reader thread: Read takes the bytes on the caller's thread.
  static constexpr uint32_t FLAGS = BASEIO_DEVICE_NO_DAEMON & ~(BASEIO_DEVICE_NO_DEVREAD | BASEIO_DEVICE_IS_PACKETBASED);

  MEMORYIO() : BASEIO("", "", "", FLAGS) {}

  // A new call, the other side saying data.
  void Start(const uint8_t* data, size_t size, size_t chunk, bool writesEndWithReads) {
    DropCall();
    Data = data;
    Left = size;
    Chunk = chunk;
    WritesEndWithReads = writesEndWithReads;
    Dropped = false;
    Written.clear();
  }

  bool DevRead(void* buffer, int32_t* length, int) override {
    size_t n = size_t(DevGetNumAvail());
    if (*length < int32_t(n)) n = size_t(*length > 0 ? *length : 0);
    if (n) std::memcpy(buffer, Data, n);
    Data += n;
    Left -= n;
    *length = int32_t(n);
    return n > 0;
  }
  bool DevWrite(const void* bytes, int32_t length) override {
    if (Dropped || (WritesEndWithReads && Left == 0)) return false;
    Written.append(static_cast<const char*>(bytes), size_t(length));
    return true;
  }
  int32_t DevGetNumAvail() override {
    const size_t n = Chunk && Chunk < Left ? Chunk : Left;
    return int32_t(n < INT32_MAX ? n : INT32_MAX);
  }
  bool DevIsConnected() override { return Left > 0; }
  bool DevIsReady() override { return true; }
  bool MakeCall(const char*) override { return false; }
  bool AcceptCall() override { return false; }
  // Ends the call; bytes it left unread are gone.
  bool DropCall() override {
    Left = 0;
    Dropped = true;
    uint8_t unread[4096];
    for (int32_t n = sizeof(unread); ReceiveBuffer.Read(unread, &n, 0); n = sizeof(unread)) {
    }
    return true;
  }

  std::string Written;  // everything the other side was sent in this call

 private:
  const uint8_t* Data = nullptr;
  size_t Left = 0;
  size_t Chunk = 0;
  bool WritesEndWithReads = false;
  bool Dropped = true;
};
