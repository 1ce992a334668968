// Data-bound dialogs: loading and storing every kind of item, Cancel against the
// close box, dependencies switching their targets as the user types and clicks,
// push actions with the folder browser, and the limits that are reported.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testfiles.h"
#include "toolkittest.h"
#include "win/datadialog.h"

namespace fs = std::filesystem;

namespace {

using toolkit::DATAVALUES;
using toolkit::PostClick;
using toolkit::ANSWERER;
using toolkit::ToolkitTest;

constexpr UINT WM_SCRIPT = WM_USER + 100;

bool NoAction(INT_PTR, INT_PTR, HWND, STRING&) { return true; }

// What the custom push action saw.
struct PUSHSEEN {
  INT_PTR User = 0, Extra = 0;
  HWND Dialog = nullptr;
  std::string Copy;
} Seen;

bool RecordingAction(INT_PTR user, INT_PTR extra, HWND dialog, STRING& copy) {
  Seen = {user, extra, dialog, copy.Text()};
  copy = "changed by the action";
  return true;
}

// A dialog box that runs a script inside its modal loop.
class SCRIPTEDBOX : public DATADIALOGBOX {
 public:
  using DATADIALOGBOX::DATADIALOGBOX;
  std::function<void(HWND)> Script;
  LRESULT OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SCRIPT && Script) Script(hWnd);
    return DATADIALOGBOX::OnUserMessage(message, wParam, lParam);
  }
};

std::string Text(HWND dialog, int id) {
  char text[MAX_PATH] = {0};
  GetDlgItemTextA(dialog, id, text, sizeof(text));
  return text;
}

// Types into an edit control key by key, as a user would.
void Type(HWND dialog, int id, const std::string& text) {
  HWND edit = GetDlgItem(dialog, id);
  for (char c : text) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
}

void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// The edits a user makes before closing the dialog.
void EditEverything(HWND d) {
  SetDlgItemTextA(d, IDC_USER, "");
  Type(d, IDC_USER, "Ada");
  Click(d, IDC_LARGE);
  SendDlgItemMessageA(d, IDC_COLOURS, LB_SETCURSEL, 2, 0);
  SendDlgItemMessageA(d, IDC_SHAPES, CB_SETCURSEL, 1, 0);
  SendDlgItemMessageA(d, IDC_LISTPLACE, LB_SETCURSEL, 1, 0);
}

enum ENDING { END_OK, END_CANCEL, END_CLOSEBOX, END_ESCAPE };

TEST_F(ToolkitTest, DataDialogBoxStoresUnlessCancelled) {
  const struct {
    const char* Name;
    ENDING How;
    INT_PTR Result;
    bool Stored;
  } cases[] = {
      {"OK", END_OK, IDOK, true},
      {"Cancel", END_CANCEL, 0, false},
      {"Escape", END_ESCAPE, 0, false},
      {"close box", END_CLOSEBOX, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    DATAVALUES v;
    SCRIPTEDBOX box(IDD_DATA, nullptr);
    toolkit::BindDataDialog(box, v, NoAction);
    box.Script = [&](HWND d) {
      EditEverything(d);
      if (c.How == END_OK) PostClick(d, IDOK);
      if (c.How == END_CANCEL) PostClick(d, IDCANCEL);
      if (c.How == END_CLOSEBOX) PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0);
      if (c.How == END_ESCAPE) PostMessageA(GetDlgItem(d, IDC_USER), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    };
    PostMessageA(box.Hwnd(), WM_SCRIPT, 0, 0);
    EXPECT_EQ(c.Result, box.RunModal(false));
    const std::vector<std::string> stored = {v.User.Text(), v.Size.Text(), v.Colour.Text(), v.Shape.Text(),
                                             v.Place.Text()};
    const std::vector<std::string> expected =
        c.Stored ? std::vector<std::string>{"Ada", "2", "2", "1", "1"}
                 : std::vector<std::string>{"guest", "1", "0", "0", "0"};
    EXPECT_EQ(expected, stored);
  }
}

TEST_F(ToolkitTest, DataToControlsLoadsEveryKindOfItem) {
  DATAVALUES v;
  v.Size = "2";
  v.Colour = "1";
  v.Place = "1";
  DATADIALOG dialog(IDD_DATA, nullptr);
  HWND d = dialog.Hwnd();
  toolkit::BindDataDialog(dialog, v, NoAction);
  dialog.DataToControls();
  EXPECT_EQ("guest", Text(d, IDC_USER));
  EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(d, IDC_MEDIUM));
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d, IDC_LARGE));
  EXPECT_EQ(3, SendDlgItemMessageA(d, IDC_COLOURS, LB_GETCOUNT, 0, 0));
  EXPECT_EQ(1, SendDlgItemMessageA(d, IDC_COLOURS, LB_GETCURSEL, 0, 0));
  EXPECT_EQ(3, SendDlgItemMessageA(d, IDC_SHAPES, CB_GETCOUNT, 0, 0));
  EXPECT_TRUE(CONTROL(d, IDC_LISTPLACE).IsClass("ListBox")) << "the black rectangle became a list box";
  EXPECT_EQ(2, SendDlgItemMessageA(d, IDC_LISTPLACE, LB_GETCOUNT, 0, 0));
  EXPECT_EQ(1, SendDlgItemMessageA(d, IDC_LISTPLACE, LB_GETCURSEL, 0, 0));
  HWND listBox = GetDlgItem(d, IDC_LISTPLACE);
  dialog.DataToControls();
  EXPECT_EQ(listBox, GetDlgItem(d, IDC_LISTPLACE)) << "loading again keeps the list made before";
  EXPECT_EQ(2, SendDlgItemMessageA(d, IDC_LISTPLACE, LB_GETCOUNT, 0, 0)) << "and refills it";
}

TEST_F(ToolkitTest, ListItemWithoutEntriesKeepsTheControlsOwnEntries) {
  STRING chosen("2");
  DATADIALOG dialog(IDD_DATA, nullptr);
  BASELIST colours(dialog.Hwnd(), IDC_COLOURS);
  for (const char* text : {"Cyan", "Magenta", "Yellow"}) colours.Add(text);
  dialog.AddItem(new LISTDATADIALOGITEM(IDC_COLOURS, &chosen));
  dialog.DataToControls();
  EXPECT_EQ(3, SendDlgItemMessageA(dialog.Hwnd(), IDC_COLOURS, LB_GETCOUNT, 0, 0));
  EXPECT_STREQ("Yellow", colours.GetItemText(-1).Text());
  colours.Select(0);
  dialog.ControlsToData();
  EXPECT_STREQ("0", chosen.Text());
}

TEST_F(ToolkitTest, RawBuffersGetASecondCopyOfTheValue) {
  STRING name("Ada Lovelace"), size("0");
  char raw[4] = {'x', 'x', 'x', 'x'};
  int32_t number = -1, wrongSize[2] = {-1, -1};
  DATADIALOG dialog(IDD_DATA, nullptr);
  auto* entry = new ENTRYDATADIALOGITEM(IDC_USER, &name, 40);
  entry->SetRawData(raw, sizeof(raw));
  auto* large = new RADIODATADIALOGITEM(IDC_LARGE, &size, 2);
  large->SetRawData(&number, 4);
  auto* small = new RADIODATADIALOGITEM(IDC_SMALL, &size, 0);
  small->SetRawData(wrongSize, 8);
  for (DATADIALOGITEM* item : std::vector<DATADIALOGITEM*>{entry, large, small}) dialog.AddItem(item);
  dialog.DataToControls();
  Click(dialog.Hwnd(), IDC_LARGE);
  dialog.ControlsToData();
  EXPECT_EQ(std::string("Ada", 4), std::string(raw, 4)) << "cut to the buffer and terminated";
  EXPECT_STREQ("Ada Lovelace", name.Text());
  EXPECT_EQ(2, number);
  EXPECT_STREQ("2", size.Text());

  Click(dialog.Hwnd(), IDC_SMALL);
  const testfiles::Reports reports;
  dialog.ControlsToData();
  EXPECT_EQ(1, reports.Count()) << "a radio buffer holds exactly an int";
  EXPECT_EQ(-1, wrongSize[0]);

  size = "2";
  dialog.Cancel();
  Click(dialog.Hwnd(), IDC_SMALL);
  dialog.ControlsToData();
  EXPECT_STREQ("2", size.Text()) << "after Cancel nothing is stored";
}

// ---- dependencies

struct STATE {
  int Id;
  bool Enabled;
  bool Visible;
};

struct STEP {
  const char* Name;
  std::function<void(HWND)> Act;
  std::vector<STATE> Expected;
};

TEST_F(ToolkitTest, DependenciesSwitchTheirTargetsAsTheUserWorks) {
  const fs::path folder = fs::temp_directory_path() / ("arvex-depend-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  testfiles::WriteFile(folder / "file.txt", "x");
  const std::string folderText = folder.string();

  DATAVALUES v;
  DATADIALOG dialog(IDD_DATA, nullptr);
  HWND d = dialog.Hwnd();
  toolkit::BindDataDialog(dialog, v, NoAction);
  ShowWindow(d, SW_SHOW);
  const STEP steps[] = {
      {"loaded", [](HWND) {},
       {{IDC_T_HIDDEN, true, true}, {IDC_T_ADMIN, true, true}, {IDC_T_ALWAYS, false, true},
        {IDC_T_MEDIUM, false, true}, {IDC_T_INDEX, true, true}, {IDC_T_SHAPE, true, true},
        {IDC_T_EXISTS, true, true}, {IDC_T_FOLDER, true, true}}},
      {"typed admin", [](HWND d) { SetDlgItemTextA(d, IDC_USER, ""); Type(d, IDC_USER, "ADMIN"); },
       {{IDC_T_ADMIN, false, true}, {IDC_T_HIDDEN, true, true}}},
      {"one more key", [](HWND d) { Type(d, IDC_USER, "s"); }, {{IDC_T_ADMIN, true, true}}},
      {"user cleared", [](HWND d) { SetDlgItemTextA(d, IDC_USER, ""); },
       {{IDC_T_HIDDEN, true, false}, {IDC_T_ADMIN, true, true}}},
      {"A checked", [](HWND d) { Click(d, IDC_OPTIONA); },
       {{IDC_T_CHECKED, false, true}, {IDC_T_UNCHECKED, true, true}, {IDC_T_ANY, false, true},
        {IDC_T_ALL, true, true}}},
      {"B checked too", [](HWND d) { Click(d, IDC_OPTIONB); },
       {{IDC_T_ANY, false, true}, {IDC_T_ALL, false, true}}},
      {"A unchecked", [](HWND d) { Click(d, IDC_OPTIONA); },
       {{IDC_T_CHECKED, true, true}, {IDC_T_UNCHECKED, false, true}, {IDC_T_ANY, false, true},
        {IDC_T_ALL, true, true}}},
      {"B unchecked", [](HWND d) { Click(d, IDC_OPTIONB); }, {{IDC_T_ANY, true, true}, {IDC_T_ALL, true, true}}},
      {"Blue selected", [](HWND d) { BASELIST(d, IDC_COLOURS).Select(1); }, {{IDC_T_INDEX, false, true}}},
      {"Green selected", [](HWND d) { BASELIST(d, IDC_COLOURS).Select(2); }, {{IDC_T_INDEX, true, true}}},
      {"Circle selected", [](HWND d) { BASELIST(d, IDC_SHAPES).Select(1); }, {{IDC_T_SHAPE, false, true}}},
      {"Large clicked", [](HWND d) { Click(d, IDC_LARGE); }, {{IDC_T_MEDIUM, true, true}}},
      {"Medium clicked", [](HWND d) { Click(d, IDC_MEDIUM); }, {{IDC_T_MEDIUM, false, true}}},
      {"folder typed", [&](HWND d) { Type(d, IDC_FOLDER, folderText); },
       {{IDC_T_EXISTS, false, true}, {IDC_T_FOLDER, false, true}}},
      {"a name begun", [](HWND d) { Type(d, IDC_FOLDER, "\\fi"); },
       {{IDC_T_EXISTS, true, true}, {IDC_T_FOLDER, true, true}}},
      {"a file named", [](HWND d) { Type(d, IDC_FOLDER, "le.txt"); },
       {{IDC_T_EXISTS, false, true}, {IDC_T_FOLDER, true, true}}},
  };
  dialog.DataToControls();
  for (const STEP& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Act(d);
    for (const STATE& s : step.Expected) {
      SCOPED_TRACE(s.Id);
      HWND target = GetDlgItem(d, s.Id);
      EXPECT_EQ(s.Enabled, IsWindowEnabled(target) != 0);
      EXPECT_EQ(s.Visible, IsWindowVisible(target) != 0);
    }
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

TEST_F(ToolkitTest, BrokenDeclarationsAreReportedAndSkipped) {
  DATADIALOG dialog(IDD_DATA, nullptr);
  STRING value("x");
  testfiles::Reports reports;
  for (int n = 0; n < DATADIALOG_MAX; ++n) ASSERT_EQ(n, dialog.AddItem(new PUSHDATADIALOGITEM(5000 + n, &value, NoAction)));
  EXPECT_EQ(-1, dialog.AddItem(new PUSHDATADIALOGITEM(6000, &value, NoAction)));
  EXPECT_EQ(1, reports.Count());
  for (int n = 0; n < DATADIALOG_MAX; ++n)
    ASSERT_TRUE(dialog.AddDependency(nullptr, IDC_T_ANY, nullptr, IDC_OPTIONA, DEPEND_SET, ""));
  EXPECT_FALSE(dialog.AddDependency(nullptr, IDC_T_ANY, nullptr, IDC_OPTIONA, DEPEND_SET, ""));
  EXPECT_EQ(2, reports.Count());

  DATADIALOG other(IDD_DATA, nullptr);
  other.AddDependency(nullptr, IDC_T_ADMIN, nullptr, IDC_USER, DEPEND_INDEXEQUALS, "1");  // no index in an edit
  other.AddDependency(nullptr, IDC_T_ANY, nullptr, IDC_OPTIONA, 4, "");                 // no code 4
  other.AddDependency(nullptr, IDC_T_ANY, nullptr, 999, DEPEND_SET, "");                // no such control
  const int before = reports.Count();
  SetDlgItemTextA(other.Hwnd(), IDC_USER, "typed");
  Click(other.Hwnd(), IDC_OPTIONA);
  EXPECT_EQ(3, reports.Count() - before);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(other.Hwnd(), IDC_T_ADMIN))) << "an undefined condition does not hold";
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(other.Hwnd(), IDC_T_ANY)));
}

// ---- push actions

TEST_F(ToolkitTest, PushButtonRunsItsActionOnTheWorkingCopy) {
  DATAVALUES v;
  SCRIPTEDBOX box(IDD_DATA, nullptr);
  toolkit::BindDataDialog(box, v, RecordingAction);
  box.Script = [](HWND d) {
    Click(d, IDC_CUSTOM);
    PostClick(d, IDOK);
  };
  PostMessageA(box.Hwnd(), WM_SCRIPT, 0, 0);
  EXPECT_EQ(IDOK, box.RunModal(false)) << "a push button does not end the dialog";
  EXPECT_EQ(7, Seen.User);
  EXPECT_EQ(8, Seen.Extra);
  EXPECT_EQ(box.Hwnd(), Seen.Dialog);
  EXPECT_EQ("Choose a folder|extra", Seen.Copy);
  EXPECT_STREQ("changed by the action", v.Custom.Text()) << "the working copy is stored";
}

std::string SystemDrive() {
  char drive[MAX_PATH] = {0};
  return GetEnvironmentVariableA("SystemDrive", drive, sizeof(drive)) ? std::string(drive) + "\\" : "C:\\";
}

TEST_F(ToolkitTest, BrowseButtonFillsTheEntryWithTheChosenFolder) {
  // On the system drive itself: under load Wine's browser sometimes stops its
  // preselection at the profile folder, short of a folder in TEMP below it.
  const fs::path folder = fs::path(SystemDrive()) / ("arvex-browse-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  const struct {
    const char* Name;
    int Button;
    bool Chosen;
  } cases[] = {{"OK", IDOK, true}, {"Cancel", IDCANCEL, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    DATAVALUES v;
    SCRIPTEDBOX box(IDD_DATA, nullptr);
    toolkit::BindDataDialog(box, v, NoAction);
    std::string after;
    // The browser answers without the trailing backslash; Cancel leaves the text alone.
    const std::string typed = folder.string() + "\\";
    box.Script = [&](HWND d) {
      SetDlgItemTextA(d, IDC_FOLDER, typed.c_str());
      {
        ANSWERER answerer(d, c.Button);
        Click(d, IDC_BROWSE);
        EXPECT_TRUE(answerer.Answered());
      }
      after = Text(d, IDC_FOLDER);
      PostClick(d, IDCANCEL);
    };
    PostMessageA(box.Hwnd(), WM_SCRIPT, 0, 0);
    box.RunModal(false);
    EXPECT_EQ(0, StrICmp(c.Chosen ? folder.string().c_str() : typed.c_str(), after.c_str())) << after;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
