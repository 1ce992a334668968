// SETUPHOOK.DLL, the sample hook library. A product copies this file, keeps
// the parts it needs and puts its own work where the sample only logs.
//
// What the sample does:
//   - it appends every call with its arguments to a log file: the file named
//     by the environment variable SAMPLEHOOK_LOG (a full path), else
//     hookcalls.txt in the current folder;
//   - it performs the maintenance commands ADMIN=ADD... and ADMIN=REMOVE...
//     (a real product would install or remove its printer driver there);
//   - with SAMPLEHOOK_PAGE=1 it adds a wizard page of its own before the
//     advertisement page.
//
// The events and their arguments are described in include/setuphook.h.
// Compiled with -DSAMPLEHOOK_OLD_STYLE_ONLY the library exports SetupHook
// only: the setup then makes no new-style call at all.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "setuphook.h"

namespace {

// Events 7, 8, 11 and 12 and the old-style event 8 come from the setup's
// worker thread: the log lines must not interleave.
CRITICAL_SECTION LogLock;

// Opened and closed for every line: each line is on disk even when the
// setup ends abruptly, and no handle stays open in a folder being removed.
void Log(const char* format, ...) {
  char path[MAX_PATH] = {0};
  const DWORD length = GetEnvironmentVariableA("SAMPLEHOOK_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) std::strcpy(path, "hookcalls.txt");
  EnterCriticalSection(&LogLock);
  if (FILE* log = std::fopen(path, "ab")) {
    va_list args;
    va_start(args, format);
    std::vfprintf(log, format, args);
    va_end(args);
    std::fclose(log);
  }
  LeaveCriticalSection(&LogLock);
}

bool BeginsWith(const char* text, const char* prefix) {
  return text && _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

#ifndef SAMPLEHOOK_OLD_STYLE_ONLY

constexpr int FRAME_HEADING = SETUPHOOK_FRAME_HEADING;
constexpr int FRAME_SUBHEADING = SETUPHOOK_FRAME_SUBHEADING;
constexpr INT_PTR PAGE_NEXT = SETUPHOOK_PAGE_NEXT;

// The id of the sample's own step; any id the setup does not use itself.
constexpr LONG SAMPLEHOOK_STEP = 20;

bool PageWanted() {
  char value[8] = {0};
  const DWORD length = GetEnvironmentVariableA("SAMPLEHOOK_PAGE", value, sizeof(value));
  return length > 0 && length < sizeof(value) && std::strcmp(value, "1") == 0;
}

template <typename PROC>
PROC SetupExport(const char* name) {
  // setup.exe is the process's main module; the hook is loaded into it.
  return reinterpret_cast<PROC>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name)));
}

// The check box's state, kept while the wizard runs so that the page shows
// it again when the user comes back with Back.
bool Remembered = false;

INT_PTR WINAPI SamplePage(void* wizard, void* page) {
  const auto runPage = SetupExport<SETUPRUNPAGEPROC>("SetupRunPage");
  const auto pageWindow = SetupExport<SETUPPAGEWINDOWPROC>("SetupPageWindow");
  const auto frameWindow = SetupExport<SETUPFRAMEWINDOWPROC>("SetupFrameWindow");
  if (!runPage || !pageWindow || !frameWindow) {
    // An older setup.exe: pass the page over instead of stopping the wizard.
    Log("page setup.exe does not export SetupRunPage, SetupPageWindow and SetupFrameWindow: passed over\n");
    return PAGE_NEXT;
  }
  const HWND frame = frameWindow(wizard);
  const HWND window = pageWindow(page);

  // The frame shows the step's title strings; a hook's page brings its own.
  SetDlgItemTextA(frame, FRAME_HEADING, "Sample hook page");
  SetDlgItemTextA(frame, FRAME_SUBHEADING, "A page the product's hook library added.");
  SetDlgItemTextA(window, SETUPHOOK_PAGE_TEXT,
                  "This page comes from SETUPHOOK.DLL beside setup.exe. A product's hook library can ask "
                  "here for a choice of its own; the sample writes the state of the box below to its log.");
  // The check box is hidden in the template: a page without one stays clean.
  const HWND check = GetDlgItem(window, SETUPHOOK_PAGE_CHECK);
  SetWindowTextA(check, "&Remember this choice");
  CheckDlgButton(window, SETUPHOOK_PAGE_CHECK, Remembered ? BST_CHECKED : BST_UNCHECKED);
  ShowWindow(check, SW_SHOW);
  const INT_PTR result = runPage(wizard);
  // The page still exists here: the setup destroys it after the routine returns.
  Remembered = IsDlgButtonChecked(window, SETUPHOOK_PAGE_CHECK) == BST_CHECKED;
  Log("page %ld %d\n", long(result), Remembered ? 1 : 0);
  return result;
}

// Inserts the sample's step before the advertisement step: the records from
// STEPADV up to the first empty one move a place towards the end.
void InsertPage(SETUPSTEP* table) {
  int advert = -1, empty = -1;
  for (int i = 0; table[i].idstep != STEPCLOSING; ++i) {
    if (table[i].idstep == 0) {
      empty = i;
      break;
    }
    if (table[i].idstep == STEPADV && advert < 0) advert = i;
  }
  if (advert < 0) {
    Log("steptable has no STEPADV: no page inserted\n");
    return;
  }
  if (empty < 0) {
    Log("steptable has no empty record: no page inserted\n");
    return;
  }
  std::memmove(&table[advert + 1], &table[advert], sizeof(SETUPSTEP) * size_t(empty - advert));
  // The page routine replaces the heading and subheading: the title ids
  // need only name strings every language library holds.
  table[advert] = SETUPSTEP{SAMPLEHOOK_STEP, 2914, 2915, SETUPHOOK_PAGE_TEMPLATE, nullptr, SamplePage, 0};
  Log("steptable step %ld inserted at %d\n", long(SAMPLEHOOK_STEP), advert);
}

#endif  // SAMPLEHOOK_OLD_STYLE_ONLY

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(module);
    InitializeCriticalSection(&LogLock);
  } else if (reason == DLL_PROCESS_DETACH && !reserved) {
    // Only when unloaded by FreeLibrary: at process exit the other threads
    // were ended wherever they were, perhaps inside the lock.
    DeleteCriticalSection(&LogLock);
  }
  return TRUE;
}

// Old-style events. The result counts only for SETUPHOOK_ADMIN: nonzero
// tells the setup that the hook performed the command.
extern "C" __declspec(dllexport) LONG WINAPI SetupHook(LONG code, const char* text) {
  Log("%ld %s\n", long(code), text ? text : "<null>");
  if (code == SETUPHOOK_ADMIN) return BeginsWith(text, "ADD") || BeginsWith(text, "REMOVE") ? 1 : 0;
  return 1;
}

#ifndef SAMPLEHOOK_OLD_STYLE_ONLY

// New-style events, logged as "new CODE A B C D E": windows and d as 0 or 1
// (whether one came), e as a number, or as 0 or 1 where it is a pointer.
extern "C" __declspec(dllexport) LONG WINAPI NewSetupHook(LONG code, INT_PTR a, HWND b, LPARAM c, LPVOID d,
                                                          LPARAM e) {
  const bool pointer = code == SETUPEVENT_STEPTABLE || code == SETUPEVENT_CONFIGURATION ||
                       code == SETUPEVENT_UNINSTALL_START || code == SETUPEVENT_PROGRAM_GROUP ||
                       code == SETUPEVENT_SHORTCUTS_DONE;
  const long last = pointer ? long(e != 0) : long(e);
  // The program group arrives as the setup's string object, whose first
  // member is its text.
  const char* group = code == SETUPEVENT_PROGRAM_GROUP && e ? *reinterpret_cast<const char* const*>(e) : nullptr;
  if (group)
    Log("group %s\nnew %ld %ld %d %d %d %ld\n", group, long(code), long(a), b != nullptr, c != 0, d != nullptr, last);
  else
    Log("new %ld %ld %d %d %d %ld\n", long(code), long(a), b != nullptr, c != 0, d != nullptr, last);

  if (code == SETUPEVENT_STEPTABLE && e && PageWanted()) InsertPage(reinterpret_cast<SETUPSTEP*>(e));
  return 1;
}

#endif  // SAMPLEHOOK_OLD_STYLE_ONLY
