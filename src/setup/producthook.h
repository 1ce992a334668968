// The product configuration hooks built into the setup, for the product QRX
// in its fourth and fifth generation, and the rules that choose them.
#pragma once

#include <windows.h>

#include "base/strings.h"
#include "setuphook.h"

namespace SETUP {

LONG WINAPI NewSetupHookQRX4(LONG code, INT_PTR a, HWND b, LPARAM c, LPVOID d, LPARAM e);
LONG WINAPI NewSetupHookQRX5(LONG code, INT_PTR a, HWND b, LPARAM c, LPVOID d, LPARAM e);

// For an installation: a built-in hook for QRX, unless a hook library's
// NewSetupHook (or none) is in place; the current hook otherwise.
NEWSETUPHOOKPROC ProductHookForInstall(NEWSETUPHOOKPROC current, const STRING& appName, double appVersion);
// For an uninstallation: the key QRX5 always gets the fifth generation.
NEWSETUPHOOKPROC ProductHookForUninstall(NEWSETUPHOOKPROC current, const STRING& key);

}  // namespace SETUP
