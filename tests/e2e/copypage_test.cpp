// The copy page against the person at the keyboard. The product's
// service.exe (the test program) holds the copy at its end until the test
// lets it go, so that what the person does lands while the copy still runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "setuprun.h"
#include "storedzip.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

constexpr int IDC_DESKTOP_ICON = 301;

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

}  // namespace
