// What setup.exe exports for a hook library's own page routines: the hook
// holds only the wizard and page pointers it was called with, and these run
// and show them without the hook knowing the setup's classes.
#include <windows.h>

#include "setupdialog.h"
#include "setuphook.h"

extern "C" {

__declspec(dllexport) INT_PTR WINAPI SetupRunPage(void* wizard) {
  return wizard ? static_cast<SETUPDIALOGBOX*>(wizard)->RunPage() : PAGE_CANCELLED;
}

__declspec(dllexport) HWND WINAPI SetupPageWindow(void* page) {
  return page ? static_cast<DATADIALOG*>(page)->Hwnd() : nullptr;
}

__declspec(dllexport) HWND WINAPI SetupFrameWindow(void* wizard) {
  return wizard ? static_cast<SETUPDIALOGBOX*>(wizard)->Hwnd() : nullptr;
}

}  // extern "C"
