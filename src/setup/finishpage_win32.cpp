// Finish page: the picture, the product's closing text, and whether a
// restart completes the installation.
#include <windows.h>

#include <commctrl.h>

#include "base/arvex.h"
#include "base/osys_win32.h"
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
constexpr COLORREF PAGE_RED = RGB(255, 0, 0);

// The picture drawn for the wizard's scale, largest first: scaling a bitmap
// up blurs it, so each scale has its own.
const struct {
  int Dpi;
  int Id;
} PICTURES[] = {{192, 2072}, {144, 2071}, {0, 2070}};

int PictureFor(int dpi) {
  for (const auto& picture : PICTURES)
    if (dpi >= picture.Dpi) return picture.Id;
  return 2070;
}

// Pure red is the page around the picture's shape: shown in the button-face
// colour. Null when the picture is missing.
HBITMAP LoadFinishPicture() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const int id = PictureFor(dpi);
  COLORMAP page = {PAGE_RED, GetSysColor(COLOR_BTNFACE)};
  HBITMAP bitmap = CreateMappedBitmap(GetModuleHandleA(nullptr), id, 0, &page, 1);
  if (!bitmap) Logit("SETUP::FinishPage picture %d for %d DPI missing, error %lu\n", id, dpi, GetLastError());
  return bitmap;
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
