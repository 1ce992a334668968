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

// The module strings and dialogs come from: the language library once loaded.
HMODULE GetResourceModule();
void SetResourceModule(HMODULE module);

STRING GetDateString();
// A string of the resource module (module -1) or the given module; "<STR-ERR>" when missing.
STRING GetStringFromResource(int id, HMODULE module = reinterpret_cast<HMODULE>(-1));

bool StartProgram(const char* program, const char* arguments, const char* directory, const char* title, int flags,
                  PROCESSINFO* processInfo, int* exitCode);
int StartProgramExitCode(const char* program, const char* arguments, const char* directory, const char* title);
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

}  // namespace WINARVEX
