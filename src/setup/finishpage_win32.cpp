// Finish page: the picture, the product's closing text, and whether a
// restart completes the installation.
#include <windows.h>

#include <commctrl.h>

#include "base/arvex.h"
#include "base/osys_win32.h"
#include "finishpicture.h"
#include "installjournal.h"
#include "installstate.h"
#include "pages.h"
#include "resourceids.h"
#include "restart.h"
#include "setupconfig.h"
#include "setupdialog.h"

namespace SETUP {

namespace {

constexpr int IDC_FINISH_PICTURE = 2070;
constexpr int IDC_FINISH_TEXT = 651;
constexpr int IDC_FINISH_RESTART = 652;  // shown when files in use wait for the restart
// The picture for the screen's DPI; pure red in it is the page around its shape.
HBITMAP LoadFinishPicture() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return FinishPicture(GetModuleHandleA(nullptr), dpi, GetSysColor(COLOR_BTNFACE));
}

}  // namespace

INT_PTR WINAPI FinishPage(void* wizardObject, void* pageObject) {
  // Reached: the installation is done, and stays whatever happens next.
  CommitInstallation();
  SETUPDIALOGBOX& wizard = *static_cast<SETUPDIALOGBOX*>(wizardObject);
  DATADIALOG& page = *static_cast<DATADIALOG*>(pageObject);
  HWND picture = GetDlgItem(page.Hwnd(), IDC_FINISH_PICTURE);
  SetWindowLongPtrA(picture, GWL_STYLE, (GetWindowLongPtrA(picture, GWL_STYLE) & ~LONG_PTR(SS_TYPEMASK)) | SS_BITMAP);
  HBITMAP bitmap = LoadFinishPicture();
  if (bitmap) SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bitmap));

  STRING subheading = WINARVEX::DialogItemText(wizard.Hwnd(), IDC_SUBHEADING);
  subheading.Replace("$PROG", CONFIG::Text("AppName").Text(), true);
  SetDlgItemTextA(wizard.Hwnd(), IDC_SUBHEADING, subheading.Text());
  SetDlgItemTextA(page.Hwnd(), IDC_FINISH_TEXT, CONFIG::Text("FinishMsg").Text());
  if (RestartNeeded()) {
    STRING notice = OSYS::GetStringFromResource(IDS_RESTART_NOTICE);
    notice.Replace("$PROGRAM", CONFIG::Text("AppName").Text(), true);
    SetDlgItemTextA(page.Hwnd(), IDC_FINISH_RESTART, notice.Text());
    ShowWindow(GetDlgItem(page.Hwnd(), IDC_FINISH_RESTART), SW_SHOW);
  }

  const INT_PTR result = wizard.RunPage();
  if (bitmap) DeleteObject(bitmap);
  return result;
}

}  // namespace SETUP
