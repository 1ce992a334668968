// BASELIST and its kinds: list boxes and combo boxes behind one interface.
#include <windows.h>

#include "base/arvex.h"
#include "win/controls.h"

namespace {

// GetSelected reads at most this many indices of a multi-select list box, so asking for the nth
// selected item at or beyond that count answers -1.
constexpr int SELECTED_READ_MAX = 256;

// The messages of one list kind.
struct LISTMESSAGES {
  // One table of message ids per list kind lets each BASELIST method send the same request to a
  // list box or a combo box without branching.
  UINT Reset, AddString, GetCurSel, SetCurSel, GetTextLen, GetText;
};

const LISTMESSAGES LISTBOXMESSAGES = {LB_RESETCONTENT, LB_ADDSTRING, LB_GETCURSEL, LB_SETCURSEL, LB_GETTEXTLEN,
                                      LB_GETTEXT};
const LISTMESSAGES COMBOMESSAGES = {CB_RESETCONTENT, CB_ADDSTRING, CB_GETCURSEL, CB_SETCURSEL, CB_GETLBTEXTLEN,
                                    CB_GETLBTEXT};

// The choice rests on IsListBox alone, so any control not taken for a list box is driven with the
// combo box messages.
const LISTMESSAGES& MessagesOf(const BASELIST& list) { return list.IsListBox ? LISTBOXMESSAGES : COMBOMESSAGES; }

}  // namespace

// IsListBox comes from the window class name of the control wrapped here.
BASELIST::BASELIST(HWND parent, int id) : CONTROL(parent, id) { IsListBox = IsClass("ListBox"); }

BASELIST::~BASELIST() {}

// Combo boxes never count as multi-select; a list box counts when either multiple or extended
// selection is in its style.
bool BASELIST::IsMultiSelect() const {
  return IsListBox && (GetWindowLongPtrA(hWnd, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

void BASELIST::Clear() { SendMessageA(hWnd, MessagesOf(*this).Reset, 0, 0); }

int BASELIST::Add(const char* text) {
  // Null text is added as an empty item; the answer is the control's own, the new item's index or
  // a negative error code.
  return static_cast<int>(SendMessageA(hWnd, MessagesOf(*this).AddString, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

// A multi-select list box answers from LB_GETSELITEMS, filled into a local array; other lists have
// at most one selection, so only n of 0 can find one.
int BASELIST::GetSelected(int n) const {
  if (n < 0) return -1;
  if (IsMultiSelect()) {
    int selected[SELECTED_READ_MAX] = {0};
    const int count =
        static_cast<int>(SendMessageA(hWnd, LB_GETSELITEMS, SELECTED_READ_MAX, reinterpret_cast<LPARAM>(selected)));
    return n < count ? selected[n] : -1;
  }
  if (n != 0 || !hWnd) return -1;
  const LRESULT index = SendMessageA(hWnd, MessagesOf(*this).GetCurSel, 0, 0);
  // The control reports no selection or an error with a negative value, which is mapped to -1.
  return index < 0 ? -1 : static_cast<int>(index);
}

void BASELIST::Select(int index, bool on) {
  // In a single-selection list, turning an item off clears the whole selection by selecting -1.
  if (IsMultiSelect()) SendMessageA(hWnd, LB_SETSEL, on ? TRUE : FALSE, index);
  else SendMessageA(hWnd, MessagesOf(*this).SetCurSel, on ? index : -1, 0);
  // The parent gets WM_COMMAND with code 1, which is LBN_SELCHANGE and CBN_SELCHANGE alike, so its
  // handlers see a change made in code as if the user had made it.
  SendMessageA(GetParent().Hwnd(), WM_COMMAND, MAKEWPARAM(Id, 1), reinterpret_cast<LPARAM>(hWnd));
}

STRING BASELIST::GetItemText(int index) const {
  STRING text("");
  // An index of -1 stands for the first selected item.
  if (index == -1) index = GetSelected(0);
  if (index < 0) return text;
  const LRESULT length = SendMessageA(hWnd, MessagesOf(*this).GetTextLen, index, 0);
  if (length <= 0) return text;
  // Room for the text plus its terminating zero; the buffer is then cut to the length actually
  // copied, or to empty when the copy failed.
  text.Make(static_cast<int>(length) + 1);
  const LRESULT got = SendMessageA(hWnd, MessagesOf(*this).GetText, index, reinterpret_cast<LPARAM>(text.Buffer));
  text.Truncate(got > 0 ? static_cast<int>(got) : 0);
  return text;
}

LISTBOX::LISTBOX(HWND parent, int id, DWORD style, int placeholderId) {
  CreateOver(parent, id, "ListBox", style | WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY,
             placeholderId, "LISTBOX", WS_EX_CLIENTEDGE);
  // CreateOver does not go through the BASELIST constructor, so the kind is set here by hand.
  IsListBox = true;
}

LISTBOX::~LISTBOX() {}

DROPDOWNLIST::DROPDOWNLIST(HWND parent, int id) : BASELIST(parent, id) {
  // A wrapped control must be a dropdown list unless no valid window was found for the id.
  ARVEXASSERT(IsDropdownList() || !IsValid(), "this->IsDropdownList() || !this->IsValid()");
}

DROPDOWNLIST::~DROPDOWNLIST() {}

DROPDOWNCOMBO::DROPDOWNCOMBO(HWND parent, int id) : BASELIST(parent, id) {
  ARVEXASSERT(IsDropdownCombo() || !IsValid(), "this->IsDropdownCombo() || !this->IsValid()");
}

DROPDOWNCOMBO::~DROPDOWNCOMBO() {}
