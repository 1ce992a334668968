// The application frame on Windows: process set-up around AppMain, and the
// language library beside the executable.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>

#include "base/appinfo.h"
#include "base/arvex.h"
#include "base/arvexapp.h"
#include "base/filename.h"
#include "base/osys_win32.h"

namespace {

constexpr int EXIT_NO_LANGUAGE = 99;
constexpr int ENGLISH = 9;
constexpr DWORD ALL_COMMON_CONTROLS = 0x7FF;
constexpr ULONG LOW_FRAGMENTATION_HEAP = 2;

HMODULE LanguageLibrary = nullptr;

// Libraries load from System32 only: not from the current folder or PATH,
// and not from the program's own folder, where a download folder holds
// whatever was saved beside setup.exe. Our own libraries go by full path.
void RestrictLibrarySearch() {
  using SETDEFAULTDLLDIRECTORIES = BOOL(WINAPI*)(DWORD);
  auto set = reinterpret_cast<SETDEFAULTDLLDIRECTORIES>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryA("");
}

void TuneHeap() {
  ULONG mode = LOW_FRAGMENTATION_HEAP;
  HeapSetInformation(GetProcessHeap(), HeapCompatibilityInformation, &mode, sizeof(mode));
}

void RegisterCommonControls() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ALL_COMMON_CONTROLS};
  InitCommonControlsEx(&controls);
}

}  // namespace

namespace ARVEXAPP {

int Run(void* instance, const char* commandLine, APPMAIN appMain) {
  RestrictLibrarySearch();
  const STRING processLine(GetCommandLineA());
  TuneHeap();
  RegisterCommonControls();
  OSYS::SetResourceModule(static_cast<HMODULE>(instance));
  _putenv("TZ=");
  OSYS::GetMilliseconds(true);

  static STRING split[MAX_ARGUMENTS + 1];
  const int count = SplitCommandLine(processLine.Text(), OSYS::GetModulePath().Text(), split, MAX_ARGUMENTS);
  Logit("ARVEXAPP instance=%08x parm=%s, gMainThreadId= %08x\n", unsigned(uintptr_t(instance)),
        commandLine ? commandLine : "", unsigned(GetCurrentThreadId()));
  ProcessArguments(count, split, PRIMARYLANGID(LANGIDFROMLCID(GetThreadLocale())) & 0x3FF);

  Assert(appMain != nullptr, "AppMain", "arvex_win32", 98, nullptr);
  int result = 0;
  if (appMain) {
    char* argv[MAX_ARGUMENTS + 1] = {};
    const int argc = GetArgCount();
    for (int i = 0; i < argc; ++i) argv[i] = GetArg(i).Buffer;
    result = appMain(argc, argv, _environ);
  }

  Logit("ARVEXAPP AppMain returned %d\n", result);
  LogitOption("/LOGITCLOSE");
  StringPoolShutdown();
  if (LanguageLibrary) FreeLibrary(LanguageLibrary);
  LanguageLibrary = nullptr;
  OSYS::SetResourceModule(static_cast<HMODULE>(instance));
  return result;
}

void LoadLanguageLibrary(const char* executablePath, const char* appName, const char* version,
                         const char* replacementName) {
  STRING name(replacementName ? replacementName : appName);
  if (name.Length() > 0 && name.Buffer[0] >= 'a' && name.Buffer[0] <= 'z') name.Buffer[0] = char(name.Buffer[0] - 32);
  APPINFO::SetName(name.Text());
  APPINFO::SetVersion(version);

  const FILENAME executable(executablePath);
  const STRING base = ApplyAppRoot(executable.GetDirectory()) || "\\" || appName;
  for (;;) {
    const STRING library = base || LanguageFileSuffix(APPINFO::GetLanguageId());
    // Resource-only: loaded as data, so no code of it ever runs.
    HMODULE module = LoadLibraryExA(library.Text(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module) {
      LanguageLibrary = module;
      OSYS::SetResourceModule(module);
      return;
    }
    if (APPINFO::GetLanguageId() != ENGLISH && STRING(LanguageFileSuffix(APPINFO::GetLanguageId())) != "english.dll") {
      APPINFO::SetLanguageId(ENGLISH);
      continue;
    }
    STRING text;
    text.Format("DLL not found:\r%s", library.Text());
    Logit("ARVEXAPP::LoadLanguageLibrary %s, exit code %d\n", text.Text(), EXIT_NO_LANGUAGE);
    if (!APPINFO::IsUnattended()) MessageBoxA(nullptr, text.Text(), "Arvex Application", MB_OK | MB_ICONERROR);
    LogitOption("/LOGITCLOSE");
    ExitProcess(EXIT_NO_LANGUAGE);
  }
}

}  // namespace ARVEXAPP
