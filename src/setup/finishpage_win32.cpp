// Finish page: the picture and the product's closing text.
#include <windows.h>

#include <commctrl.h>

#include "base/arvex.h"
#include "installstate.h"
#include "pages.h"
#include "setupconfig.h"
#include "setupdialog.h"

namespace SETUP {

namespace {

constexpr int IDC_FINISH_PICTURE = 2070;
constexpr int IDB_FINISH = 2070;
constexpr int IDC_FINISH_TEXT = 651;

}  // namespace

INT_PTR WINAPI FinishPage(void* wizardObject, void* pageObject) {
  SETUPDIALOGBOX& wizard = *static_cast<SETUPDIALOGBOX*>(wizardObject);
  DATADIALOG& page = *static_cast<DATADIALOG*>(pageObject);
  HWND picture = GetDlgItem(page.Hwnd(), IDC_FINISH_PICTURE);
  SetWindowLongPtrA(picture, GWL_STYLE, (GetWindowLongPtrA(picture, GWL_STYLE) & ~LONG_PTR(SS_TYPEMASK)) | SS_BITMAP);
  // Pure red in the picture is the background: shown in the button-face colour.
  COLORMAP background = {RGB(255, 0, 0), GetSysColor(COLOR_BTNFACE)};
  HBITMAP bitmap = CreateMappedBitmap(GetModuleHandleA(nullptr), IDB_FINISH, 0, &background, 1);
  if (bitmap) SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bitmap));

  char text[1024] = {0};
  GetDlgItemTextA(wizard.Hwnd(), IDC_SUBHEADING, text, sizeof(text));
  STRING subheading(text);
  subheading.Replace("$PROG", CONFIG::Text("AppName").Text(), true);
  SetDlgItemTextA(wizard.Hwnd(), IDC_SUBHEADING, subheading.Text());
  SetDlgItemTextA(page.Hwnd(), IDC_FINISH_TEXT, CONFIG::Text("FinishMsg").Text());

  const INT_PTR result = wizard.RunPage();
  if (bitmap) DeleteObject(bitmap);
  return result;
}

}  // namespace SETUP
