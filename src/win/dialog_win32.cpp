// DIALOG: a modeless dialog from a template, centred over its parent, with a
// modal message loop of its own.
#include <algorithm>

#include "base/arvex.h"
#include "base/osys_win32.h"
#include "win/window.h"

namespace {

bool CtrlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

}  // namespace

DIALOG::DIALOG(int templateId, HWND parent, HINSTANCE instance) {
  if (!templateId) return;
  Id = templateId;
  if (!instance) instance = OSYS::GetResourceModule();
  AutoDestroy = true;
  HWND created = CreateDialogParamA(instance, MAKEINTRESOURCEA(templateId), parent, ArvexDialogProc,
                                    reinterpret_cast<LPARAM>(this));
  if (created) hWnd = created;
  Logit("DIALOG::DIALOG id=%d hwnd=%p\n", templateId, static_cast<void*>(hWnd));
  const STRING info(templateId);
  ARVEXASSERTINFO(hWnd != nullptr, "this->hWnd", info.Text());
  if (!hWnd) return;
  if (!IsChild()) CenterOverParent(parent);
  // A top-level window keeps its menu in the id slot: only child dialogs take
  // the template id there; top-level ones answer WM_QUERYID instead.
  if (IsChild() && GetWindowLongPtrA(hWnd, GWLP_ID) == 0) SetWindowLongPtrA(hWnd, GWLP_ID, templateId);
}

DIALOG::~DIALOG() {
  if (IsValid()) Destroy();
}

void DIALOG::CenterOverParent(HWND parent) {
  HWND reference = parent ? WINARVEX::OwnerOf(parent) : nullptr;
  if (!reference || !IsWindowVisible(reference)) reference = GetDesktopWindow();
  const bool is_child = ::IsChild(hWnd, reference) != 0;
  ARVEXASSERT(!is_child, "!is_child");
  RECT outer{}, own{}, work{};
  GetWindowRect(reference, &outer);
  GetWindowRect(hWnd, &own);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  int x = outer.left + ((outer.right - outer.left) - width) / 2;
  int y = outer.top + ((outer.bottom - outer.top) - height) / 2;
  x = std::max(0, std::min(x, static_cast<int>(work.right) - width));
  y = std::max(0, std::min(y, static_cast<int>(work.bottom) - height));
  MoveWindow(hWnd, x, y, width, height, TRUE);
}

LRESULT DIALOG::OnButton(int id) {
  EndModal(id == IDCANCEL ? 0 : id);
  return 1;
}

LRESULT DIALOG::OnClose() {
  EndModal(0);
  return 1;
}

bool DIALOG::PreTranslate(MSG*) { return false; }

INT_PTR DIALOG::RunModal(bool keepVisible) {
  Logit("DIALOG::RunModal id=%d keepvisible=%d\n", Id, int(keepVisible));
  ARVEXASSERT(IsValid(), "this->hWnd");
  if (!IsValid()) return 0;
  HWND owner = GetOwner().Hwnd();
  if (owner) EnableWindow(owner, FALSE);
  if (!keepVisible) {
    Show(SW_SHOW);
    ToForeground();
  }
  INT_PTR result = 0;
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {  // the quit request belongs to the outer loop
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got == -1) break;
    if (PreTranslate(&message)) continue;
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && CtrlHeld()) {
      message.hwnd = hWnd;  // Ctrl+Tab is for the dialog, not for moving the focus
      DispatchMessageA(&message);
      continue;
    }
    const bool ends = message.message == WM_ENDMODAL && message.hwnd == hWnd;
    if (message.message != WM_ENDMODAL && IsDialogMessageA(hWnd, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
    if (ends) {
      result = static_cast<INT_PTR>(message.wParam);
      break;
    }
    if (!IsWindow(hWnd)) break;  // destroyed under the loop: nobody can end it any more
  }
  if (owner) EnableWindow(owner, TRUE);
  if (!keepVisible && IsValid()) Show(0);
  Logit("DIALOG::RunModal id=%d returns %d\n", Id, static_cast<int>(result));
  return result;
}

void DIALOG::EndModal(INT_PTR result) {
  Logit("DIALOG::EndModal id=%d result=%d\n", Id, static_cast<int>(result));
  PostMessageA(hWnd, WM_ENDMODAL, static_cast<WPARAM>(result), 0);
}

void DIALOG::ToForeground() {
  SetForegroundWindow(hWnd);
  BringWindowToTop(hWnd);
}
