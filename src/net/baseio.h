// BASEIO: the abstract communication device, a connection-oriented byte stream
// with calls to make, accept and drop, reads with a timeout and read-until, a
// write, status queries by name and an optional reader thread (the "daemon")
// that moves received bytes into the receive buffer or to a data callback.
#pragma once

#include <cstdint>

#include "base/osys.h"
#include "base/stringarray.h"
#include "base/strings.h"
#include "net/ringbuffer.h"

// Device flags.
constexpr uint32_t BASEIO_DEVICE_SIGNALS_CONSTRUCTED = 0x1;  // the derived class sets construction done
constexpr uint32_t BASEIO_DEVICE_NO_DAEMON = 0xE;            // any of these: no reader thread at construction
constexpr uint32_t BASEIO_DEVICE_NO_DEVREAD = 0x4;           // Read never reads the device itself
constexpr uint32_t BASEIO_DEVICE_IS_PACKETBASED = 0x8;       // Read must not be used

constexpr int32_t BASEIO_RECEIVE_BUFFER_SIZE = 1048576;

// Logs "title : " and the bytes as lines of 16 in hex and as characters.
void LogHexDump(int level, const char* title, const void* bytes, int32_t length);

class BASEIO {
 public:
  using DATACALLBACK = void (*)(intptr_t userDatum, const void* bytes, int32_t length);

  BASEIO(const char* ownId, const char* callType, const char* parameter, uint32_t deviceFlags);
  BASEIO(const BASEIO&) = delete;
  BASEIO& operator=(const BASEIO&) = delete;

  // The device's own operations.
  virtual bool DevRead(void* buffer, int32_t* length, int timeout) = 0;
  virtual bool DevWrite(const void* bytes, int32_t length) = 0;
  virtual int32_t DevGetNumAvail() = 0;
  virtual bool DevIsConnected() = 0;
  virtual ~BASEIO();
  virtual bool DevIsReady() = 0;
  virtual bool MakeCall(const char* destination) = 0;
  virtual bool AcceptCall() = 0;
  virtual bool DropCall() = 0;

  // Data available or connected.
  virtual bool IsActive();
  virtual void SetAuxValues(uint32_t first, uint32_t second);
  // Received bytes go to the callback from now on; starts the reader thread.
  virtual bool SetDataCallback(DATACALLBACK callback, intptr_t userDatum);
  virtual void SetCallType(const char* callType);
  virtual void SetOurId(const char* ownId);
  // Status by name (letter case ignored).
  virtual STRING Query(const char* name);
  virtual void SetParameter(const char* name, const char* value);

  // Reads up to *length bytes (then the count read) within timeout ms (-1: no
  // limit); with until, stops after the first byte in that set. True when
  // anything came.
  bool Read(void* buffer, int32_t* length, int timeout, const char* until = nullptr);
  // Writes the bytes; length -1 for a zero-terminated text.
  bool Write(const void* bytes, int32_t length = -1);
  // Writes authentication data: no log line at any level shows its bytes.
  bool WriteSecret(const void* bytes, int32_t length);
  // Hands received bytes to the callback or the receive buffer.
  bool Feed(const void* bytes, int32_t length);
  bool ReadDeviceToRingbuffer(int timeout);
  // Stops the reader thread and waits for it; markDead shuts the device down.
  void KillDaemon(bool markDead);
  // Bytes in the receive buffer, else what the device has ready.
  int32_t NumAvail();

  bool IsDead() const { return Dead; }
  bool HasDaemon() const { return hThread != nullptr; }
  uint32_t GetAuxValue(int index) const { return index == 0 ? AuxValue1 : AuxValue2; }

 protected:
  // Starts the reader thread unless one runs.
  bool StartDaemon();
  // The dump of written bytes a device logs, masked for a secret write.
  void LogWritten(int level, const char* title, const void* bytes, int32_t length) const;

  RINGBUFFER ReceiveBuffer;
  EVENTSEM KillEvent;
  void* hThread = nullptr;
  bool Dead = false;
  uint32_t Magic1;
  uint32_t DeviceFlags;
  STRING OwnId;
  STRING CallType;
  STRING Parameter;
  HASH Settings;
  int32_t LastError = 0;
  STRING LastErrorText;  // system text of the last failure
  EVENTSEM ConstructionDone;
  uint32_t Magic2;
  uint32_t AuxValue1 = 0;
  uint32_t AuxValue2 = 0;
  DATACALLBACK DataCallback = nullptr;
  intptr_t UserDatum = 0;
  bool SecretWrite = false;  // the write in progress carries authentication data

 private:
  static void Daemon(void* device);
};
