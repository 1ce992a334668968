// The Windows-only operating-system services: programs, threads, documents,
// the autostart entry, resource strings, thread priority and message boxes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/osys.h"

// StartProgram flags.
constexpr int STARTPROGRAM_WAIT = 0x01;
constexpr int STARTPROGRAM_HIDDEN = 0x02;
constexpr int STARTPROGRAM_MINIMIZED = 0x04;
constexpr int STARTPROGRAM_MAXIMIZED = 0x08;
constexpr int STARTPROGRAM_KEEPUIALIVE = 0x10;

namespace OSYS {

struct PROCESSINFO {
  HANDLE hProcess = nullptr;
  HANDLE hThread = nullptr;
  DWORD ProcessId = 0;
  DWORD ThreadId = 0;
};

// A path for the wide file calls, zero-terminated: the "\\?\" form of its
// full path, so that paths of MAX_PATH characters or more work too.
std::vector<wchar_t> LongPathForm(const char* path);

// The whole text of a call that fills a buffer of the size given and returns
// the length it wrote, or at least that size when the text did not fit: the
// buffer grows and the call is made again, so that no text is ever cut.
template <typename FILL>
STRING WholeText(FILL fill) {
  constexpr size_t LIMIT = size_t(1) << 26;
  size_t size = MAX_PATH + 1;
  for (;;) {
    char* buffer = new char[size]();
    const DWORD length = fill(buffer, DWORD(size));
    if (size_t(length) + 1 < size || size >= LIMIT) {
      buffer[size - 1] = '\0';
      STRING text(length > 0 ? buffer : "");
      delete[] buffer;
      return text;
    }
    delete[] buffer;
    size = size_t(length) + 2 > size * 2 ? size_t(length) + 2 : size * 2;
  }
}

// An environment variable's value, empty when it is not set.
STRING GetEnvironment(const char* name);

// The module strings and dialogs come from: the language library once loaded.
HMODULE GetResourceModule();
void SetResourceModule(HMODULE module);

STRING GetDateString();
// A string of the resource module (module -1) or the given module; "<STR-ERR>" when missing.
STRING GetStringFromResource(int id, HMODULE module = reinterpret_cast<HMODULE>(-1));

// With STARTPROGRAM_WAIT, waits at most waitLimitMs (negative: for ever); a
// program still running then is left to run, its exit code STILL_ACTIVE.
bool StartProgram(const char* program, const char* arguments, const char* directory, const char* title, int flags,
                  PROCESSINFO* processInfo, int* exitCode, int waitLimitMs = -1);
int StartProgramExitCode(const char* program, const char* arguments, const char* directory, const char* title,
                         int waitLimitMs = -1);
bool StartProgramSimple(const char* program, const char* arguments, const char* title, int wait);
// The command line StartProgram builds (program quoted when arguments follow).
STRING BuildCommandLine(const char* program, const char* arguments);

using THREADROUTINE = void (*)(void* argument);
HANDLE CreateThread(THREADROUTINE routine, void* argument);
bool WaitThread(HANDLE thread, int timeout);

bool OpenDocument(const char* file, HWND owner);
bool SetAutostart(const char* valueName, const char* command);

// Pending window messages are handled while a long wait keeps the interface alive.
void ProcessPendingMessages();

}  // namespace OSYS

// Raises the calling thread's priority for the lifetime of the object.
class RAISETHREADPRIORITY {
 public:
  explicit RAISETHREADPRIORITY(int priority, int restorePriority = -1);
  ~RAISETHREADPRIORITY();
  RAISETHREADPRIORITY(const RAISETHREADPRIORITY&) = delete;
  RAISETHREADPRIORITY& operator=(const RAISETHREADPRIORITY&) = delete;
  bool SetPriority(int priority);

 private:
  HANDLE hThread;
  int RestorePriority;
  bool RaiseOk;
};

namespace WINARVEX {

void InfoMsgBox(HWND owner, const char* title, const char* text);
void ErrorMsgBox(HWND owner, const char* title, const char* text);
bool YesNoMsgBox(HWND owner, const char* title, const char* text);

// The top-level window that holds the given one: parents are walked while the window is a child.
HWND OwnerOf(HWND window);

// The whole text of a window or of a dialog's control, whatever its length.
STRING WindowText(HWND window);
STRING DialogItemText(HWND dialog, int id);

}  // namespace WINARVEX
