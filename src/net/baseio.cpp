// BASEIO: reads go through the receive buffer; without a reader thread the
// reading thread itself moves the device's bytes there in slices of a tenth
// of its timeout, so a read-until never takes more from the socket than waits.
#ifdef _WIN32
#include <windows.h>
#endif

#include "net/baseio.h"

#ifdef _WIN32
#include "base/osys_win32.h"
#else
#include <thread>
#endif

#include <cstring>

#include "base/arvex.h"
#include "base/format.h"

namespace {

constexpr uint32_t MAGIC = 0x4241494Fu;  // "BAIO"
constexpr int32_t DEVICE_READ_LIMIT = 8192;
constexpr int DAEMON_RETRY_MS = 100;

}  // namespace

void LogHexDump(int level, const char* title, const void* bytes, int32_t length) {
  if (!LogitAt(level)) return;
  LogitAt(level, "%s : \n", title);
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  for (int32_t line = 0; line < length; line += 16) {
    char hex[16 * 3 + 2] = {0};
    char chars[16 + 2] = {0};
    int h = 0;
    int c = 0;
    for (int32_t i = line; i < line + 16 && i < length; ++i) {
      h += FormatText(hex + h, sizeof(hex) - size_t(h), "%02x ", data[i]);
      chars[c++] = data[i] >= 0x20 && data[i] < 0x7F ? char(data[i]) : '.';
      if (i - line == 7) {
        hex[h++] = ' ';
        chars[c++] = ' ';
      }
    }
    LogitAt(level, "    %s [%s]\n", hex, chars);
  }
}


BASEIO::BASEIO(const char* ownId, const char* callType, const char* parameter, uint32_t deviceFlags)
    : ReceiveBuffer(BASEIO_RECEIVE_BUFFER_SIZE),
      KillEvent(false),
      Magic1(MAGIC),
      DeviceFlags(deviceFlags),
      OwnId(ownId ? ownId : ""),
      CallType(callType ? callType : ""),
      Parameter(parameter ? parameter : ""),
      LastErrorText("<unknown>"),
      ConstructionDone(!(deviceFlags & BASEIO_DEVICE_SIGNALS_CONSTRUCTED)),
      Magic2(MAGIC) {
  LogitAt(256, "BASEIO::BASEIO id= %s, type= %s, parm= %s, flags= %x\n", OwnId.Text(), CallType.Text(),
          Parameter.Text(), unsigned(DeviceFlags));
  if (!(DeviceFlags & BASEIO_DEVICE_NO_DAEMON)) StartDaemon();
}

BASEIO::~BASEIO() {
  LogitAt(256, "BASEIO::~BASEIO\n");
  ARVEXASSERT(hThread == nullptr, "!this->hThread");
  Dead = true;
}

bool BASEIO::StartDaemon() {
  if (hThread) return true;
  KillEvent.Reset();
#ifdef _WIN32
  hThread = OSYS::CreateThread(&BASEIO::Daemon, this);
#else
  hThread = new std::thread(&BASEIO::Daemon, this);
#endif
  LogitAt(257, "BASEIO::StartDaemon thread= %p\n", hThread);
  return hThread != nullptr;
}

void BASEIO::Daemon(void* device) {
  BASEIO* self = static_cast<BASEIO*>(device);
  self->ConstructionDone.Wait(-1);
#ifdef _WIN32
  RAISETHREADPRIORITY priority(1);
#endif
  LogitAt(257, "BASEIO::Daemon started\n");
  do {
    if (self->Magic1 != MAGIC || self->Magic2 != MAGIC) {
      STRING info;
      info.Format("magic1= %08x, magic2= %08x", unsigned(self->Magic1), unsigned(self->Magic2));
      ARVEXASSERTINFO(false, "FALSE", info.Text());
    }
    if (!self->ReadDeviceToRingbuffer(-1)) OSYS::Sleep(DAEMON_RETRY_MS);
  } while (!self->KillEvent.Wait(0));
  LogitAt(257, "BASEIO::Daemon ended\n");
}

void BASEIO::KillDaemon(bool markDead) {
  if (hThread) {
    LogitAt(257, "BASEIO::KillDaemon thread= %p\n", hThread);
    KillEvent.Set();
#ifdef _WIN32
    OSYS::WaitThread(static_cast<HANDLE>(hThread), -1);
#else
    std::thread* thread = static_cast<std::thread*>(hThread);
    thread->join();
    delete thread;
#endif
    hThread = nullptr;
  } else {
    LogitAt(257, "BASEIO::KillDaemon nothing to do (deamonless device or already killed)\n");
  }
  if (markDead) Dead = true;
}

bool BASEIO::IsActive() { return NumAvail() > 0 || DevIsConnected(); }

int32_t BASEIO::NumAvail() {
  const int32_t buffered = ReceiveBuffer.Count();
  return buffered > 0 ? buffered : DevGetNumAvail();
}

void BASEIO::SetAuxValues(uint32_t first, uint32_t second) {
  AuxValue1 = first;
  AuxValue2 = second;
}

bool BASEIO::SetDataCallback(DATACALLBACK callback, intptr_t userDatum) {
  ARVEXASSERT(!Dead, "!this->IsDead");
  LogitAt(257, "BASEIO::SetDataCallback %p\n", reinterpret_cast<void*>(callback));
  DataCallback = callback;
  UserDatum = userDatum;
  return StartDaemon();
}

void BASEIO::SetCallType(const char* callType) {
  LogitAt(256, "BASEIO::SetCallType old= %s, new= %s\n", CallType.Text(), callType ? callType : "");
  CallType = callType ? callType : "";
}

void BASEIO::SetOurId(const char* ownId) {
  LogitAt(256, "BASEIO::SetOurId old= %s, new= %s\n", OwnId.Text(), ownId ? ownId : "");
  OwnId = ownId ? ownId : "";
}

void BASEIO::SetParameter(const char* name, const char* value) {
  LogitAt(256, "BASEIO::SetParameter %s= %s\n", name ? name : "", value ? value : "");
  if (name) Settings[name] = value ? value : "";
}

STRING BASEIO::Query(const char* name) {
  STRING request(name ? name : "");
  request.ToUpper();
  if (request == "ONLINE") return STRING("0");
  if (request == "LASTERROR") return STRING(int(LastError));
  if (request == "LASTERRORSTRING") return LastErrorText;
  if (request == "OWNID") return OwnId;
  if (request == "CALLERID") return STRING("<unknown>");
  if (request == "DEVICENAME") return STRING("BASEIO");
  return STRING("BASEIO::BAD-REQUEST");
}

bool BASEIO::Write(const void* bytes, int32_t length) {
  ARVEXASSERT(!Dead, "!this->IsDead");
  if (length < 0) length = bytes ? int32_t(std::strlen(static_cast<const char*>(bytes))) : 0;
  LogitAt(258, "BASEIO::Write %d\n", int(length));
  return DevWrite(bytes, length);
}

bool BASEIO::WriteSecret(const void* bytes, int32_t length) {
  SecretWrite = true;
  const bool written = Write(bytes, length);
  SecretWrite = false;
  return written;
}

void BASEIO::LogWritten(int level, const char* title, const void* bytes, int32_t length) const {
  if (SecretWrite) LogitAt(level, "%s : %d bytes of authentication data, not shown\n", title, int(length));
  else LogHexDump(level, title, bytes, length);
}

bool BASEIO::Feed(const void* bytes, int32_t length) {
  LogitAt(263, "BASEIO::Feed %d\n", int(length));
  LogHexDump(264, "BASEIO::Feed", bytes, length);
  if (DataCallback) {
    DataCallback(UserDatum, bytes, length);
    return true;
  }
  return ReceiveBuffer.Write(bytes, length);
}

bool BASEIO::ReadDeviceToRingbuffer(int timeout) {
  int32_t count = DevGetNumAvail();
  if (count <= 0) count = timeout == -1 ? 1 : 128;
  if (count > DEVICE_READ_LIMIT) count = DEVICE_READ_LIMIT;
  uint8_t bytes[DEVICE_READ_LIMIT];
  const bool ok = DevRead(bytes, &count, timeout);
  if (count > 0) Feed(bytes, count);
  return ok;
}

bool BASEIO::Read(void* buffer, int32_t* length, int timeout, const char* until) {
  ARVEXASSERT(!Dead, "!this->IsDead");
  ARVEXASSERT(!(DeviceFlags & BASEIO_DEVICE_IS_PACKETBASED), "!(this->DeviceFlags & BASEIO_DEVICE_IS_PACKETBASED)");
  ARVEXASSERT(DataCallback == nullptr, "!this->DataCallback");
  const int32_t wanted = *length;
  LogitAt(258, "BASEIO::Read %d, timeout= %d\n", int(wanted), timeout);
  uint8_t* target = static_cast<uint8_t*>(buffer);
  int32_t received = 0;
  const uint64_t start = OSYS::GetMilliseconds();
  const int slice = timeout / 10;
  while (received < wanted) {
    int wait = slice;
    if (ReceiveBuffer.Count() == 0 && !hThread && !(DeviceFlags & BASEIO_DEVICE_NO_DEVREAD)) {
      ReadDeviceToRingbuffer(slice);
      wait = 0;
    }
    int32_t part = wanted - received;
    ReceiveBuffer.Read(target + received, &part, wait, until);
    received += part;
    if (part > 0 && until && target[received - 1] != 0 && std::strchr(until, target[received - 1])) break;
    if (received >= wanted) break;
    // Without sign, so that -1 waits for good.
    if (OSYS::GetMilliseconds() - start >= uint64_t(uint32_t(timeout))) break;
    if (ReceiveBuffer.Count() == 0 && !IsActive()) break;
  }
  *length = received;
  LogitAt(258, "BASEIO::~Read %d\n", int(received));
  return received > 0;
}
