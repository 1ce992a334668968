// The hook pointers, their built-in defaults and the hook library.
#include "hooks.h"

#include "base/arvex.h"
#include "base/filename.h"

namespace {

const char HOOK_LIBRARY[] = "SETUPHOOK.DLL";
HMODULE HookLibrary = nullptr;

}  // namespace

SETUPHOOKPROC fpSetupHook = SETUP::SetupHookDefault;
NEWSETUPHOOKPROC fpNewSetupHook = SETUP::NewSetupHookDummy;

namespace SETUP {

LONG WINAPI SetupHookDefault(LONG, const char*) { return 1; }

LONG WINAPI NewSetupHookDummy(LONG code, INT_PTR a, HWND, LPARAM, LPVOID, LPARAM e) {
  Logit("SETUP::NewSetupHookDummy %d %d %08x\n", int(code), int(a), unsigned(e));
  return 1;
}

bool LoadHookLibrary() {
  // By full path from the executable's folder: a SETUPHOOK.DLL planted in the
  // current folder or on PATH is never loaded.
  const FILENAME path(FILENAME("<self>").GetDirectory(), HOOK_LIBRARY);
  if (!path.Exists()) return false;
  // Its own dependencies come from its folder or System32, nowhere else.
  HookLibrary = LoadLibraryExA(path.Text(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  Logit("SETUP::LoadHookLibrary %s returned %08x\n", path.Text(), unsigned(uintptr_t(HookLibrary)));
  if (!HookLibrary) return false;
  fpSetupHook = reinterpret_cast<SETUPHOOKPROC>(reinterpret_cast<void*>(GetProcAddress(HookLibrary, "SetupHook")));
  Assert(fpSetupHook != nullptr, "fpSetupHook", "main", 75, nullptr);
  fpNewSetupHook =
      reinterpret_cast<NEWSETUPHOOKPROC>(reinterpret_cast<void*>(GetProcAddress(HookLibrary, "NewSetupHook")));
  return true;
}

void FreeHookLibrary() {
  if (!HookLibrary) return;
  FreeLibrary(HookLibrary);
  HookLibrary = nullptr;
  fpSetupHook = nullptr;
}

}  // namespace SETUP
