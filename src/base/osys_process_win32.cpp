// Programs, threads, documents, the autostart entry, resource strings and
// thread priority on Windows.
#include <windows.h>

#include <process.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "base/arvex.h"
#include "base/journal.h"
#include "base/osys_win32.h"
#include "base/registry.h"

namespace {

constexpr int COMMANDLINE_LIMIT = 1023;
constexpr int TITLE_LIMIT = 255;
constexpr int THREAD_STACK = 32768;
constexpr DWORD UI_SLICE_MS = 10;
const char RUN_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

HMODULE ResourceModule = nullptr;

struct THREADSTART {
  OSYS::THREADROUTINE Routine;
  void* Argument;
};

unsigned __stdcall ThreadTrampoline(void* parameter) {
  THREADSTART start = *static_cast<THREADSTART*>(parameter);
  delete static_cast<THREADSTART*>(parameter);
  start.Routine(start.Argument);
  return 0;
}

WORD ShowState(const char*& program, int flags) {
  WORD show = SW_SHOWNORMAL;
  if (flags & STARTPROGRAM_HIDDEN) show = SW_HIDE;
  else if (flags & STARTPROGRAM_MINIMIZED) show = SW_SHOWMINIMIZED;
  else if (flags & STARTPROGRAM_MAXIMIZED) show = SW_SHOWMAXIMIZED;
  if (program && program[0] == '*') {
    ++program;
    show = SW_SHOWMINIMIZED;
  }
  return show;
}

}  // namespace

namespace OSYS {

HMODULE GetResourceModule() { return ResourceModule ? ResourceModule : GetModuleHandleA(nullptr); }
void SetResourceModule(HMODULE module) { ResourceModule = module; }

STRING GetDateString() {
  char text[64] = {0};
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, text, sizeof(text) - 1);
  return STRING(text);
}

STRING GetStringFromResource(int id, HMODULE module) {
  if (module == reinterpret_cast<HMODULE>(-1)) module = GetResourceModule();
  STRING result = WholeText([module, id](char* buffer, DWORD size) {
    return DWORD(LoadStringA(module, UINT(id), buffer, int(size)));
  });
  if (result.IsEmpty()) result = "<STR-ERR>";
  LogitAt(12, "OSYS::GetStringFromResource %d returns %s\n", id, result.Text());
  return result;
}

STRING BuildCommandLine(const char* program, const char* arguments) {
  STRING line;
  if (arguments && *arguments) line.Format(program[0] == '"' ? "%s %s" : "\"%s\" %s", program, arguments);
  else line = program;
  return line;
}

void ProcessPendingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

bool StartProgram(const char* program, const char* arguments, const char* directory, const char* title, int flags,
                  PROCESSINFO* processInfo, int* exitCode, int waitLimitMs) {
  const WORD show = ShowState(program, flags);
  program = program ? program : "";
  Logit("StartProgram %s %s (sync= %d)\n", program, arguments ? arguments : "", flags & STARTPROGRAM_WAIT);
  STRING commandLine = BuildCommandLine(program, arguments);
  STRING folder(directory && *directory ? directory : nullptr);
  STRING caption(title && *title ? title : nullptr);
  if (commandLine.Length() > COMMANDLINE_LIMIT) commandLine.Truncate(COMMANDLINE_LIMIT);
  if (folder.Length() > COMMANDLINE_LIMIT) folder.Truncate(COMMANDLINE_LIMIT);
  if (caption.Length() > TITLE_LIMIT) caption.Truncate(TITLE_LIMIT);

  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.lpTitle = caption.NotNull() ? caption.Buffer : nullptr;
  if (show != SW_SHOWNORMAL) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show;
  }
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(nullptr, commandLine.Buffer, nullptr, nullptr, FALSE, 0, nullptr,
                                      folder.NotNull() ? folder.Buffer : nullptr, &startup, &process);
  Logit("StartProgram rc= %d\n", int(started));
  if (started && (flags & STARTPROGRAM_WAIT)) {
    const ULONGLONG deadline = waitLimitMs < 0 ? ~0ULL : GetTickCount64() + ULONGLONG(waitLimitMs);
    const auto slice = [deadline](DWORD most) {
      const ULONGLONG now = GetTickCount64();
      return now >= deadline ? DWORD(0) : DWORD(std::min<ULONGLONG>(deadline - now, most));
    };
    DWORD waited = WAIT_TIMEOUT;
    if (flags & STARTPROGRAM_KEEPUIALIVE) {
      while ((waited = WaitForSingleObject(process.hProcess, slice(UI_SLICE_MS))) == WAIT_TIMEOUT &&
             GetTickCount64() < deadline)
        ProcessPendingMessages();
    } else {
      waited = WaitForSingleObject(process.hProcess, waitLimitMs < 0 ? INFINITE : DWORD(waitLimitMs));
    }
    // Left running: the caller decides, and the exit code reads STILL_ACTIVE.
    if (waited == WAIT_TIMEOUT)
      Logit("StartProgram %s still runs after %d ms: not waited for any longer\n", program, waitLimitMs);
    if (exitCode) {
      DWORD code = 0;
      *exitCode = GetExitCodeProcess(process.hProcess, &code) ? int(code) : -1;
    }
  }
  if (processInfo) {
    processInfo->hProcess = started ? process.hProcess : nullptr;
    processInfo->hThread = started ? process.hThread : nullptr;
    processInfo->ProcessId = started ? process.dwProcessId : 0;
    processInfo->ThreadId = started ? process.dwThreadId : 0;
  } else if (started) {
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  Logit("StartProgram done ok= %d\n", int(started));
  return started != 0;
}

int StartProgramExitCode(const char* program, const char* arguments, const char* directory, const char* title,
                         int waitLimitMs) {
  int exitCode = -1;
  if (!StartProgram(program, arguments, directory, title, STARTPROGRAM_WAIT, nullptr, &exitCode, waitLimitMs))
    exitCode = 1;
  Logit("StartProgramExitCode returns %d\n", exitCode);
  return exitCode;
}

bool StartProgramSimple(const char* program, const char* arguments, const char* title, int wait) {
  return StartProgram(program, arguments, nullptr, title, wait ? STARTPROGRAM_WAIT : 0, nullptr, nullptr);
}

HANDLE CreateThread(THREADROUTINE routine, void* argument) {
  unsigned threadId = 0;
  auto* start = new THREADSTART{routine, argument};
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, THREAD_STACK, ThreadTrampoline, start, 0, &threadId));
  if (!thread) delete start;
  Logit("OSYS::CreateThread returned hthread= %08x, tid= %04x\n", unsigned(uintptr_t(thread)), threadId);
  return thread;
}

bool WaitThread(HANDLE thread, int timeout) {
  if (timeout != 0) Logit("OSYS::WaitThread hthread=%08x, timeout= %d\n", unsigned(uintptr_t(thread)), timeout);
  if (!ARVEXASSERT(thread != nullptr, "hthread!=NULL") || !thread) return false;
  if (WaitForSingleObject(thread, timeout < 0 ? INFINITE : DWORD(timeout)) == WAIT_OBJECT_0) {
    CloseHandle(thread);
    return true;
  }
  if (timeout != 0)
    Logit("OSYS::WaitThread hthread=%08x timeout= %d failed %s\n", unsigned(uintptr_t(thread)), timeout,
          GetErrorText(LASTERROR).Text());
  return false;
}

bool OpenDocument(const char* file, HWND owner) {
  const STRING folder = GetCurrentDirectory();
  const INT_PTR rc =
      reinterpret_cast<INT_PTR>(ShellExecuteA(owner, "open", file, nullptr, folder.Text(), SW_SHOW));
  return rc > 32;
}

bool SetAutostart(const char* valueName, const char* command) {
  HKEY key = nullptr;
  JOURNAL::KeyCreating(reinterpret_cast<uintptr_t>(HKEY_CURRENT_USER), 0, RUN_KEY);
  JOURNAL::ValueWriting(reinterpret_cast<uintptr_t>(HKEY_CURRENT_USER), 0, RUN_KEY, valueName);
  if (RegCreateKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  LONG rc;
  if (command) {
    const STRING self = GetModulePath();
    STRING stored(command);
    if (stored == "<ownfile>" || stored == "<self>" || stored == self) stored.Format("\"%s\"", self.Text());
    rc = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(stored.Text()),
                        DWORD(stored.Length() + 1));
  } else {
    rc = RegDeleteValueA(key, valueName);
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

}  // namespace OSYS

RAISETHREADPRIORITY::RAISETHREADPRIORITY(int priority, int restorePriority)
    : hThread(GetCurrentThread()), RestorePriority(restorePriority), RaiseOk(false) {
  LogitAt(1, "RAISETHREADPRIORITY::RAISETHREADPRIORITY prio= %d\n", priority);
  if (RestorePriority == -1) RestorePriority = GetThreadPriority(hThread);
  RaiseOk = SetThreadPriority(hThread, priority) != 0;
  LogitAt(1, "RAISETHREADPRIORITY::RAISETHREADPRIORITY done, ok= %d, origclass= %d\n", int(RaiseOk), RestorePriority);
}

RAISETHREADPRIORITY::~RAISETHREADPRIORITY() {
  LogitAt(1, "RAISETHREADPRIORITY::~RAISETHREADPRIORITY (RaiseOk=%d)\n", int(RaiseOk));
  const BOOL rc = RaiseOk ? SetThreadPriority(hThread, RestorePriority) : FALSE;
  LogitAt(1, "RAISETHREADPRIORITY::~RAISETHREADPRIORITY done (rc= %d)\n", int(rc));
}

bool RAISETHREADPRIORITY::SetPriority(int priority) {
  LogitAt(1, "RAISETHREADPRIORITY::SetPriority called, prio= %d\n", priority);
  return SetThreadPriority(hThread, priority) != 0;
}
