// The product configuration hooks built into the setup, for the product QRX
// in its fourth and fifth generation, the rules that choose them, their
// process-wide state and the two pages the fifth generation adds.
#pragma once

#include <windows.h>

#include "base/strings.h"
#include "qrxrules.h"
#include "setuphook.h"

namespace SETUP {

// The maker's key below HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE; the product's settings lie below it.
constexpr const char* MAKER_KEY = "Software\\Arvex\\";

LONG WINAPI NewSetupHookQRX4(LONG code, INT_PTR a, HWND b, LPARAM c, LPVOID d, LPARAM e);
LONG WINAPI NewSetupHookQRX5(LONG code, INT_PTR a, HWND b, LPARAM c, LPVOID d, LPARAM e);

// For an installation: a built-in hook for QRX, unless a hook library's
// NewSetupHook (or none) is in place; the current hook otherwise.
NEWSETUPHOOKPROC ProductHookForInstall(NEWSETUPHOOKPROC current, const STRING& appName, double appVersion);
// For an uninstallation: the key QRX5 always gets the fifth generation.
NEWSETUPHOOKPROC ProductHookForUninstall(NEWSETUPHOOKPROC current, const STRING& key);

struct QRXSTATE {
  int Language = 9;                 // from event 1
  STRING OldHomePath4{""};          // an earlier generation's home folder
  STRING OldHomePath5{""};
  STRING Destination4{""};
  int CopyOldConfig4 = 0;           // the user agreed to copy the old configuration
  int ExistingInstallation = 0;     // the destination already holds the product
  STRING OldStartmenuFolder{""};    // an older generation's program group in the same folder
  STRING DefaultConfig{"5"};        // the default configuration page's choice
  SUBSYSTEMS Subsystems;
};
QRXSTATE& ProductState();

// Inserts the default configuration (16) and data folder (15) steps before
// the advertisement step of an installation's table.
void InsertProductSteps(SETUPSTEP* steps);

// The fifth generation's pages.
INT_PTR WINAPI DefaultConfigPage(void* wizard, void* page);
INT_PTR WINAPI DataFolderPage(void* wizard, void* page);

// The REXX interpreter's option the product needs: GlobalSCBs = 0.
void SetRexxOption();

}  // namespace SETUP
