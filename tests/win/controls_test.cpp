// Controls of the toolkit: kinds, lists and their selections, a list box made
// over a placeholder, progress bars.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "testfiles.h"
#include "toolkittest.h"
#include "win/controls.h"

namespace {

using toolkit::ToolkitTest;

TEST_F(ToolkitTest, ControlsKnowTheirKind) {
  DIALOG dialog(IDD_BUTTONS, nullptr);
  HWND d = dialog.Hwnd();
  const struct {
    int Id;
    bool Push, DropdownList, DropdownCombo;
  } cases[] = {
      {IDOK, true, false, false},         {IDC_BACK, true, false, false},    {IDC_REMEMBER, false, false, false},
      {IDC_KIND, false, false, true},     {IDC_NAME, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Id);
    const CONTROL control(d, c.Id);
    EXPECT_EQ(c.Push, control.IsPushButton());
    EXPECT_EQ(c.DropdownList, control.IsDropdownList());
    EXPECT_EQ(c.DropdownCombo, control.IsDropdownCombo());
  }
  EXPECT_TRUE(CONTROL(d, IDC_REMEMBER).IsClass("BUTTON", BS_CHECKBOX, BS_AUTOCHECKBOX, -1));
  EXPECT_FALSE(CONTROL(d, IDC_REMEMBER).IsClass("Button", BS_PUSHBUTTON, BS_DEFPUSHBUTTON, -1));
  const testfiles::Reports reports;
  DROPDOWNLIST wrong(d, IDC_KIND);
  EXPECT_EQ(1, reports.Count()) << "an editable combo box is no drop-down list";
  DROPDOWNLIST missing(d, 999);
  EXPECT_EQ(1, reports.Count()) << "a missing control is accepted";
}

TEST_F(ToolkitTest, ListsAnswerOnlyForTheSelectionsTheyCanHave) {
  DIALOG dialog(IDD_BUTTONS, nullptr);
  HWND d = dialog.Hwnd();
  BASELIST combo(d, IDC_KIND);
  EXPECT_FALSE(combo.IsListBox);
  for (const char* text : {"one", "two", "three"}) combo.Add(text);
  EXPECT_EQ(-1, combo.GetSelected(0));
  const STRING none = combo.GetItemText(-1);
  EXPECT_TRUE(none.NotNull() && none.IsEmpty()) << "no selection gives an empty, not a null string";
  combo.Select(1);
  EXPECT_EQ(1, combo.GetSelected(0));
  EXPECT_EQ(-1, combo.GetSelected(1)) << "a combo box has one selection only";
  EXPECT_STREQ("two", combo.GetItemText(-1).Text());
  combo.Select(-1, false);
  EXPECT_EQ(-1, combo.GetSelected(0));
  combo.Clear();
  EXPECT_STREQ("", combo.GetItemText(0).Text());

  CONTROL created(d, 300, "ListBox", LBS_EXTENDEDSEL | WS_VISIBLE, 0, 0, 100, 60, "");
  BASELIST multi(d, 300);
  EXPECT_TRUE(multi.IsListBox);
  for (const char* text : {"a", "b", "c", "d"}) multi.Add(text);
  multi.Select(0);
  multi.Select(2);
  EXPECT_EQ(0, multi.GetSelected(0));
  EXPECT_EQ(2, multi.GetSelected(1));
  EXPECT_EQ(-1, multi.GetSelected(2));
  multi.Select(0, false);
  EXPECT_EQ(2, multi.GetSelected(0));
}

TEST_F(ToolkitTest, ListBoxOverAPlaceholderTakesItsPlaceAndTabPosition) {
  DIALOG dialog(IDD_BUTTONS, nullptr);
  HWND d = dialog.Hwnd();
  HWND placeholder = GetDlgItem(d, IDC_PLACE);
  const RECT before = CONTROL(d, IDC_PLACE).GetRect();
  HWND previous = GetWindow(placeholder, GW_HWNDPREV);
  HWND next = GetWindow(placeholder, GW_HWNDNEXT);
  {
    LISTBOX list(d, IDC_PLACE, LBS_NOINTEGRALHEIGHT, IDC_PLACE);
    ASSERT_TRUE(list.IsValid());
    EXPECT_FALSE(IsWindow(placeholder)) << "the placeholder is gone";
    EXPECT_EQ(list.Hwnd(), GetDlgItem(d, IDC_PLACE));
    const RECT after = list.GetRect();
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(before.right, after.right);
    EXPECT_EQ(before.bottom, after.bottom);
    EXPECT_EQ(previous, GetWindow(list.Hwnd(), GW_HWNDPREV));
    EXPECT_EQ(next, GetWindow(list.Hwnd(), GW_HWNDNEXT));
    EXPECT_STREQ("LISTBOX", list.GetText().Text());
    EXPECT_EQ(SendMessageA(d, WM_GETFONT, 0, 0), SendMessageA(list.Hwnd(), WM_GETFONT, 0, 0));
    EXPECT_TRUE(GetWindowLongPtrA(list.Hwnd(), GWL_STYLE) & WS_TABSTOP);
  }
  EXPECT_EQ(nullptr, GetDlgItem(d, IDC_PLACE)) << "the list made at run time goes with its object";
}

TEST_F(ToolkitTest, ProgressBarCountsToAHundredUntilTheRangeChanges) {
  InitCommonControls();
  DIALOG dialog(IDD_BUTTONS, nullptr);
  PROGRESSBAR bar(dialog.Hwnd(), 400, 10, 10, 200, 16);
  ASSERT_TRUE(bar.IsValid());
  EXPECT_EQ(0, SendMessageA(bar.Hwnd(), PBM_GETRANGE, TRUE, 0));
  EXPECT_EQ(100, SendMessageA(bar.Hwnd(), PBM_GETRANGE, FALSE, 0));
  bar.SetPos(40);
  EXPECT_EQ(40, SendMessageA(bar.Hwnd(), PBM_GETPOS, 0, 0));
  bar.SetRange(250);
  EXPECT_EQ(250, SendMessageA(bar.Hwnd(), PBM_GETRANGE, FALSE, 0));
}

}  // namespace
