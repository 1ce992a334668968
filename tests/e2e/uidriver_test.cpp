// The UI driver against real windows: the msgboxapp fixture's message boxes
// and dialog, waits that must give up, a hung program, screenshots, and
// e2edriver playing scenario files. Runs under Wine in Xvfb.
//
//   e2etests [gtest options] [--artifacts=<folder>]
// Screenshots, scenarios and e2edriver's logs are left in the artifacts folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "uidriver.h"

namespace fs = std::filesystem;

namespace {

// Bound of a wait that is expected to succeed; generous for a slow Wine start.
constexpr DWORD WAIT_MS = 15000;
// Bound of a wait that is expected to fail.
constexpr DWORD SHORT_MS = 300;

const char DIALOG[] = "#32770";
const char FIXTURE_TITLE[] = "Fixture Dialog";
enum { ID_LABEL = 100, ID_NAME = 101, ID_REMEMBER = 102, ID_DISABLED = 103, ID_FREEZE = 104 };
constexpr int ID_UNNUMBERED = 0xFFFF;
constexpr DWORD EXIT_DIALOG_OK = 100;

std::string& ArtifactFolder() {
  static std::string folder = "e2e-artifacts";
  return folder;
}

fs::path ArtifactDir() {
  fs::path folder = fs::u8path(ArtifactFolder());
  fs::create_directories(folder);
  return folder;
}

fs::path Artifact(const std::string& name) { return ArtifactDir() / fs::u8path(name); }

// The folder of this test program, where e2edriver.exe and msgboxapp.exe are built.
std::string ProgramFolder() {
  wchar_t path[MAX_PATH] = {0};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return UiUtf8(fs::path(path).parent_path().wstring());
}

std::string Fixture(const std::string& args) {
  return "\"" + ProgramFolder() + "\\msgboxapp.exe\" " + args;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- message boxes

struct BOXCASE {
  const char* Args;
  const char* Title;
  const char* Text;
  std::set<int> Buttons;
  int Answer;
  DWORD ExitCode;  // the fixture exits with MessageBox's result
};

TEST(UiDriverMessageBox, ReadsAndAnswersEachKindOfBox) {
  const BOXCASE cases[] = {
      {"info Notice \"Copied 3 files.\"", "Notice", "Copied 3 files.", {UI_IDOK}, UI_IDOK, 1},
      {"question Frage \"Keep the old files?\\nThey are newer.\"", "Frage", "Keep the old files?\nThey are newer.",
       {UI_IDYES, UI_IDNO}, UI_IDYES, 6},
      // Non-ASCII both ways: the command line in, the title and text read back.
      {"question \"Größe – ñ\" \"Überschreiben?\"", "Größe – ñ", "Überschreiben?", {UI_IDYES, UI_IDNO}, UI_IDNO, 7},
  };
  for (const BOXCASE& box : cases) {
    SCOPED_TRACE(box.Args);
    UIDRIVER driver;
    ASSERT_TRUE(driver.Start(Fixture(box.Args))) << driver.LastError();
    UIMSGBOX found;
    ASSERT_TRUE(driver.WaitMessageBox(box.Title, WAIT_MS, found)) << driver.LastError();
    EXPECT_EQ(box.Title, found.Title);
    EXPECT_EQ(box.Text, found.Text);
    std::set<int> buttons;
    for (const UICONTROL& button : found.Buttons) buttons.insert(button.Id);
    EXPECT_EQ(box.Buttons, buttons);

    // A button the box lacks is refused and the box stays.
    EXPECT_FALSE(driver.AnswerMessageBox(found, UI_IDRETRY, SHORT_MS));
    EXPECT_TRUE(Contains(driver.LastError(), "has no button 4")) << driver.LastError();
    EXPECT_TRUE(IsWindowVisible(found.Handle));

    ASSERT_TRUE(driver.AnswerMessageBox(found, box.Answer, WAIT_MS)) << driver.LastError();
    DWORD code = 0;
    ASSERT_TRUE(driver.WaitExit(WAIT_MS, &code)) << driver.LastError();
    EXPECT_EQ(box.ExitCode, code);
  }
}

// ---- the dialog

TEST(UiDriverDialog, FillsInAndSubmitsTheDialog) {
  UIDRIVER driver;
  ASSERT_TRUE(driver.Start(Fixture("dialog"))) << driver.LastError();
  HWND dialog = driver.WaitWindow(DIALOG, FIXTURE_TITLE, WAIT_MS);
  ASSERT_NE(nullptr, dialog) << driver.LastError();

  std::string text;
  ASSERT_TRUE(driver.WindowTitle(dialog, text));
  EXPECT_EQ(FIXTURE_TITLE, text);
  ASSERT_TRUE(driver.ControlText(dialog, ID_LABEL, text)) << driver.LastError();
  EXPECT_EQ("Name:", text);
  // The unnumbered label has the message box text's id, yet the dialog is no message box.
  ASSERT_TRUE(driver.ControlText(dialog, ID_UNNUMBERED, text)) << driver.LastError();
  EXPECT_EQ("Enter a name and press OK.", text);
  EXPECT_FALSE(driver.IsMessageBox(dialog));
  UIMSGBOX none;
  EXPECT_FALSE(driver.WaitMessageBox("", SHORT_MS, none));

  bool sawEdit = false;
  bool sawDisabled = false;
  for (const UICONTROL& control : driver.Controls(dialog)) {
    sawEdit = sawEdit || (control.Id == ID_NAME && control.Class == "Edit" && control.Enabled && control.Visible);
    sawDisabled = sawDisabled || (control.Id == ID_DISABLED && control.Text == "Disabled" && !control.Enabled);
  }
  EXPECT_TRUE(sawEdit) << driver.Describe(dialog);
  EXPECT_TRUE(sawDisabled) << driver.Describe(dialog);

  const std::string name = "Ada Lovelace ü";
  ASSERT_TRUE(driver.SetText(dialog, ID_NAME, name)) << driver.LastError();
  ASSERT_TRUE(driver.ControlText(dialog, ID_NAME, text)) << driver.LastError();
  EXPECT_EQ(name, text);

  // On, off and on again: each direction must really change the box.
  for (bool wanted : {true, false, true}) {
    ASSERT_TRUE(driver.SetCheck(dialog, ID_REMEMBER, wanted, WAIT_MS)) << driver.LastError();
    bool checked = !wanted;
    ASSERT_TRUE(driver.IsChecked(dialog, ID_REMEMBER, checked)) << driver.LastError();
    EXPECT_EQ(wanted, checked);
  }

  // What a user could not click is refused, with the reason.
  const struct {
    int Id;
    const char* Reason;
  } refused[] = {{ID_DISABLED, "is disabled"}, {999, "no control 999"}, {ID_NAME, "not a button"}};
  for (const auto& click : refused) {
    SCOPED_TRACE(click.Id);
    EXPECT_FALSE(driver.Click(dialog, click.Id));
    EXPECT_TRUE(Contains(driver.LastError(), click.Reason)) << driver.LastError();
  }
  EXPECT_FALSE(driver.SetCheck(dialog, ID_NAME, true, SHORT_MS));

  ASSERT_TRUE(driver.Click(dialog, IDOK)) << driver.LastError();
  UIMSGBOX result;
  ASSERT_TRUE(driver.WaitMessageBox("Result", WAIT_MS, result)) << driver.LastError();
  EXPECT_EQ("name=" + name + ";remember=1", result.Text);
  // The open box makes its owner modal: the dialog's buttons cannot be clicked now.
  EXPECT_FALSE(driver.Click(dialog, IDCANCEL));
  EXPECT_TRUE(Contains(driver.LastError(), "disabled window")) << driver.LastError();
  UIMSGBOX other;
  EXPECT_FALSE(driver.WaitMessageBox("Another title", SHORT_MS, other));

  ASSERT_TRUE(driver.AnswerMessageBox(result, UI_IDOK, WAIT_MS)) << driver.LastError();
  DWORD code = 0;
  ASSERT_TRUE(driver.WaitExit(WAIT_MS, &code)) << driver.LastError();
  EXPECT_EQ(EXIT_DIALOG_OK, code);
}

// ---- waits that must give up

TEST(UiDriverWaits, GiveUpWithAMessageNamingWhatWasAwaited) {
  UIDRIVER driver;
  EXPECT_EQ(nullptr, driver.WaitWindow(DIALOG, "", SHORT_MS));
  EXPECT_TRUE(Contains(driver.LastError(), "no program was started")) << driver.LastError();

  EXPECT_FALSE(driver.Start("\"" + ProgramFolder() + "\\no-such-program.exe\""));
  EXPECT_TRUE(Contains(driver.LastError(), "no-such-program.exe")) << driver.LastError();

  // A program that runs but never shows a window.
  ASSERT_TRUE(driver.Start(Fixture("wait"))) << driver.LastError();
  EXPECT_FALSE(driver.Start(Fixture("wait")));
  EXPECT_TRUE(Contains(driver.LastError(), "still runs")) << driver.LastError();
  EXPECT_EQ(nullptr, driver.WaitWindow(DIALOG, "Never", SHORT_MS));
  EXPECT_TRUE(Contains(driver.LastError(), "no visible window of class \"#32770\" titled \"Never\" within 300 ms"))
      << driver.LastError();
  EXPECT_TRUE(Contains(driver.LastError(), "(running)")) << driver.LastError();
  UIMSGBOX box;
  EXPECT_FALSE(driver.WaitMessageBox("", SHORT_MS, box));
  EXPECT_TRUE(Contains(driver.LastError(), "no message box within 300 ms")) << driver.LastError();
  EXPECT_FALSE(driver.WaitExit(SHORT_MS));
  EXPECT_TRUE(Contains(driver.LastError(), "still runs after 300 ms")) << driver.LastError();
  ASSERT_TRUE(driver.Kill()) << driver.LastError();
  EXPECT_FALSE(driver.IsRunning());

  // A program that ends without a window ends the wait at once, with its exit code.
  ASSERT_TRUE(driver.Start(Fixture("quit 5"))) << driver.LastError();
  EXPECT_EQ(nullptr, driver.WaitWindow(DIALOG, FIXTURE_TITLE, WAIT_MS));
  EXPECT_TRUE(Contains(driver.LastError(), "exited with code 5")) << driver.LastError();
  DWORD code = 0;
  ASSERT_TRUE(driver.WaitExit(WAIT_MS, &code)) << driver.LastError();
  EXPECT_EQ(5u, code);
}

TEST(UiDriverWaits, HungProgramCannotHangTheDriver) {
  UIDRIVER driver;
  driver.SetMessageTimeout(500);
  ASSERT_TRUE(driver.Start(Fixture("dialog"))) << driver.LastError();
  HWND dialog = driver.WaitWindow(DIALOG, FIXTURE_TITLE, WAIT_MS);
  ASSERT_NE(nullptr, dialog) << driver.LastError();
  ASSERT_TRUE(driver.Click(dialog, ID_FREEZE)) << driver.LastError();
  // The fixture renames its window just before it stops answering.
  ASSERT_EQ(dialog, driver.WaitWindow(DIALOG, "Frozen", WAIT_MS)) << driver.LastError();

  std::string text;
  EXPECT_FALSE(driver.ControlText(dialog, ID_NAME, text));
  EXPECT_TRUE(Contains(driver.LastError(), "did not answer")) << driver.LastError();
  EXPECT_FALSE(driver.SetText(dialog, ID_NAME, "x"));
  EXPECT_FALSE(driver.SetCheck(dialog, ID_REMEMBER, true, WAIT_MS));
  // The description of a hung window still comes back, marking what it could not read.
  EXPECT_TRUE(Contains(driver.DescribeWindows(), "<no answer>"));
  ASSERT_TRUE(driver.Kill()) << driver.LastError();
}

// ---- processes

// A program that hands over to a copy of itself (as a relocated uninstaller
// does) stays the program: its copy's windows are found, and killing the
// program or dropping the driver ends the copy too.
TEST(UiDriverProcesses, FollowsAndEndsTheProcessesTheProgramStarts) {
  std::vector<HANDLE> copies;
  {
    UIDRIVER driver;
    ASSERT_TRUE(driver.Start(Fixture("relaunch question Copy \"From the copy\""))) << driver.LastError();
    DWORD code = 99;
    ASSERT_TRUE(driver.WaitExit(WAIT_MS, &code)) << driver.LastError();
    EXPECT_EQ(0u, code);
    UIMSGBOX box;
    ASSERT_TRUE(driver.WaitMessageBox("Copy", WAIT_MS, box)) << driver.LastError();
    EXPECT_EQ("From the copy", box.Text);
    ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDNO, WAIT_MS)) << driver.LastError();

    ASSERT_TRUE(driver.Start(Fixture("relaunch wait"))) << driver.LastError();
    ASSERT_TRUE(driver.WaitExit(WAIT_MS)) << driver.LastError();
    EXPECT_TRUE(driver.IsRunning());
    ASSERT_TRUE(driver.Kill()) << driver.LastError();
    EXPECT_FALSE(driver.IsRunning());

    // The copy outlives the started process until the driver goes.
    ASSERT_TRUE(driver.Start(Fixture("relaunch wait"))) << driver.LastError();
    ASSERT_TRUE(driver.WaitExit(WAIT_MS)) << driver.LastError();
    for (DWORD id : driver.ProgramProcesses()) copies.push_back(OpenProcess(SYNCHRONIZE, FALSE, id));
    ASSERT_EQ(1u, copies.size());
    ASSERT_NE(nullptr, copies[0]);
  }
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(copies[0], WAIT_MS));
  CloseHandle(copies[0]);
}

// ---- screenshots

TEST(UiDriverScreenshot, SavesTheWindowAsABmpFile) {
  UIDRIVER driver;
  ASSERT_TRUE(driver.Start(Fixture("dialog"))) << driver.LastError();
  HWND dialog = driver.WaitWindow(DIALOG, FIXTURE_TITLE, WAIT_MS);
  ASSERT_NE(nullptr, dialog) << driver.LastError();
  ASSERT_TRUE(driver.SetText(dialog, ID_NAME, "screenshot")) << driver.LastError();

  const fs::path file = Artifact("fixture-dialog.bmp");
  ASSERT_TRUE(driver.SaveScreenshot(dialog, UiUtf8(file.wstring()))) << driver.LastError();
  const std::string bytes = ReadFile(file);
  BITMAPFILEHEADER head = {};
  BITMAPINFOHEADER info = {};
  ASSERT_GE(bytes.size(), sizeof(head) + sizeof(info));
  memcpy(&head, bytes.data(), sizeof(head));
  memcpy(&info, bytes.data() + sizeof(head), sizeof(info));
  RECT rect;
  GetWindowRect(dialog, &rect);
  EXPECT_EQ(0x4D42, head.bfType);
  EXPECT_EQ(bytes.size(), head.bfSize);
  EXPECT_EQ(rect.right - rect.left, info.biWidth);
  EXPECT_EQ(rect.bottom - rect.top, info.biHeight);
  EXPECT_EQ(24, info.biBitCount);
  EXPECT_EQ(static_cast<DWORD>(BI_RGB), info.biCompression);
  const size_t stride = (static_cast<size_t>(info.biWidth) * 3 + 3) & ~size_t(3);
  ASSERT_EQ(head.bfOffBits + stride * info.biHeight, bytes.size());

  // A drawn dialog has a face, text, an edit field's white and a frame: a
  // blank or black capture has one colour.
  std::set<unsigned> colours;
  for (int row = 0; row < info.biHeight; ++row)
    for (int column = 0; column < info.biWidth; ++column) {
      const unsigned char* pixel =
          reinterpret_cast<const unsigned char*>(bytes.data()) + head.bfOffBits + row * stride + column * 3;
      colours.insert(pixel[0] | pixel[1] << 8 | pixel[2] << 16);
    }
  EXPECT_GE(colours.size(), 3u);

  EXPECT_FALSE(driver.SaveScreenshot(dialog, UiUtf8(Artifact("no-such-folder").wstring()) + "\\shot.bmp"));
  EXPECT_TRUE(Contains(driver.LastError(), "cannot create")) << driver.LastError();
}

// ---- e2edriver

struct SCENARIOCASE {
  const char* Name;
  const char* Steps;
  DWORD ExitCode;
  std::vector<const char*> Output;  // parts the log must contain
};

TEST(E2eDriver, PlaysScenariosAndStopsAtTheFirstFailure) {
  const SCENARIOCASE cases[] = {
      {"dialog",
       "# fills in the fixture's dialog\n"
       "start \"%FIXTURE%\" dialog\n"
       "window #32770 \"Fixture Dialog\"\n"
       "expect-text 100 Name:\n"
       "expect-state 103 disabled\n"
       "set-text 101 \"Grace \"\"Amazing\"\" Hopper\"\n"
       "check 102\n"
       "expect-state 102 checked\n"
       "screenshot \"%ARTIFACTS%\\scenario-dialog.bmp\"\n"
       "click 1\n"
       "msgbox Result \"name=Grace \"\"Amazing\"\" Hopper;remember=1\" ok\n"
       "exit 100\n",
       0,
       {"line 3: window #32770 \"Fixture Dialog\" ... ok", "all 11 steps passed"}},
      {"question",
       "start \"%FIXTURE%\" question Question \"Go on?\\nReally?\"\n"
       "msgbox ~Quest \"Go on?\\nReally?\" no\n"
       "exit 7\n",
       0,
       {"all 3 steps passed"}},
      {"wrong-text",
       "start \"%FIXTURE%\" dialog\n"
       "window * ~Fixture\n"
       "expect-text 100 Nom:\n"
       "click 2\n",
       1,
       {"line 3: expect-text 100 Nom: ... FAILED", "line 3: control 100 holds \"Name:\", expected \"Nom:\""}},
      {"wrong-exit-code",
       "start \"%FIXTURE%\" quit 3\n"
       "exit 4\n",
       1,
       {"exited with code 3, expected 4"}},
      {"no-window",
       "timeout 300\n"
       "start \"%FIXTURE%\" wait\n"
       "window #32770 Never\n",
       1,
       {"line 3: no visible window of class \"#32770\" titled \"Never\" within 300 ms"}},
      {"wrong-lines",
       "clik 1\n"
       "click\n"
       "msgbox a b maybe\n"
       "set-text 101 \"open\n",
       2,
       {"line 1: unknown command \"clik\"", "line 2: click takes 1 argument(s), not 0", "line 3: not a button",
        "line 4: a double quote is not closed"}},
  };
  const std::string driverPath = ProgramFolder() + "\\e2edriver.exe";
  const std::string fixture = ProgramFolder() + "\\msgboxapp.exe";
  const std::string artifacts = UiUtf8(ArtifactDir().wstring());
  for (const SCENARIOCASE& scenario : cases) {
    SCOPED_TRACE(scenario.Name);
    const fs::path steps = Artifact(std::string("scenario-") + scenario.Name + ".txt");
    const fs::path log = Artifact(std::string("scenario-") + scenario.Name + ".log");
    std::ofstream(steps, std::ios::binary) << scenario.Steps;
    UIDRIVER driver;
    ASSERT_TRUE(driver.Start("\"" + driverPath + "\" \"" + UiUtf8(steps.wstring()) + "\" \"FIXTURE=" + fixture +
                                 "\" \"ARTIFACTS=" + artifacts + "\"",
                             UiUtf8(log.wstring())))
        << driver.LastError();
    DWORD code = 0;
    ASSERT_TRUE(driver.WaitExit(60000, &code)) << driver.LastError();
    const std::string output = ReadFile(log);
    EXPECT_EQ(scenario.ExitCode, code) << output;
    for (const char* part : scenario.Output) EXPECT_TRUE(Contains(output, part)) << part << "\n" << output;
  }
  EXPECT_TRUE(fs::exists(Artifact("scenario-dialog.bmp")));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char option[] = "--artifacts=";
  for (int n = 1; n < argc; ++n)
    if (strncmp(argv[n], option, strlen(option)) == 0) ArtifactFolder() = argv[n] + strlen(option);
  return RUN_ALL_TESTS();
}
