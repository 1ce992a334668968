// The copy page against the person at the keyboard. The product's
// service.exe (the test program) holds the copy at its end until the test
// lets it go, so that what the person does lands while the copy still runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setuprun.h"
#include "storedzip.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

constexpr int IDC_COPY_STATUS = 201;
constexpr int IDC_DESKTOP_ICON = 301;
constexpr int IDS_COPY_STATUS_DONE = 2911;

class CopyPageTest : public WizardRunTest {
 protected:
  void TearDown() override {
    RemoveTree(ProgramsFolder() + "\\" + group_);
    DeleteFileA((ShellFolder("Desktop") + "\\Demo.LNK").c_str());
    WizardRunTest::TearDown();
  }

  // A stopped service that, started again after the copy, waits for Release.
  void HoldTheCopyAtItsEnd() {
    RemoveTree(target_);
    CreateDirectoryA(target_.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((ModuleFolder() + "\\service.exe").c_str(), (target_ + "\\service.exe").c_str(), FALSE));
    WriteAll(target_ + "\\service-exit.txt", "/STOP 0\n/START wait\n");
  }
  bool WaitHeld() {
    for (int i = 0; i < 400; ++i) {
      if (ReadAll(target_ + "\\service-calls.txt").find("/START") != std::string::npos) return true;
      Sleep(50);
    }
    return false;
  }
  void Release() { WriteAll(target_ + "\\service-go.txt", "go"); }

  // The copy's files in the product folder: staged beside their targets,
  // or, with members, the members' own (new ones are written at their names).
  std::vector<std::string> CopiedFiles(bool members) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((target_ + "\\*").c_str(), &found);
    while (search != INVALID_HANDLE_VALUE) {
      const std::string name = found.cFileName;
      const bool staged = name.rfind("~az", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp";
      if (staged || (members && name.rfind("big", 0) == 0)) names.push_back(name);
      if (!FindNextFileA(search, &found)) break;
    }
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    return names;
  }

  std::string group_ = "Demo Copy Page";
};

// NoCopyComplete steps on by itself. A Next the person pressed first has
// moved the wizard on already: the step arrives on the shortcuts page and
// must not pass it too. The click is sent while the copy is held, so the
// order is certain; a click the moment Next comes on meets the same order.
TEST_F(CopyPageTest, AClickOnNextAndTheAutomaticStepAdvanceOnePage) {
  InstallProgram();
  HoldTheCopyAtItsEnd();
  WriteConfig("NoCopyComplete=1\r\nNoFinalPopup=1\r\nDesktopIcon=2\r\nStartmenuName=" + group_ +
              "\r\nStartmenuOpts=Demo;*demo.txt\r\n");
  UIDRIVER driver;
  HWND frame = ToCopyPage(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(WaitHeld());
  HWND next = driver.FindControl(frame, IDC_NEXT);
  ASSERT_TRUE(PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDC_NEXT, BN_CLICKED), LPARAM(next)));
  Release();

  // The shortcuts page stays until the person is done with it.
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2916)));
  ASSERT_TRUE(driver.SetCheck(frame, IDC_DESKTOP_ICON, false, WAIT_MS)) << driver.LastError();
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT)) << driver.LastError();
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
  EXPECT_EQ(0u, Finish(driver, frame, false));
  EXPECT_TRUE(Exists(ProgramsFolder() + "\\" + group_ + "\\Demo.LNK"));
  EXPECT_FALSE(Exists(ShellFolder("Desktop") + "\\Demo.LNK"));  // the choice made on the page
}

// Closing the frame or pressing Escape while members are written cannot
// stop the copy halfway: it is kept, and once the copy has ended it is the
// Cancel the page then offers, with its question. Continuing shows the copy
// page finished; cancelling ends the wizard with the product copied, its
// service running again and no shortcuts.
TEST_F(CopyPageTest, CloseOrEscapeWhileCopyingAsksWhenTheCopyHasEnded) {
  InstallProgram();
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < 4; ++i) members.emplace_back("big" + std::to_string(i) + ".bin", std::string(16 << 20, char('a' + i)));
  members.emplace_back("setup.tmp", "scratch");
  WriteAll(app_ + "\\setup.fil", StoredZip(members));
  WriteConfig("NoFinalPopup=1\r\nDeleteAfterExtract=setup.tmp\r\nStartmenuName=" + group_ +
              "\r\nStartmenuOpts=Demo;*big0.bin\r\n");
  const struct {
    const char* Name;
    bool Escape;  // else the close button
    int Answer;
  } cases[] = {
      {"close, continue", false, UI_IDYES},
      {"close, cancel", false, UI_IDNO},
      {"Escape, continue", true, UI_IDYES},
      {"Escape, cancel", true, UI_IDNO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    DeleteUninstallEntry();
    HoldTheCopyAtItsEnd();
    UIDRIVER driver;
    HWND frame = ToCopyPage(driver);
    ASSERT_NE(frame, nullptr);
    // The copy holds at its end until Release: a member seen means the
    // key below comes while the copy runs.
    bool copying = false;
    for (int i = 0; i < 20000 && !copying; ++i) {
      copying = !CopiedFiles(true).empty();
      if (!copying) Sleep(1);
    }
    ASSERT_TRUE(copying) << "no member was seen while the copy ran";
    ASSERT_TRUE(c.Escape ? driver.PressKey(frame, VK_ESCAPE) : driver.CloseWindow(frame)) << driver.LastError();
    ASSERT_TRUE(WaitHeld());
    Release();

    UIMSGBOX box;
    ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError() << "\n" << driver.DescribeWindows();
    EXPECT_EQ(box.Text, Title(IDS_SETUP_CANCEL_QUESTION));
    // Asked only once the copy is whole: every member complete, none staged, the entry written.
    EXPECT_TRUE(CopiedFiles(false).empty());
    for (const auto& member : members)
      EXPECT_EQ(ReadAll(target_ + "\\" + member.first).size(), member.second.size()) << member.first;
    EXPECT_EQ(EntryValue("UninstallFiles"), "big0.bin|big1.bin|big2.bin|big3.bin|setup.tmp");
    ASSERT_TRUE(driver.AnswerMessageBox(box, c.Answer, WAIT_MS));

    if (c.Answer == UI_IDYES) {
      ASSERT_TRUE(WaitHeading(driver, frame, Title(2906)));
      ASSERT_TRUE(WaitEnabled(driver, frame, IDC_NEXT));
      std::string status;
      EXPECT_TRUE(driver.ControlText(frame, IDC_COPY_STATUS, status));
      EXPECT_EQ(status, Title(IDS_COPY_STATUS_DONE));
      ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
      ASSERT_TRUE(PassShortcutsPage(driver, frame));
      ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
      EXPECT_EQ(0u, Finish(driver, frame, false));
    } else {
      DWORD exitCode = 0xDEAD;
      EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode)) << driver.DescribeWindows();
      EXPECT_EQ(exitCode, 0u);
    }
    // Cancelled, the installation is undone: its files and entry are gone, and
    // the service, stopped again while its files were put back, runs.
    const bool installed = c.Answer == UI_IDYES;
    EXPECT_EQ(Exists(ProgramsFolder() + "\\" + group_ + "\\Demo.LNK"), installed);
    EXPECT_EQ(EntryValue("UninstallPath"), installed ? target_ : "<no entry>");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Exists(target_ + "\\big" + std::to_string(i) + ".bin"), installed) << i;
    const std::string calls = "/STOP " + target_ + "\n/START " + target_ + "\n";
    EXPECT_EQ(ReadAll(target_ + "\\service-calls.txt"), installed ? calls : calls + calls);
    EXPECT_FALSE(Exists(target_ + "\\setup.tmp"));  // DeleteAfterExtract, cancelled or not
    EXPECT_TRUE(CopiedFiles(false).empty());
    RemoveTree(ProgramsFolder() + "\\" + group_);
  }
}

}  // namespace
