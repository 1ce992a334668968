// The three standard message boxes, owned by the top-level window that holds
// the given one and titled with the program's caption when no title is given.
#include <windows.h>

#include "base/appinfo.h"
#include "base/arvex.h"
#include "base/osys_win32.h"

namespace {

constexpr int IDS_DEFAULT_TITLE = 10001;

int ShowBox(const char* kind, HWND owner, const char* title, const char* text, UINT style) {
  const STRING caption = title ? STRING(title) : OSYS::GetStringFromResource(IDS_DEFAULT_TITLE);
  Logit("WINARVEX::%s title=%s text=%s\n", kind, caption.Text(), text ? text : "");
  if (APPINFO::IsUnattended()) {
    const int answer = (style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    Logit("WINARVEX::%s unattended, answered %s\n", kind, answer == IDNO ? "No" : "OK");
    return answer;
  }
  return MessageBoxA(WINARVEX::OwnerOf(owner), text ? text : "", caption.Text(), style | MB_SETFOREGROUND);
}

}  // namespace

namespace WINARVEX {

HWND OwnerOf(HWND window) {
  while (window && (GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD)) window = GetParent(window);
  return window;
}

STRING WindowText(HWND window) {
  if (!window) return STRING("");
  return OSYS::WholeText([window](char* buffer, DWORD size) { return DWORD(GetWindowTextA(window, buffer, int(size))); });
}

STRING DialogItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

void InfoMsgBox(HWND owner, const char* title, const char* text) {
  ShowBox("InfoMsgBox", owner, title, text, MB_OK | MB_ICONINFORMATION);
}

void ErrorMsgBox(HWND owner, const char* title, const char* text) {
  ShowBox("ErrorMsgBox", owner, title, text, MB_OK | MB_ICONERROR);
}

bool YesNoMsgBox(HWND owner, const char* title, const char* text) {
  return ShowBox("YesNoMsgBox", owner, title, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

}  // namespace WINARVEX
