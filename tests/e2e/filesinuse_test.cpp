// Files in use end to end: a file of the product that a running program holds
// open (here the test itself, without sharing its writing or deletion) is
// replaced at the next restart. Windows is told through
// PendingFileRenameOperations; the run says so on the finish page and in its
// closing message, an unattended one with exit code 3010, and a run that is
// rolled back takes the replacement back.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pendingrenames.h"
#include "setuprun.h"
#include "storedzip.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

constexpr DWORD EXIT_MEMBER_FAILED = 3;
constexpr DWORD EXIT_RESTART_NEEDED = 3010;
constexpr int IDS_RESTART_NOTICE = 3016;
constexpr int IDC_FINISH_RESTART = 652;

class FilesInUseTest : public WizardRunTest {
 protected:
  void SetUp() override {
    WizardRunTest::SetUp();
    program_ = target_ + "\\bin\\demo.exe";
  }
  void TearDown() override {
    Release();
    WizardRunTest::TearDown();
  }

  // The product's program as an earlier version left it, running.
  void HoldProgram(bool readOnly = false) {
    CreateDirectoryA(target_.c_str(), nullptr);
    CreateDirectoryA((target_ + "\\bin").c_str(), nullptr);
    WriteAll(program_, "MZ old");
    if (readOnly) {
      ASSERT_TRUE(SetFileAttributesA(program_.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    held_ = CreateFileA(program_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held_, INVALID_HANDLE_VALUE);
  }
  void Release() {
    if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
    held_ = INVALID_HANDLE_VALUE;
  }

  // The replacements at the restart that name the product's program.
  std::vector<PENDINGRENAME> ProgramReplacements() {
    std::vector<PENDINGRENAME> found;
    for (const PENDINGRENAME& rename : PendingRenames())
      if (rename.Target == "!" + program_) found.push_back(rename);
    return found;
  }

  // The files the folder holds, one a line.
  static std::string FilesIn(const std::string& folder) {
    std::string names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    while (search != INVALID_HANDLE_VALUE) {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names += std::string(found.cFileName) + "\n";
      if (!FindNextFileA(search, &found)) break;
    }
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    return names;
  }

  std::string program_;
  HANDLE held_ = INVALID_HANDLE_VALUE;
  PENDINGRENAMESAVED savedRenames_;  // each test leaves the list as it found it
};

// Unattended: the held program is installed all the same, to take its place
// at the restart (losing its read-only bit, which would stop that), and the
// exit code says so; when the installation fails later, its rollback takes
// all that back, and the failure is what the exit code tells.
TEST_F(FilesInUseTest, UnattendedRunEndsWith3010OrTakesTheReplacementBack) {
  InstallProgram();
  const struct {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Members;
    DWORD ExitCode;
  } cases[] = {
      {"installed", {{"demo.txt", "demo"}, {"bin/demo.exe", "MZ new"}}, EXIT_RESTART_NEEDED},
      {"a later member damaged", {{"bin/demo.exe", "MZ new"}, {"bad.txt", "bad"}}, EXIT_MEMBER_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    DeleteUninstallEntry();
    RemoveTree(target_);
    WriteAll(app_ + "\\setup.fil", StoredZip(c.Members, "bad.txt"));
    WriteConfig("NoFinalPopup=1\r\n");
    HoldProgram(true);
    bool windowless = false;
    EXPECT_EQ(RunUnattended("\"" + app_ + "\\setup.exe\" /VERYSILENT", &windowless), c.ExitCode);
    EXPECT_TRUE(windowless);
    EXPECT_EQ(ReadAll(program_), "MZ old") << "the running program is left alone";
    EXPECT_EQ((GetFileAttributesA(program_.c_str()) & FILE_ATTRIBUTE_READONLY) != 0, c.ExitCode != EXIT_RESTART_NEEDED);
    const std::vector<PENDINGRENAME> replacements = ProgramReplacements();
    if (c.ExitCode == EXIT_RESTART_NEEDED) {
      EXPECT_EQ(EntryValue("UninstallFiles"), "demo.txt|bin/demo.exe");
      ASSERT_EQ(replacements.size(), 1u) << DescribePendingRenames();
      // The new program waits beside the old one, whole.
      const std::string staged = replacements[0].Source;
      EXPECT_EQ(Folder(staged), target_ + "\\bin");
      EXPECT_EQ(ReadAll(staged), "MZ new");
      EXPECT_EQ(FilesIn(target_ + "\\bin"), "demo.exe\n" + staged.substr(staged.rfind('\\') + 1) + "\n");
    } else {
      EXPECT_EQ(EntryValue("UninstallFiles"), "<no entry>");
      EXPECT_TRUE(replacements.empty()) << DescribePendingRenames();
      EXPECT_EQ(FilesIn(target_ + "\\bin"), "demo.exe\n") << "the staged program is deleted";
    }
    Release();
    savedRenames_.Restore();
  }
}

// The wizard says on its finish page and in its closing message that a
// restart completes the installation, and only when one does.
TEST_F(FilesInUseTest, FinishPageAndClosingMessageAskForTheRestart) {
  InstallProgram();
  WriteAll(app_ + "\\setup.fil", StoredZip({{"demo.txt", "demo"}, {"bin/demo.exe", "MZ new"}}));
  const std::string notice = Replace(Title(IDS_RESTART_NOTICE), "$PROGRAM", product_);
  const std::string complete = Replace(Title(IDS_SETUP_COMPLETE_MSG), "$PROGRAM", product_);
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "program running" : "program not running");
    DeleteUninstallEntry();
    RemoveTree(target_);
    WriteConfig("");
    if (held) HoldProgram();
    UIDRIVER driver;
    HWND frame = ToCopyPage(driver);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PassCopyPage(driver, frame));
    ASSERT_TRUE(PassShortcutsPage(driver, frame));
    ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
    HWND shown = driver.FindControl(frame, IDC_FINISH_RESTART);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(IsWindowVisible(shown) != FALSE, held);
    if (held) {
      std::string text;
      driver.ControlText(frame, IDC_FINISH_RESTART, text);
      EXPECT_EQ(text, notice);
      Screenshot(driver, frame, "finish-restart");
    }
    ASSERT_TRUE(driver.Click(frame, IDC_CANCEL)) << driver.LastError();
    UIMSGBOX box;
    ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError();
    EXPECT_EQ(box.Text, held ? complete + "\n\n" + notice : complete);
    EXPECT_TRUE(driver.AnswerMessageBox(box, UI_IDOK, WAIT_MS)) << driver.LastError();
    DWORD exitCode = 0xDEAD;
    EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode)) << driver.DescribeWindows();
    EXPECT_EQ(exitCode, 0u) << "a run with someone at the screen ends with 0";
    EXPECT_EQ(ProgramReplacements().size(), held ? 1u : 0u) << DescribePendingRenames();
    Release();
    savedRenames_.Restore();
  }
}

}  // namespace
