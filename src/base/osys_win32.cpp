// The operating-system services on Windows: clocks, error texts, shell folders,
// the trace log's outputs, the assertion box and the synchronisation objects.
#include <windows.h>

#include <cstring>

#include "base/arvex.h"
#include "base/format.h"
#include "base/osys_win32.h"

namespace {

// Buffer size for system error texts; FormatMessageA is given one byte less, so the text always
// keeps its terminator.
constexpr int MESSAGE_LIMIT = 256;
constexpr int ASSERT_EXIT_CODE = 3;
const char SHELL_FOLDERS[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char CURRENT_VERSION[] = "Software\\Microsoft\\Windows\\CurrentVersion";

struct SHELLFOLDER {
  int Id;
  HKEY Root;
  const char* Key;
  const char* Value;
};

// The ids are not contiguous, and ids 6 and 14 read the same value. GetSystemPath scans the whole
// table, and because each id appears once, the order of the rows has no effect.
const SHELLFOLDER SHELL_FOLDER_TABLE[] = {
    {0, HKEY_CURRENT_USER, SHELL_FOLDERS, "Programs"},
    {1, HKEY_CURRENT_USER, SHELL_FOLDERS, "Startup"},
    {2, HKEY_LOCAL_MACHINE, CURRENT_VERSION, "ProgramFilesDir"},
    {5, HKEY_CURRENT_USER, SHELL_FOLDERS, "AppData"},
    {6, HKEY_CURRENT_USER, SHELL_FOLDERS, "Personal"},
    {7, HKEY_CURRENT_USER, SHELL_FOLDERS, "My Pictures"},
    {8, HKEY_CURRENT_USER, SHELL_FOLDERS, "Desktop"},
    {9, HKEY_CURRENT_USER, SHELL_FOLDERS, "SendTo"},
    {10, HKEY_LOCAL_MACHINE, SHELL_FOLDERS, "Common Programs"},
    {11, HKEY_LOCAL_MACHINE, SHELL_FOLDERS, "Common Startup"},
    {12, HKEY_LOCAL_MACHINE, SHELL_FOLDERS, "Common Documents"},
    {13, HKEY_LOCAL_MACHINE, SHELL_FOLDERS, "Common AppData"},
    {14, HKEY_CURRENT_USER, SHELL_FOLDERS, "Personal"},
};

// When ok is false, raises an assertion that shows the condition and the handle as eight hex
// digits; a handle wider than 32 bits shows only its low half.
void AssertHandle(bool ok, const char* condition, void* handle) {
  if (ok) return;
  char info[32];
  FormatText(info, sizeof(info), "handle= %08x", unsigned(uintptr_t(handle)));
  ARVEXASSERTINFO(false, condition, info);
}

}  // namespace

namespace OSYS {

int GetLastErrorCode() { return int(::GetLastError()); }
void SetLastErrorCode(int code) { ::SetLastError(DWORD(code)); }

STRING GetErrorText(int code) {
  // LASTERROR stands for the thread's current error code, which is read here before any other call
  // can change it.
  if (code == LASTERROR) code = int(::GetLastError());
  char text[MESSAGE_LIMIT] = {0};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(code), 0,
                                text, sizeof(text) - 1, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) text[--length] = 0;
  // The loop above cut the line ending that FormatMessageA appends, so "Access is denied.\r\n" of
  // length 19 becomes 17; a code with no system text gives length 0 and "<no error>".
  return STRING(length > 0 ? text : "<no error>");
}

// Either pointer may be null. The result is true when at least one of the two values was stored,
// so true alone does not show that both were.
bool GetHighResTimer(uint64_t* counter, uint64_t* frequency) {
  bool stored = false;
  LARGE_INTEGER value;
  if (counter && QueryPerformanceCounter(&value)) {
    *counter = uint64_t(value.QuadPart);
    stored = true;
  }
  if (frequency && QueryPerformanceFrequency(&value)) {
    *frequency = uint64_t(value.QuadPart);
    stored = true;
  }
  return stored;
}

void Sleep(int milliseconds) { ::Sleep(DWORD(milliseconds)); }

STRING GetTimeString() {
  char format[64] = {0};
  if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, format, sizeof(format))) strcpy(format, "HH:mm:ss");
  char text[64] = {0};
  // A null time means the current local time; if formatting fails, text stays empty and so does
  // the result.
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, format, text, sizeof(text));
  return STRING(text);
}

unsigned long GetCurrentThreadId() { return ::GetCurrentThreadId(); }
unsigned long GetCurrentProcessId() { return ::GetCurrentProcessId(); }

int GetOSType() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&version);
#pragma GCC diagnostic pop
  LogitAt(1, "OSYS::GetOSType %d.%d\n", int(version.dwMajorVersion), int(version.dwMinorVersion));
  return ClassifyWindowsVersion(version.dwPlatformId == VER_PLATFORM_WIN32_NT, int(version.dwMajorVersion),
                                int(version.dwMinorVersion));
}

STRING GetSystemPath(int folderId) {
  const SHELLFOLDER* folder = nullptr;
  // Linear search; an id that is not in the table raises the assertion and yields an empty string.
  for (const SHELLFOLDER& entry : SHELL_FOLDER_TABLE)
    if (entry.Id == folderId) folder = &entry;
  if (!folder) {
    ARVEXASSERT(false, "FALSE");
    return STRING("");
  }
  STRING value("");
  HKEY key = nullptr;
  // The 32-bit view, so that both builds see the same program-files folder;
  // the native view where a system has no 32-bit one (64-bit-only Wine).
  const REGSAM views[] = {KEY_WOW64_32KEY, 0};
  // rc carries the last open or query result out of the loop; only a read that succeeded stops it.
  LONG rc = ERROR_FILE_NOT_FOUND;
  for (REGSAM view : views) {
    rc = RegOpenKeyExA(folder->Root, folder->Key, 0, KEY_READ | view, &key);
    if (rc == ERROR_SUCCESS) {
      // The lambda stores the query result in rc, so a key that opens but lacks the value counts
      // as a failure and the next view is tried.
      value = WholeText([key, folder, &rc](char* buffer, DWORD size) {
        // One byte is held back for a terminator, since a registry string need not end in one.
        DWORD bytes = size - 1;
        rc = RegQueryValueExA(key, folder->Value, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes);
        // bytes now holds the size needed; one more than that is at least size, so WholeText grows
        // the buffer and runs the query again.
        if (rc == ERROR_MORE_DATA) return bytes + 1;
        buffer[rc == ERROR_SUCCESS ? bytes : 0] = 0;
        return rc == ERROR_SUCCESS ? DWORD(std::strlen(buffer)) : DWORD(0);
      });
      RegCloseKey(key);
    }
    if (rc == ERROR_SUCCESS) break;
  }
  if (rc != ERROR_SUCCESS) {
    char info[32];
    FormatText(info, sizeof(info), "GetSystemPath %d", folderId);
    // The folder id goes into the assertion text; the empty string tells the caller that no path
    // was found.
    Assert(false, "rc==ERROR_SUCCESS", __FILE__, __LINE__, info, true);
    return STRING("");
  }
  STRING path = WholeText([&value](char* buffer, DWORD size) { return ExpandEnvironmentStringsA(value.Text(), buffer, size); });
  // ExpandEnvironmentStringsA returns 0 on failure, and the raw registry value is kept then.
  if (path.IsEmpty()) path = value;
  // The result always ends in exactly one backslash, so "C:\Program Files (x86)" becomes
  // "C:\Program Files (x86)\"; an empty value becomes "\".
  if (path.Length() == 0 || path.Buffer[path.StrLen - 1] != '\\') path.Append("\\");
  return path;
}

STRING GetModulePath() {
  return WholeText([](char* buffer, DWORD size) { return GetModuleFileNameA(nullptr, buffer, size); });
}

STRING GetEnvironment(const char* name) {
  return WholeText([name](char* buffer, DWORD size) { return GetEnvironmentVariableA(name, buffer, size); });
}

STRING GetUserName() {
  char name[256] = {0};
  DWORD size = sizeof(name) - 1;
  // size counts the terminator; a name that does not fit in 255 characters fails and gives an
  // empty string.
  return STRING(::GetUserNameA(name, &size) ? name : "");
}

STRING GetComputerName() {
  char name[256] = {0};
  DWORD size = sizeof(name) - 1;
  return STRING(::GetComputerNameA(name, &size) ? name : "<N/A>");
}

STRING GetCurrentDirectory() {
  return WholeText([](char* buffer, DWORD size) { return ::GetCurrentDirectoryA(size, buffer); });
}

bool SetCurrentDirectory(const char* path) { return path && ::SetCurrentDirectoryA(path) != 0; }

LOGHANDLE LogOpenFile(const char* name, bool keep, bool writeThrough) {
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (writeThrough ? FILE_FLAG_WRITE_THROUGH : 0);
  // FILE_SHARE_READ lets others read the log while it is open. With keep, the file is opened or
  // created without truncating; otherwise an existing file is emptied.
  HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, keep ? OPEN_ALWAYS : CREATE_ALWAYS, flags,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return NOLOGHANDLE;
  if (keep) SetFilePointer(file, 0, nullptr, FILE_END);
  return LOGHANDLE(file);
}

LOGHANDLE LogOpenStdErr() {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  // GetStdHandle gives null when the process has no standard error and INVALID_HANDLE_VALUE on
  // failure; both become NOLOGHANDLE.
  return handle && handle != INVALID_HANDLE_VALUE ? LOGHANDLE(handle) : NOLOGHANDLE;
}

LOGHANDLE LogOpenConsole() {
  // AllocConsole fails when the process already has a console, and no handle is returned then.
  if (!AllocConsole()) return NOLOGHANDLE;
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle && handle != INVALID_HANDLE_VALUE) return LOGHANDLE(handle);
  FreeConsole();
  return NOLOGHANDLE;
}

void LogWrite(LOGHANDLE handle, const char* bytes, int count) {
  DWORD written = 0;
  WriteFile(HANDLE(handle), bytes, DWORD(count), &written, nullptr);
}

void LogClose(LOGHANDLE handle, bool isConsole) {
  if (isConsole) {
    // A console log is ended by freeing the console; its output handle is not closed separately.
    FreeConsole();
    return;
  }
  // The standard error handle, which LogOpenStdErr hands out, stays open; any other handle, such
  // as one from LogOpenFile, is closed.
  if (HANDLE(handle) != GetStdHandle(STD_ERROR_HANDLE)) CloseHandle(HANDLE(handle));
}

void DebugOutput(const char* text) { OutputDebugStringA(text); }

void Beep(int frequency, int milliseconds) { ::Beep(DWORD(frequency), DWORD(milliseconds)); }

bool AskContinueAfterAssert(const char* question, const char* caption) {
  // MB_SETFOREGROUND brings the box to the front. Yes returns true; any other answer ends the
  // process.
  const int answer = MessageBoxA(nullptr, question, caption, MB_YESNO | MB_ICONERROR | MB_SETFOREGROUND);
  if (answer == IDYES) return true;
  TerminateProcess(GetCurrentProcess(), ASSERT_EXIT_CODE);  // at once, without cleanup
  return false;
}

}  // namespace OSYS

// ---- synchronisation

CRITSECT::CRITSECT() : pCritSect(new CRITICAL_SECTION) {
  ARVEXASSERT(pCritSect != nullptr, "this->pCritSect");
  // The critical section lives on the heap behind an untyped pointer. It must be initialised
  // before the first Enter, and the destructor deletes it before freeing its memory, when no
  // thread may hold it.
  InitializeCriticalSection(static_cast<CRITICAL_SECTION*>(pCritSect));
}

CRITSECT::~CRITSECT() {
  DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(pCritSect));
  delete static_cast<CRITICAL_SECTION*>(pCritSect);
}

// A thread may enter again while it holds the section; each Enter needs its own Leave on the same
// thread.
void CRITSECT::Enter() { EnterCriticalSection(static_cast<CRITICAL_SECTION*>(pCritSect)); }
void CRITSECT::Leave() { LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(pCritSect)); }

// With a name, an existing mutex of that name is opened, and the system then ignores
// initiallyOwned. Quiet leaves out the trace lines of every method.
MUTEXSEM::MUTEXSEM(bool initiallyOwned, const char* name, bool quiet)
    : hmux(CreateMutexA(nullptr, initiallyOwned, name)), Quiet(quiet) {
  ARVEXASSERT(hmux != nullptr, "this->hmux");
  if (!Quiet) LogitAt(11, "MUTEXSEM::MUTEXSEM created %08x, name= %s\n", unsigned(uintptr_t(hmux)), name ? name : "<NULL>");
}

MUTEXSEM::~MUTEXSEM() {
  if (!Quiet) LogitAt(11, "MUTEXSEM::MUTEXSEM delete %08x\n", unsigned(uintptr_t(hmux)));
  if (hmux) AssertHandle(CloseHandle(hmux) != 0, "ok", hmux);
}

bool MUTEXSEM::Obtain(int milliseconds, bool* abandoned) {
  // Negative milliseconds wait without limit; 0 only polls.
  const DWORD rc = WaitForSingleObject(hmux, milliseconds < 0 ? INFINITE : DWORD(milliseconds));
  if (!Quiet) LogitAt(11, "MUTEXSEM::Obtain %08x rc= %d\n", unsigned(uintptr_t(hmux)), int(rc));
  AssertHandle(rc != WAIT_FAILED, "rc!=WAIT_FAILED", hmux);
  // On WAIT_ABANDONED the system gives ownership to this thread, although the result is false;
  // only *abandoned tells this apart from a timeout.
  if (abandoned) *abandoned = rc == WAIT_ABANDONED;
  return rc == WAIT_OBJECT_0;
}

bool MUTEXSEM::Release() {
  // ReleaseMutex fails unless the calling thread owns the mutex, and a null handle fails without
  // any call; either case raises the assertion.
  const BOOL ok = hmux && ReleaseMutex(hmux);
  if (!Quiet) LogitAt(11, "MUTEXSEM::Release %08x rc= %d\n", unsigned(uintptr_t(hmux)), int(ok));
  AssertHandle(ok != 0, "ok", hmux);
  return ok != 0;
}

// A manual-reset event: Set releases every waiter, and the event stays set until Reset.
EVENTSEM::EVENTSEM(bool initiallySet) : hev(CreateEventA(nullptr, TRUE, initiallySet, nullptr)) {
  ARVEXASSERT(hev != nullptr, "this->hev");
  LogitAt(7, "EVENTSEM::EVENTSEM created %08x\n", unsigned(uintptr_t(hev)));
}

EVENTSEM::~EVENTSEM() {
  const BOOL ok = hev && CloseHandle(hev);
  LogitAt(12, "EVENTSEM::~EVENTSEM deleted %08x, ok= %d\n", unsigned(uintptr_t(hev)), int(ok));
  if (hev) AssertHandle(ok != 0, "ok", hev);
}

bool EVENTSEM::Set() {
  LogitAt(12, "EVENTSEM::Set %08x\n", unsigned(uintptr_t(hev)));
  const BOOL ok = hev && SetEvent(hev);
  AssertHandle(ok != 0, "ok", hev);
  return ok != 0;
}

bool EVENTSEM::Reset() {
  LogitAt(12, "EVENTSEM::Reset %08x\n", unsigned(uintptr_t(hev)));
  const BOOL ok = hev && ResetEvent(hev);
  AssertHandle(ok != 0, "ok", hev);
  return ok != 0;
}

bool EVENTSEM::Wait(int milliseconds) {
  // As in MUTEXSEM::Obtain, a negative time waits for ever; the result is true only when the event
  // was set within the time.
  const DWORD rc = WaitForSingleObject(hev, milliseconds < 0 ? INFINITE : DWORD(milliseconds));
  LogitAt(12, "EVENTSEM::Wait %08x rc=%d\n", unsigned(uintptr_t(hev)), int(rc));
  AssertHandle(rc != WAIT_FAILED, "rc!=WAIT_FAILED", hev);
  return rc == WAIT_OBJECT_0;
}
