// The portable subset of the operating-system services for the native build:
// clocks, errors, the trace log's outputs and the synchronisation objects.
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "base/arvex.h"
#include "base/format.h"
#include "base/osys.h"

namespace OSYS {

int GetLastErrorCode() { return errno; }
void SetLastErrorCode(int code) { errno = code; }

STRING GetErrorText(int code) {
  if (code == LASTERROR) code = errno;
  if (code == 0) return STRING("<no error>");
  char buffer[256];
  const char* text = strerror_r(code, buffer, sizeof(buffer));  // GNU form
  // The C library makes up "Unknown error N" for codes it has no message for.
  if (!text || !*text || std::strncmp(text, "Unknown error", 13) == 0) return STRING("<no error>");
  return STRING(text);
}

bool GetHighResTimer(uint64_t* counter, uint64_t* frequency) {
  if (!counter && !frequency) return false;
  if (counter) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    *counter = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
  }
  if (frequency) *frequency = 1000000000u;
  return true;
}

void Sleep(int milliseconds) {
  timespec pause{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

STRING GetTimeString() { return FormatTimeOfDay(); }

unsigned long GetCurrentThreadId() { return (unsigned long)syscall(SYS_gettid); }
unsigned long GetCurrentProcessId() { return (unsigned long)getpid(); }

int GetOSType() { return 5; }

// Only the user's documents folder has a meaning here: the home folder.
STRING GetSystemPath(int folderId) {
  const char* home = std::getenv("HOME");
  if (folderId != 14 || !home || !*home) return STRING("");
  STRING path(home);
  if (path.Buffer[path.StrLen - 1] != '/') path.Append("/");
  return path;
}

STRING GetModulePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  path[length > 0 ? length : 0] = 0;
  return STRING(path);
}

STRING GetUserName() {
  const char* user = std::getenv("USER");
  return STRING(user ? user : "");
}

STRING GetComputerName() {
  char name[256] = {0};
  return STRING(gethostname(name, sizeof(name) - 1) == 0 ? name : "<N/A>");
}

// The native build keeps the Windows form of paths: backslashes.
STRING GetCurrentDirectory() {
  char path[PATH_MAX] = {0};
  STRING text(getcwd(path, sizeof(path)) ? path : "");
  text.Replace("/", "\\", true);
  return text;
}

bool SetCurrentDirectory(const char* path) {
  STRING native(path);
  native.Replace("\\", "/", true);
  return path && chdir(native.Text()) == 0;
}

LOGHANDLE LogOpenFile(const char* name, bool keep, bool writeThrough) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (keep ? O_APPEND : O_TRUNC) | (writeThrough ? O_SYNC : 0);
  const int fd = open(name, flags, 0644);
  return fd < 0 ? NOLOGHANDLE : LOGHANDLE(fd);
}

LOGHANDLE LogOpenStdErr() { return LOGHANDLE(STDERR_FILENO); }
LOGHANDLE LogOpenConsole() { return LOGHANDLE(STDOUT_FILENO); }

void LogWrite(LOGHANDLE handle, const char* bytes, int count) {
  while (count > 0) {
    const ssize_t written = write(int(handle), bytes, size_t(count));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    count -= int(written);
  }
}

void LogClose(LOGHANDLE handle, bool isConsole) {
  if (!isConsole && handle > STDERR_FILENO) close(int(handle));
}

void DebugOutput(const char* text) { LogWrite(STDERR_FILENO, text, int(std::strlen(text))); }

void Beep(int, int) {}

// No message boxes here: the report is already in the log and assert.log.
bool AskContinueAfterAssert(const char*, const char*) { return true; }

}  // namespace OSYS

// ---- synchronisation

namespace {

// Recursive for its owner; a release by another thread is refused, as on Windows.
struct POSIXMUTEX {
  std::timed_mutex Mutex;
  std::atomic<std::thread::id> Owner{};
  int Depth = 0;
};

struct POSIXEVENT {
  std::mutex Mutex;
  std::condition_variable Signal;
  bool IsSet = false;
};

}  // namespace

CRITSECT::CRITSECT() : pCritSect(new std::recursive_mutex()) { ARVEXASSERT(pCritSect != nullptr, "this->pCritSect"); }
CRITSECT::~CRITSECT() { delete static_cast<std::recursive_mutex*>(pCritSect); }
void CRITSECT::Enter() { static_cast<std::recursive_mutex*>(pCritSect)->lock(); }
void CRITSECT::Leave() { static_cast<std::recursive_mutex*>(pCritSect)->unlock(); }

MUTEXSEM::MUTEXSEM(bool initiallyOwned, const char* name, bool quiet) : hmux(new POSIXMUTEX()), Quiet(quiet) {
  ARVEXASSERT(hmux != nullptr, "this->hmux");
  if (!Quiet) LogitAt(11, "MUTEXSEM::MUTEXSEM created %08x, name= %s\n", unsigned(uintptr_t(hmux)), name ? name : "<NULL>");
  if (initiallyOwned) Obtain(-1);
}

MUTEXSEM::~MUTEXSEM() {
  if (!Quiet) LogitAt(11, "MUTEXSEM::MUTEXSEM delete %08x\n", unsigned(uintptr_t(hmux)));
  delete static_cast<POSIXMUTEX*>(hmux);
}

bool MUTEXSEM::Obtain(int milliseconds) {
  auto* mutex = static_cast<POSIXMUTEX*>(hmux);
  const std::thread::id self = std::this_thread::get_id();
  bool ok = true;
  if (mutex->Owner.load() != self) {
    if (milliseconds < 0) mutex->Mutex.lock();
    else ok = mutex->Mutex.try_lock_for(std::chrono::milliseconds(milliseconds));
    if (ok) mutex->Owner.store(self);
  }
  if (ok) ++mutex->Depth;
  if (!Quiet) LogitAt(11, "MUTEXSEM::Obtain %08x rc= %d\n", unsigned(uintptr_t(hmux)), ok ? 0 : 258);
  return ok;
}

bool MUTEXSEM::Release() {
  auto* mutex = static_cast<POSIXMUTEX*>(hmux);
  const bool ok = mutex->Owner.load() == std::this_thread::get_id();
  if (ok && --mutex->Depth == 0) {
    mutex->Owner.store(std::thread::id());
    mutex->Mutex.unlock();
  }
  if (!Quiet) LogitAt(11, "MUTEXSEM::Release %08x rc= %d\n", unsigned(uintptr_t(hmux)), int(ok));
  if (!ok) {
    char info[32];
    FormatText(info, sizeof(info), "handle= %08x", unsigned(uintptr_t(hmux)));
    ARVEXASSERTINFO(false, "ok", info);
  }
  return ok;
}

EVENTSEM::EVENTSEM(bool initiallySet) : hev(new POSIXEVENT()) {
  ARVEXASSERT(hev != nullptr, "this->hev");
  static_cast<POSIXEVENT*>(hev)->IsSet = initiallySet;
  LogitAt(7, "EVENTSEM::EVENTSEM created %08x\n", unsigned(uintptr_t(hev)));
}

EVENTSEM::~EVENTSEM() {
  LogitAt(12, "EVENTSEM::~EVENTSEM deleted %08x, ok= %d\n", unsigned(uintptr_t(hev)), 1);
  delete static_cast<POSIXEVENT*>(hev);
}

bool EVENTSEM::Set() {
  auto* event = static_cast<POSIXEVENT*>(hev);
  LogitAt(12, "EVENTSEM::Set %08x\n", unsigned(uintptr_t(hev)));
  {
    std::lock_guard<std::mutex> guard(event->Mutex);
    event->IsSet = true;
  }
  event->Signal.notify_all();
  return true;
}

bool EVENTSEM::Reset() {
  auto* event = static_cast<POSIXEVENT*>(hev);
  LogitAt(12, "EVENTSEM::Reset %08x\n", unsigned(uintptr_t(hev)));
  std::lock_guard<std::mutex> guard(event->Mutex);
  event->IsSet = false;
  return true;
}

bool EVENTSEM::Wait(int milliseconds) {
  auto* event = static_cast<POSIXEVENT*>(hev);
  std::unique_lock<std::mutex> guard(event->Mutex);
  bool signalled = true;
  if (milliseconds < 0) event->Signal.wait(guard, [event] { return event->IsSet; });
  else signalled = event->Signal.wait_for(guard, std::chrono::milliseconds(milliseconds), [event] { return event->IsSet; });
  LogitAt(12, "EVENTSEM::Wait %08x rc=%d\n", unsigned(uintptr_t(hev)), signalled ? 0 : 258);
  return signalled;
}
