// The process-wide hook pointers and the hook library SETUPHOOK.
#pragma once

#include <windows.h>

#include "setuphook.h"

extern SETUPHOOKPROC fpSetupHook;
extern NEWSETUPHOOKPROC fpNewSetupHook;

namespace SETUP {

LONG WINAPI SetupHookDefault(LONG code, const char* text);
LONG WINAPI NewSetupHookDummy(LONG code, INT_PTR a, HWND b, LPARAM c, LPVOID d, LPARAM e);

// Loads SETUPHOOK.DLL from the executable's folder (never from anywhere else)
// and takes its exports; true when it was loaded.
bool LoadHookLibrary();
// Frees the hook library; the old-style pointer becomes null.
void FreeHookLibrary();

}  // namespace SETUP
