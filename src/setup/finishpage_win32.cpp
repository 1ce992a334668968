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
#include "unzip/pngimage.h"

namespace SETUP {

namespace {

constexpr int IDC_FINISH_PICTURE = 2070;
constexpr int IDB_FINISH = 2070;
constexpr int IDC_FINISH_TEXT = 651;
constexpr int IDC_FINISH_RESTART = 652;  // shown when files in use wait for the restart
constexpr uint32_t ALPHA_OPAQUE = 0xFF000000;
constexpr uint32_t PURE_RED = 0xFF0000;

// The picture is a PNG among the program's raw data (a bitmap takes four
// times the bytes). Pure red is the background: shown in the button-face
// colour. Null when the picture is missing or damaged.
HBITMAP LoadFinishPicture() {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(IDB_FINISH), RT_RCDATA);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  UNZIP::PNGIMAGE image;
  if (!data || !UNZIP::DecodePng(static_cast<const uint8_t*>(data), SizeofResource(module, found), image)) {
    Logit("SETUP::FinishPage picture %d %s\n", IDB_FINISH, data ? "damaged" : "missing");
    return nullptr;
  }
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const uint32_t background = ALPHA_OPAQUE | GetRValue(face) << 16 | GetGValue(face) << 8 | GetBValue(face);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = image.Width;
  info.bmiHeader.biHeight = -image.Height;  // top row first, as decoded
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) {
    Logit("SETUP::FinishPage no bitmap for the picture, error %lu\n", GetLastError());
    return nullptr;
  }
  uint32_t* out = static_cast<uint32_t*>(bits);
  for (uint32_t pixel : image.Pixels) *out++ = (pixel & 0xFFFFFF) == PURE_RED ? background : ALPHA_OPAQUE | pixel;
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
