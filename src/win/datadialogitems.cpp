// The data items: entry fields, radio buttons, lists and push buttons, each
// copying its bound STRING into its control and back.
#include "win/datadialogitems.h"

#include <cstring>

#include "base/arvex.h"
#include "base/osys_win32.h"
#include "win/datadialog.h"

namespace {

// Black and grey rectangles mark a list placeholder; Bind compares them with the low four style
// bits.
constexpr int STATIC_BLACKRECT = SS_BLACKRECT;  // 4
constexpr int STATIC_GRAYRECT = SS_GRAYRECT;    // 5

// The id as text, added to assertion messages.
STRING IdText(int id) { return STRING(id); }

}  // namespace

// The bound string gets the whole text.
void DATADIALOGITEM::StoreText(const STRING& text) {
  if (Data) *Data = text;
  if (!RawData || pDataLength <= 0) return;
  // RawData gets at most pDataLength - 1 characters and a terminating zero: with a 6-byte buffer
  // and the text "C:\Programs", the buffer holds "C:\Pr" and 0.
  const int length = text.Length() < pDataLength - 1 ? text.Length() : pDataLength - 1;
  std::memcpy(RawData, text.Text(), size_t(length));
  static_cast<char*>(RawData)[length] = 0;
}

void DATADIALOGITEM::StoreNumber(int value) {
  // Numbers reach the bound string as decimal text.
  if (Data) *Data = STRING(value);
  if (!RawData) return;
  // RawData for a number must be exactly 4 bytes; other lengths are asserted and nothing is
  // copied.
  ARVEXASSERT(pDataLength == 4, "this->pDataLength==4");
  if (pDataLength == 4) std::memcpy(RawData, &value, 4);
}

// ---- entry fields

ENTRYDATADIALOGITEM::~ENTRYDATADIALOGITEM() { delete pEntry; }

void ENTRYDATADIALOGITEM::DataToControl(HWND dialog) {
  // Any earlier wrapper is dropped, so loading the dialog again does not keep a stale one.
  delete pEntry;
  pEntry = new ENTRYFIELD(dialog, Id);
  ARVEXASSERTINFO(pEntry->IsValid(), "this->pEntry->IsValid()", IdText(Id).Text());
  if (!pEntry->IsValid()) return;
  // A multiline field gets ES_AUTOHSCROLL so that long lines scroll rather than wrap.
  if (GetWindowLongPtrA(pEntry->Hwnd(), GWL_STYLE) & ES_MULTILINE) pEntry->AddStyle(ES_AUTOHSCROLL);
  pEntry->LimitText(MaxLength);
  pEntry->SetText(Bound().Text());
  // The hand-made change notice goes to the dialog as a user's edit would, so handlers judge
  // dependencies on this field from the loaded text.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(Id, EN_CHANGE), reinterpret_cast<LPARAM>(pEntry->Hwnd()));
  // All text is selected, so typing replaces the loaded value.
  pEntry->SetSelection(0, -1);
}

void ENTRYDATADIALOGITEM::ControlToData(HWND dialog) {
  // A fresh wrapper reads the field; when the item is missing, the bound string keeps its value.
  const ENTRYFIELD entry(dialog, Id);
  if (entry.IsValid()) StoreText(entry.GetText());
}

// ---- radio buttons

RADIODATADIALOGITEM::~RADIODATADIALOGITEM() { delete pRadio; }

void RADIODATADIALOGITEM::DataToControl(HWND dialog) {
  delete pRadio;
  pRadio = new RADIOBUTTON(dialog, Id);
  ARVEXASSERT(pRadio->IsValid(), "this->pRadio->IsValid()");
  if (!pRadio->IsValid()) return;
  // Each button of the group checks itself only when the bound number equals its Value: with "2"
  // bound and Values 1, 2 and 3, only the second is checked. SetCheck also notifies the dialog.
  pRadio->SetCheck(Bound().atoi() == Value ? BST_CHECKED : BST_UNCHECKED);
}

void RADIODATADIALOGITEM::ControlToData(HWND dialog) {
  const RADIOBUTTON radio(dialog, Id);
  // Only the checked button writes, so the string gets that button's Value; with none checked it
  // keeps what was loaded.
  if (radio.IsValid() && radio.GetCheck() == BST_CHECKED) StoreNumber(Value);
}

// ---- lists

LISTBASEDATADIALOGITEM::~LISTBASEDATADIALOGITEM() { delete pList; }

bool LISTBASEDATADIALOGITEM::Bind(HWND dialog) {
  const CONTROL control(dialog, Id);
  // Bound before: a list made over a placeholder stays as it is.
  if (pList && pList->IsValid() && pList->Hwnd() == control.Hwnd()) return true;
  // Any other wrapper is dropped before the control's class chooses the new one.
  delete pList;
  pList = nullptr;
  // The list keeps the placeholder's exact height rather than a whole number of lines.
  if (control.IsClass("Static", STATIC_BLACKRECT, STATIC_GRAYRECT))
    pList = new LISTBOX(dialog, Id, LBS_NOINTEGRALHEIGHT, Id);
  else if (control.IsClass("ListBox")) pList = new LISTBOX(dialog, Id);
  else if (control.IsDropdownList()) pList = new DROPDOWNLIST(dialog, Id);
  else if (control.IsDropdownCombo()) pList = new DROPDOWNCOMBO(dialog, Id);
  // A control of none of these classes leaves pList null, and Bind returns false.
  const bool bound = pList && pList->IsValid();
  ARVEXASSERTINFO(bound, "this->pList->IsValid()", IdText(Id).Text());
  return bound;
}

// The bound string is an index into the list: "3" selects the fourth entry, and Select notifies
// the dialog.
void LISTBASEDATADIALOGITEM::SelectBound() { pList->Select(Bound().atoi(), true); }

void LISTBASEDATADIALOGITEM::DataToControl(HWND dialog) {
  if (Bind(dialog)) SelectBound();
}

void LISTBASEDATADIALOGITEM::ControlToData(HWND dialog) {
  const BASELIST list(dialog, Id);
  // The selected index is stored as a number, -1 when nothing is selected.
  if (list.IsValid()) StoreNumber(list.GetSelected(0));
}

LISTDATADIALOGITEM::~LISTDATADIALOGITEM() {}

void LISTDATADIALOGITEM::DataToControl(HWND dialog) {
  if (!Bind(dialog)) return;
  if (Entries) {
    // Given entries replace the list's entries on every load, before the selection, so the bound
    // index counts in the new entries.
    pList->Clear();
    for (int n = 0; n < Entries->NumItems(); ++n) pList->Add((*Entries)[n].Text());
  }
  SelectBound();
}

// ---- push buttons

PUSHDATADIALOGITEM::~PUSHDATADIALOGITEM() {}

void PUSHDATADIALOGITEM::DataToControl(HWND dialog) {
  // The action later needs the dialog window and works on a copy, so the bound string changes only
  // when the dialog stores.
  Dialog = dialog;
  Copy = Bound();
}

void PUSHDATADIALOGITEM::ControlToData(HWND) {
  // Storing writes back the copy an action may have changed; there is no control to read.
  if (Data) *Data = Copy;
}

bool PUSHDATADIALOGITEM::Push() {
  ARVEXASSERT(Magic == PUSHDATADIALOGITEM_MAGIC, "this->Magic==0x50555348");
  // A wrong magic value or a missing action returns false without running anything.
  if (Magic != PUSHDATADIALOGITEM_MAGIC || !Action) return false;
  return Action(UserValue, ExtraValue, Dialog, Copy);
}

// ---- the two provided actions

bool BrowseFolderAction(INT_PTR userValue, INT_PTR extraValue, HWND dialog, STRING& copy) {
  // The entry to fill is the extra value when it is nonzero, else the user value: user value 101
  // with extra value 0 fills entry 101.
  const int entryId = static_cast<int>(extraValue ? extraValue : userValue);
  ENTRYFIELD entry(dialog, entryId);
  // The title is the working copy up to its first "|": "Pick a folder|x" gives "Pick a folder".
  const STRING title = copy.Token(0, "|", TOKEN_EMPTYNOTNULL);
  // The entry's current text preselects the folder in the browser.
  const STRING chosen = BrowseForFolder(dialog, title.Text(), entry.GetText().Text());
  Logit("BrowseFolderAction entry=%d chosen=%s\n", entryId, chosen.NotNull() ? chosen.Text() : "<none>");
  // A chosen folder goes into the entry field, not into the working copy; on cancel the entry
  // stays as it was.
  if (chosen.NotNull()) entry.SetText(chosen.Text());
  return chosen.NotNull();
}

bool OpenDocumentAction(INT_PTR, INT_PTR, HWND dialog, STRING& copy) {
  // Returns what OSYS::OpenDocument reports.
  return OSYS::OpenDocument(copy.Text(), dialog);
}
