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

// Recursive for its owner; a release by another thread is refused, as on
// Windows. Robust: when its owner ends while holding it, the next waiter gets
// it and learns so (EOWNERDEAD), as a Windows wait learns WAIT_ABANDONED.
struct POSIXMUTEX {
  pthread_mutex_t Mutex;
  bool Made = false;
  POSIXMUTEX() {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return;
    Made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
           pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
           pthread_mutex_init(&Mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
  }
  ~POSIXMUTEX() {
    if (Made) pthread_mutex_destroy(&Mutex);
  }
  POSIXMUTEX(const POSIXMUTEX&) = delete;
  POSIXMUTEX& operator=(const POSIXMUTEX&) = delete;
};

constexpr int WAIT_TIMEOUT_CODE = 258;    // the Windows codes the trace lines show
constexpr int WAIT_ABANDONED_CODE = 128;

// The absolute time milliseconds from now, for the timed wait.
timespec Deadline(int milliseconds) {
  timespec at;
  clock_gettime(CLOCK_REALTIME, &at);
  at.tv_sec += milliseconds / 1000;
  at.tv_nsec += long(milliseconds % 1000) * 1000000L;
  if (at.tv_nsec >= 1000000000L) {
    at.tv_sec += 1;
    at.tv_nsec -= 1000000000L;
  }
  return at;
}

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

MUTEXSEM::MUTEXSEM(bool initiallyOwned, const char* name, bool quiet) : hmux(nullptr), Quiet(quiet) {
  POSIXMUTEX* mutex = new POSIXMUTEX();
  if (mutex->Made) hmux = mutex;
  else delete mutex;
  ARVEXASSERT(hmux != nullptr, "this->hmux");
  if (!Quiet) LogitAt(11, "MUTEXSEM::MUTEXSEM created %08x, name= %s\n", unsigned(uintptr_t(hmux)), name ? name : "<NULL>");
  if (initiallyOwned && hmux) Obtain(-1);
}

MUTEXSEM::~MUTEXSEM() {
  if (!Quiet) LogitAt(11, "MUTEXSEM::MUTEXSEM delete %08x\n", unsigned(uintptr_t(hmux)));
  delete static_cast<POSIXMUTEX*>(hmux);
}

bool MUTEXSEM::Obtain(int milliseconds, bool* abandoned) {
  if (abandoned) *abandoned = false;
  if (!hmux) return false;
  pthread_mutex_t* mutex = &static_cast<POSIXMUTEX*>(hmux)->Mutex;
  int rc = 0;
  if (milliseconds < 0) {
    rc = pthread_mutex_lock(mutex);
  } else {
    const timespec deadline = Deadline(milliseconds);
    rc = pthread_mutex_timedlock(mutex, &deadline);
  }
  if (rc == EOWNERDEAD) {
    // Whatever the ended owner guarded may be half done; the lock itself is sound again.
    pthread_mutex_consistent(mutex);
    if (abandoned) *abandoned = true;
  }
  const int code = rc == 0 ? 0 : rc == EOWNERDEAD ? WAIT_ABANDONED_CODE : WAIT_TIMEOUT_CODE;
  if (!Quiet) LogitAt(11, "MUTEXSEM::Obtain %08x rc= %d\n", unsigned(uintptr_t(hmux)), code);
  if (rc != 0 && rc != EOWNERDEAD && rc != ETIMEDOUT) {
    char info[32];
    FormatText(info, sizeof(info), "handle= %08x", unsigned(uintptr_t(hmux)));
    ARVEXASSERTINFO(false, "rc!=WAIT_FAILED", info);
  }
  return rc == 0;
}

bool MUTEXSEM::Release() {
  const bool ok = hmux && pthread_mutex_unlock(&static_cast<POSIXMUTEX*>(hmux)->Mutex) == 0;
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
