// CONTROL and its simple kinds: wrapping, creation (also over a placeholder),
// check boxes, radio buttons, entry fields, scroll bars and progress bars.
#include <windows.h>
#include <commctrl.h>

#include "base/arvex.h"
#include "win/controls.h"

namespace {

// IsClass compares only these low four style bits, which hold a button's or combo box's kind, so
// higher flags such as WS_VISIBLE or WS_TABSTOP never stop a match.
constexpr int STYLE_MASK = 0x0F;

// A check box or radio button takes the state and tells its parent, as a click does.
void SetCheckAndNotify(HWND control, int id, int state) {
  // BM_SETCHECK by itself tells the parent nothing, so the WM_COMMAND that follows imitates a
  // click: notification code 0 in the high word, the control's id in the low word and its window
  // in lParam, a code DATADIALOGBASE::OnControlChanged reacts to.
  SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(state), 0);
  SendMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(control));
}

}  // namespace

// With id -1 the parent window is the control and its id is read from that window (0 for a null
// parent); otherwise the child is looked up by id, and a missing item leaves hWnd null.
CONTROL::CONTROL(HWND parent, int id) {
  hWnd = id == -1 ? parent : GetDlgItem(parent, id);
  Id = id == -1 ? (parent ? GetDlgCtrlID(parent) : 0) : id;
}

CONTROL::CONTROL(HWND parent, int id, const char* className, DWORD style, int x, int y, int width, int height,
                 const char* text, DWORD exStyle) {
  // The size becomes a rectangle and Create turns it back: x 10 and width 80 give left 10, right
  // 90, and a width of 90 - 10 = 80 again.
  const RECT rect{x, y, x + width, y + height};
  Create(parent, id, className, style, rect, text, exStyle);
}

CONTROL::CONTROL(HWND parent, int id, const char* className, DWORD style, int placeholderId, const char* text,
                 DWORD exStyle) {
  CreateOver(parent, id, className, style, placeholderId, text, exStyle);
}

CONTROL::~CONTROL() {}

void CONTROL::Create(HWND parent, int id, const char* className, DWORD style, const RECT& rect, const char* text,
                     DWORD exStyle) {
  Logit("CONTROL::CONTROL %08x, %d, %s, %s, %x, %x\n", unsigned(reinterpret_cast<uintptr_t>(parent)), id,
        className ? className : "", text ? text : "", unsigned(style), unsigned(exStyle));
  Logit("CONTROL::CONTROL %d\n", int(IsWindow(parent) != 0));
  // WS_CHILD is always added, and the id travels in the menu parameter, which for a child window
  // is its control id; a null text becomes "".
  hWnd = CreateWindowExA(exStyle, className, text ? text : "", style | WS_CHILD, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  ARVEXASSERT(hWnd != nullptr, "this->hWnd");
  Id = id;
  // Only controls made here are marked AutoDestroy; wrappers made by the id constructor do not set
  // it.
  AutoDestroy = true;
  // A control created at run time would otherwise draw in the system font instead of the dialog's.
  TakeParentFont(parent);
}

void CONTROL::CreateOver(HWND parent, int id, const char* className, DWORD style, int placeholderId,
                         const char* text, DWORD exStyle) {
  CONTROL placeholder(parent, placeholderId);
  // The new control takes the rectangle that GetRect reports for the placeholder.
  const RECT rect = placeholder.GetRect();
  Create(parent, id, className, style, rect, text, exStyle);
  // When creation failed the placeholder is kept.
  if (!hWnd) return;
  // Directly behind the placeholder, so that the tab order stays the placeholder's.
  SetZOrder(+1, placeholder.Hwnd());
  // The destroy comes before the check below: id may equal placeholderId, as for a list over its
  // placeholder, and while both existed the lookup by id would find the placeholder, which sits in
  // front.
  placeholder.Destroy();
  ARVEXASSERT(CONTROL(parent, id).Hwnd() == hWnd, "CONTROL(hwndparent, id).Hwnd()==this->hWnd");
}

void CONTROL::TakeParentFont(HWND parent) {
  if (!hWnd || !parent) return;
  // A parent that draws in the system font answers WM_GETFONT with null, and then nothing is sent;
  // TRUE redraws the control at once.
  const LRESULT font = SendMessageA(parent, WM_GETFONT, 0, 0);
  if (font) SendMessageA(hWnd, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
}

bool CONTROL::IsClass(const char* name, int style1, int style2, int style3) const {
  // A null hWnd never matches any class.
  if (!hWnd || !(GetClassName() == name)) return false;
  if (style1 == -1) return true;
  const int style = static_cast<int>(GetWindowLongPtrA(hWnd, GWL_STYLE) & STYLE_MASK);
  // Unused style slots default to -1, and callers pass -2; the masked style lies in 0 to 15, so
  // neither can match.
  return style == style1 || style == style2 || style == style3;
}

bool CONTROL::IsPushButton() const {
  // BS_USERBUTTON counts as a push button as well.
  return IsClass("Button", BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_USERBUTTON);
}
bool CONTROL::IsDropdownList() const { return IsClass("ComboBox", CBS_DROPDOWNLIST, -2, -2); }
bool CONTROL::IsDropdownCombo() const { return IsClass("ComboBox", CBS_DROPDOWN, -2, -2); }

CHECKBOX::~CHECKBOX() {}
// The answer can be BST_UNCHECKED, BST_CHECKED or, for three-state boxes, BST_INDETERMINATE.
int CHECKBOX::GetCheck() const { return static_cast<int>(SendMessageA(hWnd, BM_GETCHECK, 0, 0)); }
void CHECKBOX::SetCheck(int state) { SetCheckAndNotify(hWnd, Id, state); }

RADIOBUTTON::~RADIOBUTTON() {}
int RADIOBUTTON::GetCheck() const { return static_cast<int>(SendMessageA(hWnd, BM_GETCHECK, 0, 0)); }
void RADIOBUTTON::SetCheck(int state) { SetCheckAndNotify(hWnd, Id, state); }

ENTRYFIELD::~ENTRYFIELD() {}
void ENTRYFIELD::LimitText(int n) { SendMessageA(hWnd, EM_LIMITTEXT, static_cast<WPARAM>(n), 0); }
// From 0 to -1 selects all the text.
void ENTRYFIELD::SetSelection(int from, int to) { SendMessageA(hWnd, EM_SETSEL, from, to); }

SCROLLBAR::~SCROLLBAR() {}

bool SCROLLBAR::GetRange(int* minimum, int* maximum) const {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE;
  // On failure the outputs are left untouched; a null hWnd fails without asking the system.
  if (!hWnd || !GetScrollInfo(hWnd, SB_CTL, &info)) return false;
  *minimum = info.nMin;
  *maximum = info.nMax;
  return true;
}

PROGRESSBAR::PROGRESSBAR(HWND parent, int id, int x, int y, int width, int height) {
  const RECT rect{x, y, x + width, y + height};
  Create(parent, id, PROGRESS_CLASSA, WS_CHILD | WS_VISIBLE, rect, "", 0);
  // A range of 0 to 100 lets SetPos take a percentage until a caller sets another maximum.
  SetRange(100);
}

PROGRESSBAR::~PROGRESSBAR() {}
// The minimum stays 0 in wParam and the maximum goes in lParam; this message takes full 32-bit
// limits.
void PROGRESSBAR::SetRange(int maximum) { SendMessageA(hWnd, PBM_SETRANGE32, 0, maximum); }
void PROGRESSBAR::SetPos(int position) { SendMessageA(hWnd, PBM_SETPOS, static_cast<WPARAM>(position), 0); }
