// Operating-system services: clocks, error texts, date and time texts, threads'
// identities and the synchronisation objects. Windows in osys_win32, the
// portable subset for the native build in osys_posix.
#pragma once

#include <cstdint>

#include "base/strings.h"

// <windows.h> defines these names as macros for their ANSI and wide forms;
// include it before this header so the names below stay what they say.
#ifdef _WIN32
#undef GetUserName
#undef GetComputerName
#undef GetCurrentDirectory
#undef SetCurrentDirectory
#endif

namespace OSYS {

// Error code that stands for the calling thread's last error.
constexpr int LASTERROR = -4711;

int GetLastErrorCode();
void SetLastErrorCode(int code);
STRING GetErrorText(int code);

// Performance counter and/or its frequency, whichever pointer is given.
bool GetHighResTimer(uint64_t* counter, uint64_t* frequency);
// Milliseconds since a process-wide base; reset moves the base to now.
uint64_t GetMilliseconds(bool reset = false);
void Sleep(int milliseconds);

// Seconds since 1970-01-01 UTC.
int64_t TimeNow();
STRING FormatTimeOfDay();
STRING FormatDate();
STRING FormatDateTime(int64_t time);
// The local time of day in the user's time format.
STRING GetTimeString();

unsigned long GetCurrentThreadId();
unsigned long GetCurrentProcessId();

// Windows version class: 0 Win9x, 1 NT < 5, 2 = 5.0, 3 = 5.1, 4 = 5.2+, 5 = 6 and later.
int GetOSType();
int ClassifyWindowsVersion(bool ntFamily, int major, int minor);
// A user or common shell folder with a trailing separator, or empty.
STRING GetSystemPath(int folderId);
// Full path of the running executable.
STRING GetModulePath();
// The logged-on user's name (empty on failure) and the computer's ("<N/A>" on failure).
STRING GetUserName();
STRING GetComputerName();
STRING GetCurrentDirectory();
bool SetCurrentDirectory(const char* path);

// Opaque output handle of the trace log.
using LOGHANDLE = intptr_t;
constexpr LOGHANDLE NOLOGHANDLE = -1;
LOGHANDLE LogOpenFile(const char* name, bool keep, bool writeThrough);
LOGHANDLE LogOpenStdErr();
LOGHANDLE LogOpenConsole();  // creates a console where the platform has them
void LogWrite(LOGHANDLE handle, const char* bytes, int count);
void LogClose(LOGHANDLE handle, bool isConsole);
void DebugOutput(const char* text);
void Beep(int frequency, int milliseconds);

// The assertion question; true when the user chose to continue. "No" ends the process.
bool AskContinueAfterAssert(const char* question, const char* caption);

}  // namespace OSYS

// A recursive lock for short sections (the string buffer pool).
class CRITSECT {
 public:
  CRITSECT();
  ~CRITSECT();
  CRITSECT(const CRITSECT&) = delete;
  CRITSECT& operator=(const CRITSECT&) = delete;
  void Enter();
  void Leave();

 private:
  void* pCritSect;
};

// A recursive mutex; waits in milliseconds, -1 without limit.
class MUTEXSEM {
 public:
  explicit MUTEXSEM(bool initiallyOwned = false, const char* name = nullptr, bool quiet = false);
  ~MUTEXSEM();
  MUTEXSEM(const MUTEXSEM&) = delete;
  MUTEXSEM& operator=(const MUTEXSEM&) = delete;
  // True when obtained normally. A lock whose owner ended while holding it
  // is obtained too but gives false; abandoned, when given, tells that case
  // apart: the caller then owns the lock and must release it.
  bool Obtain(int milliseconds = -1, bool* abandoned = nullptr);
  bool Release();
  bool IsValid() const { return hmux != nullptr; }

 private:
  void* hmux;
  bool Quiet;  // the log's own line lock writes no trace lines
};

// A manual-reset event.
class EVENTSEM {
 public:
  explicit EVENTSEM(bool initiallySet = false);
  ~EVENTSEM();
  EVENTSEM(const EVENTSEM&) = delete;
  EVENTSEM& operator=(const EVENTSEM&) = delete;
  bool Set();
  bool Reset();
  bool Wait(int milliseconds = -1);

 private:
  void* hev;
};
