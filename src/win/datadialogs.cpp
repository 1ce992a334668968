// The binding engine of data-bound dialogs: items, dependencies and their
// conditions, push actions, and the modal dialog box that loads and stores.
#include "win/datadialog.h"

#include "base/arvex.h"
#include "base/filename.h"

namespace {

// The kind picks the rows of CONDITIONRULES that apply; KIND_OTHER has none.
enum KIND { KIND_BUTTON, KIND_LIST, KIND_EDIT, KIND_OTHER };

// What a condition may look at, read once from the condition control.
struct VALUES {
  bool Checked = false;
  STRING Text;
  // -1 means no entry selected; only the fields of the control's kind are filled.
  int Index = -1;
};

using TEST = bool (*)(const VALUES& values, const STRING& text);

bool Checked(const VALUES& v, const STRING&) { return v.Checked; }
bool NotChecked(const VALUES& v, const STRING&) { return !v.Checked; }
bool TextSet(const VALUES& v, const STRING&) { return v.Text.NotEmpty(); }
bool TextEmpty(const VALUES& v, const STRING&) { return v.Text.IsEmpty(); }
bool TextEquals(const VALUES& v, const STRING& text) { return v.Text == text; }
bool TextDiffers(const VALUES& v, const STRING& text) { return !(v.Text == text); }
// The record's text is read as a number here: text "2" holds while the third entry is selected.
bool IndexEquals(const VALUES& v, const STRING& text) { return v.Index == text.atoi(); }
bool IndexDiffers(const VALUES& v, const STRING& text) { return v.Index != text.atoi(); }

// Paths are expanded by ExpandShellString before they are tested.
FILENAME Expanded(const STRING& text) {
  FILENAME path(text);
  path.ExpandShellString();
  return path;
}

// An empty field never counts as an existing path, so PathMissing and NotFolder hold for it.
bool PathExists(const VALUES& v, const STRING&) { return v.Text.NotEmpty() && Expanded(v.Text).Exists(); }
bool PathMissing(const VALUES& v, const STRING& t) { return !PathExists(v, t); }
bool IsFolder(const VALUES& v, const STRING&) { return v.Text.NotEmpty() && Expanded(v.Text).IsDirectory(); }
bool NotFolder(const VALUES& v, const STRING& t) { return !IsFolder(v, t); }

struct CONDITIONRULE {
  int Code;
  KIND Kind;
  TEST Test;
};

// A code meets a kind only through a listed pair; an unlisted pair, such as DEPEND_SET on a list
// or DEPEND_INDEXEQUALS on an edit field, reaches the assertion in ConditionHolds and counts as
// not holding.
const CONDITIONRULE CONDITIONRULES[] = {
    {DEPEND_SET, KIND_BUTTON, Checked},           {DEPEND_NOTSET, KIND_BUTTON, NotChecked},
    {DEPEND_SET, KIND_EDIT, TextSet},             {DEPEND_NOTSET, KIND_EDIT, TextEmpty},
    {DEPEND_TEXTEQUALS, KIND_LIST, TextEquals},   {DEPEND_TEXTEQUALS, KIND_EDIT, TextEquals},
    {DEPEND_TEXTDIFFERS, KIND_LIST, TextDiffers}, {DEPEND_TEXTDIFFERS, KIND_EDIT, TextDiffers},
    {DEPEND_INDEXEQUALS, KIND_LIST, IndexEquals}, {DEPEND_INDEXDIFFERS, KIND_LIST, IndexDiffers},
    {DEPEND_PATHEXISTS, KIND_EDIT, PathExists},   {DEPEND_PATHMISSING, KIND_EDIT, PathMissing},
    {DEPEND_ISFOLDER, KIND_EDIT, IsFolder},       {DEPEND_NOTFOLDER, KIND_EDIT, NotFolder},
};

// Button styles of check boxes and radio buttons.
const int CHECKSTYLES[] = {BS_CHECKBOX, BS_AUTOCHECKBOX, BS_RADIOBUTTON, BS_3STATE, BS_AUTORADIOBUTTON};

// The order matters: edit fields first, then lists, then buttons.
KIND KindOf(const CONTROL& control) {
  if (control.IsClass("Edit")) return KIND_EDIT;
  if (control.IsClass("ListBox") || control.IsDropdownList() || control.IsDropdownCombo()) return KIND_LIST;
  if (control.IsClass("Button")) {
    // A button counts only with a check box or radio style; push buttons and group boxes stay
    // KIND_OTHER.
    const int style = static_cast<int>(GetWindowLongPtrA(control.Hwnd(), GWL_STYLE) & 0x0F);
    for (int checkStyle : CHECKSTYLES)
      if (style == checkStyle) return KIND_BUTTON;
  }
  return KIND_OTHER;
}

VALUES ValuesOf(HWND window, int id, KIND kind) {
  VALUES values;
  if (kind == KIND_BUTTON) {
    values.Checked = CHECKBOX(window, id).GetCheck() == BST_CHECKED;
  } else if (kind == KIND_LIST) {
    const BASELIST list(window, id);
    values.Index = list.GetSelected(0);
    // For a list, the text is the first selected entry's.
    values.Text = list.GetItemText(-1);
  } else if (kind == KIND_EDIT) {
    values.Text = CONTROL(window, id).GetText();
  }
  return values;
}

bool IsRadioButton(const CONTROL& control) {
  return control.IsClass("Button", BS_RADIOBUTTON, BS_AUTORADIOBUTTON);
}

}  // namespace

// ---- DATADIALOGBASE

DATADIALOGBASE::~DATADIALOGBASE() { DestroyItems(); }

void DATADIALOGBASE::DestroyItems() {
  while (Howmany > 0) {
    --Howmany;
    // Items go from last to first and Howmany ends at 0, so a second call, as from this destructor
    // after ~DATADIALOG, deletes nothing twice.
    delete Items[Howmany];
    Items[Howmany] = nullptr;
  }
}

int DATADIALOGBASE::AddItem(DATADIALOGITEM* item) {
  ARVEXASSERT(Howmany < Max, "this->Howmany < this->Max");
  if (Howmany >= Max) {
    // After -1 the caller must not use the item again.
    delete item;  // refused: the dialog took it and cannot keep it
    return -1;
  }
  Items[Howmany] = item;
  return Howmany++;
}

bool DATADIALOGBASE::AddDependency(HWND targetWindow, int targetId, HWND conditionWindow, int conditionId,
                                   uint32_t condition, const char* text) {
  ARVEXASSERT(DisableItemCount < DATADIALOG_MAX, "this->DisableItemCount<ARRAYMAX(this->DisableItems)");
  // A full table records nothing and returns false.
  if (DisableItemCount >= DATADIALOG_MAX) return false;
  DISABLEITEM& record = DisableItems[DisableItemCount++];
  // GetHwnd is read at this call, so a 0 window takes whatever handle the dialog has then.
  record.TargetWindow = targetWindow ? targetWindow : GetHwnd();
  record.TargetId = targetId;
  record.ConditionWindow = conditionWindow ? conditionWindow : GetHwnd();
  record.ConditionId = conditionId;
  record.Condition = condition;
  record.Text = text;
  record.Visited = false;
  return true;
}

void DATADIALOGBASE::DataToControls() {
  HWND dialog = GetHwnd();
  // Items load in the order they were added.
  for (int n = 0; n < Howmany; ++n) Items[n]->DataToControl(dialog);
}

void DATADIALOGBASE::ControlsToData() {
  Logit("DATADIALOGBASE::ControlsToData store=%d items=%d\n", int(StoreData), Howmany);
  // After Cancel no item writes, and every bound string keeps its value.
  if (!StoreData) return;
  HWND dialog = GetHwnd();
  for (int n = 0; n < Howmany; ++n) Items[n]->ControlToData(dialog);
}

void DATADIALOGBASE::Cancel() { StoreData = false; }

bool DATADIALOGBASE::ConditionHolds(const DISABLEITEM& record) const {
  // Flag bits above the code, such as DEPEND_HIDE and DEPEND_ALL, are masked off.
  const int code = static_cast<int>(record.Condition & DEPEND_CODEMASK);
  const CONTROL cdepend(record.ConditionWindow, record.ConditionId);
  ARVEXASSERT(cdepend.IsValid(), "cdepend.IsValid()");
  // With no condition control only DEPEND_ALWAYS holds.
  if (!cdepend.IsValid()) return code == DEPEND_ALWAYS;
  // DEPEND_ALWAYS and DEPEND_NEVER hold or fail without reading the control.
  if (code == DEPEND_ALWAYS || code == DEPEND_NEVER) return code == DEPEND_ALWAYS;
  const KIND kind = KindOf(cdepend);
  if (kind == KIND_OTHER) return false;
  for (const CONDITIONRULE& rule : CONDITIONRULES) {
    if (rule.Code == code && rule.Kind == kind)
      return rule.Test(ValuesOf(record.ConditionWindow, record.ConditionId, kind), record.Text);
  }
  ARVEXASSERT(false, "FALSE");
  return false;
}

// Judges the target of the triggering record from all records of that target.
void DATADIALOGBASE::Judge(DISABLEITEM& trigger) {
  int count = 0, holding = 0;
  for (int n = 0; n < DisableItemCount; ++n) {
    DISABLEITEM& record = DisableItems[n];
    if (record.TargetWindow != trigger.TargetWindow || record.TargetId != trigger.TargetId) continue;
    // Each record of this target is marked, so OnControlChanged judges each target once per
    // change.
    record.Visited = true;
    ++count;
    if (ConditionHolds(record)) ++holding;
  }
  // Three records on one target, two holding: without DEPEND_ALL the target goes off; with
  // DEPEND_ALL it goes off only when all three hold. The flag is read from the triggering record
  // only.
  const bool off = holding > 0 && (!(trigger.Condition & DEPEND_ALL) || holding == count);
  CONTROL target(trigger.TargetWindow, trigger.TargetId);
  const bool hide =
      (trigger.Condition & DEPEND_HIDE) || (GetWindowLongPtrA(target.Hwnd(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  if (hide) target.Show(off ? SW_HIDE : SW_SHOW);
  else target.Enable(!off);
}

LRESULT DATADIALOGBASE::OnControlChanged(int code, CONTROL& control, LPARAM) {
  // Only notification codes 0, 1 and 0x300 lead to judging; any other code returns 0 at once.
  if (code != 0 && code != 1 && code != 0x300) return 0;
  HWND dialog = GetHwnd();
  // The control is wrapped again by its id in the dialog, so records match only when their
  // condition window is the dialog.
  const CONTROL changed(dialog, control.Id);
  const bool radio = IsRadioButton(changed);
  // Visited marks are cleared first; each Judge sets them for a whole target.
  for (int n = 0; n < DisableItemCount; ++n) DisableItems[n].Visited = false;
  for (int n = 0; n < DisableItemCount; ++n) {
    DISABLEITEM& record = DisableItems[n];
    if (record.Visited) continue;
    // A radio click changes the other buttons of its group without telling.
    const bool applies = (record.ConditionWindow == dialog && record.ConditionId == changed.Id) ||
                         (radio && IsRadioButton(CONTROL(record.ConditionWindow, record.ConditionId)));
    if (applies) Judge(record);
  }
  return 0;
}

bool DATADIALOGBASE::OnPush(int id) {
  ARVEXASSERT(id != IDHELP, "id!=IDHELP");
  for (int n = 0; n < Howmany; ++n) {
    if (Items[n]->Id != id) continue;
    PUSHDATADIALOGITEM* push = Items[n]->AsPush();
    if (!push) continue;
    Logit("DATADIALOGBASE::OnPush id=%d\n", id);
    // The action's result is ignored; true still keeps the click from DIALOG::OnButton.
    push->Push();
    return true;
  }
  return false;
}

// ---- DATADIALOG, DATADIALOGBOX

DATADIALOG::DATADIALOG(int templateId, HWND parent, HINSTANCE instance) : DIALOG(templateId, parent, instance) {}

// The items go while their controls still exist.
DATADIALOG::~DATADIALOG() { DestroyItems(); }

LRESULT DATADIALOG::OnButton(int id) {
  if (OnPush(id)) return 1;
  return DIALOG::OnButton(id);
}

LRESULT DATADIALOG::OnControl(int code, CONTROL& control, LPARAM value) {
  OnControlChanged(code, control, value);
  return DIALOG::OnControl(code, control, value);
}

DATADIALOGBOX::DATADIALOGBOX(int templateId, HWND parent, HINSTANCE instance)
    : DATADIALOG(templateId, parent, instance) {}

DATADIALOGBOX::~DATADIALOGBOX() {}

// Cancel comes before the base handling, so the store after the modal loop writes nothing.
LRESULT DATADIALOGBOX::OnButton(int id) {
  if (id == IDCANCEL) Cancel();
  return DATADIALOG::OnButton(id);
}

INT_PTR DATADIALOGBOX::RunModal(bool keepVisible) {
  // A box run again after a cancel stores once more.
  StoreData = true;
  DataToControls();
  const INT_PTR result = DIALOG::RunModal(keepVisible);
  // Storing follows the loop whatever its result; only Cancel prevents it.
  ControlsToData();
  return result;
}
