// The uninstaller's values, shared by its run, its pages and its worker.
#pragma once

#include <windows.h>

#include "base/strings.h"

namespace SETUP {

struct UNINSTALLSTATE {
  STRING Key{""};            // the uninstall entry's key name
  STRING UninstallPath{""};  // the installation folder
  STRING AppName{""};        // the entry's AppName, else the key
  STRING Title{""};          // the uninstall caption with the product's name
  STRING RemoveAll{"0"};     // "1": user data goes too
};

UNINSTALLSTATE& Uninstall();

// The uninstallation's page routines.
INT_PTR WINAPI UninstallFeedbackPage(void* wizard, void* page);
INT_PTR WINAPI UninstallOptionsPage(void* wizard, void* page);
INT_PTR WINAPI UninstallRemovePage(void* wizard, void* page);

// The removal, on a worker thread while the removal page shows its progress
// (the argument is the page's PAGEJOB).
void UninstallWorker(void* job);

// The folders "remove everything" must never delete as a whole.
STRINGARRAY SystemFolders();

}  // namespace SETUP
