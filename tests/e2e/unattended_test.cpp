// Unattended runs end to end: /SILENT and /VERYSILENT install what a person
// clicking through the wizard with its preset choices installs, with the same
// hook events; the options choose folder and shortcuts; the exit code tells a
// script what happened; and a silent removal is finished when its command returns.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setuprun.h"
#include "snapshot.h"
#include "storedzip.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

constexpr DWORD EXIT_NOT_STARTED = 1;
constexpr DWORD EXIT_MEMBER_FAILED = 3;
constexpr DWORD EXIT_NO_LANGUAGE = 99;

class UnattendedTest : public WizardRunTest {
 protected:
  void SetUp() override {
    WizardRunTest::SetUp();
    group_ = "Demo Unattended " + iniKey_;
  }
  void TearDown() override {
    SetEnvironmentVariableA("SAMPLEHOOK_LOG", nullptr);
    RemoveTree(ProgramsFolder() + "\\" + group_);
    DeleteFileA((ShellFolder("Desktop") + "\\Demo.LNK").c_str());
    WizardRunTest::TearDown();
  }

  void WriteProduct() {
    WriteAll(app_ + "\\setup.fil", StoredZip({{"demo.txt", "demo"}, {"bin/demo.exe", "MZ demo"}, {"logs/dummy.tmp", ""}}));
    WriteConfig("NoFinalPopup=1\r\nStartmenuName=" + group_ + "\r\nDesktopIcon=2\r\nStartmenuUninstall=1\r\n"
                "StartmenuOpts=Demo;*bin\\\\demo.exe\r\nFileTypes=.dmq;DemoUnattended.Document=Demo Document;"
                "bin\\\\demo.exe %1;bin\\\\demo.exe;\r\nCopyToDest=setup.exe|setupenglish.dll|setupgerman.dll\r\n");
  }

  // The files below a folder, one a line, for a failure's message.
  static std::string Listing(const std::string& folder) {
    std::string lines;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    while (search != INVALID_HANDLE_VALUE) {
      const std::string name = found.cFileName;
      if (name != "." && name != "..") {
        lines += folder + "\\" + name + "\n";
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) lines += Listing(folder + "\\" + name);
      }
      if (!FindNextFileA(search, &found)) break;
    }
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    return lines;
  }

  std::string group_;
};

// The clicked-through installation and both unattended ones change the
// machine alike, and the hook sees the same events; each is then removed by
// the entry's quiet command, which returns only when the product is gone.
TEST_F(UnattendedTest, SilentRunsInstallWhatTheWizardInstalls) {
  InstallProgram();
  InstallHook(app_);
  // Outside the test's scratch folder, which the snapshots leave out.
  target_ = "C:\\Program Files\\Arvex Unattended\\" + iniKey_;
  WriteProduct();
  std::vector<std::string> changes, events;
  for (const char* option : {"", "/SILENT", "/VERYSILENT"}) {
    SCOPED_TRACE(*option ? option : "clicked through");
    const std::string log = root_ + "\\hook" + (*option ? option + 1 : "") + ".txt";
    SetEnvironmentVariableA("SAMPLEHOOK_LOG", log.c_str());
    const SNAPSHOT before = TakeSnapshot({root_});
    if (!*option) {
      UIDRIVER driver;
      HWND frame = StartWizard(driver);
      ASSERT_NE(frame, nullptr);
      ClickThroughFromWelcome(driver, frame);
    } else {
      bool windowless = false;
      EXPECT_EQ(RunUnattended("\"" + app_ + "\\setup.exe\" " + option, &windowless), 0u);
      if (std::string(option) == "/VERYSILENT") {
        EXPECT_TRUE(windowless);
      }
    }
    std::string lines;
    for (const std::string& line : SnapshotDifference(before, TakeSnapshot({root_}))) lines += line + "\n";
    changes.push_back(lines);
    events.push_back(ReadAll(log));
    EXPECT_NE(lines.find(target_ + "\\bin\\demo.exe"), std::string::npos) << lines;
    EXPECT_TRUE(Exists(ShellFolder("Desktop") + "\\Demo.LNK"));

    const std::string quiet = EntryValue("QuietUninstallString");
    EXPECT_EQ(quiet, "\"" + target_ + "\\Setup.exe\" -remove \"" + iniKey_ + "\" /VERYSILENT");
    bool windowless = false;
    EXPECT_EQ(RunUnattended(quiet + " /REMOVEALL", &windowless), 0u);
    EXPECT_TRUE(windowless);
    // The moment the command returns, the product is gone.
    EXPECT_FALSE(Exists(target_)) << Listing(target_);
    EXPECT_EQ(EntryValue("UninstallPath"), "<no entry>");
    EXPECT_FALSE(Exists(ProgramsFolder() + "\\" + group_));
    EXPECT_FALSE(Exists(ShellFolder("Desktop") + "\\Demo.LNK"));
    EXPECT_EQ(ClassesValue(".dmq"), "<missing>");
  }
  EXPECT_EQ(changes[1], changes[0]);
  EXPECT_EQ(changes[2], changes[0]);
  EXPECT_FALSE(events[0].empty());
  EXPECT_EQ(events[1], events[0]);
  EXPECT_EQ(events[2], events[0]);
}

// The folder and shortcut options, each as documented.
TEST_F(UnattendedTest, OptionsChooseFolderAndShortcuts) {
  InstallProgram();
  WriteProduct();
  const std::string blanks = root_ + "\\My Apps\\Demo Folder";
  const struct {
    const char* Name;
    std::string Options;
    std::string Folder;
    bool Group, Desktop;
  } cases[] = {
      {"folder with blanks, current user, no desktop icon",
       "/VERYSILENT /DIR=\"" + blanks + "\" /CURRENTUSER /NODESKTOPICON", blanks, true, false},
      {"no start menu, letter case and dashes ignored", "-silent -NoStartMenu", target_, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(RunUnattended("\"" + app_ + "\\setup.exe\" " + c.Options), 0u);
    EXPECT_EQ(ReadAll(c.Folder + "\\bin\\demo.exe"), "MZ demo");
    EXPECT_EQ(EntryValue("UninstallPath"), c.Folder);
    EXPECT_EQ(Exists(ProgramsFolder() + "\\" + group_ + "\\Demo.LNK"), c.Group);
    EXPECT_EQ(Exists(ShellFolder("Desktop") + "\\Demo.LNK"), c.Desktop);
    EXPECT_EQ(RunUnattended("\"" + c.Folder + "\\Setup.exe\" -remove \"" + iniKey_ + "\" /VERYSILENT /REMOVEALL"), 0u);
    EXPECT_FALSE(Exists(c.Folder)) << Listing(c.Folder);
  }
}

// What could not be done shows in the exit code, and leaves no entry.
TEST_F(UnattendedTest, FailuresEndWithTheirExitCodes) {
  InstallProgram();
  // A damaged member: no retry, no entry, and the folder as it was: the
  // member written before it is taken back, the product's service stopped
  // while its files are put back and running again.
  WriteAll(app_ + "\\setup.fil", StoredZip({{"good.txt", "good"}, {"bad.txt", "bad"}}, "bad.txt"));
  WriteConfig("NoFinalPopup=1\r\n");
  CreateDirectoryA(target_.c_str(), nullptr);
  WriteAll(target_ + "\\earlier.txt", "earlier");
  ASSERT_TRUE(CopyFileA((ModuleFolder() + "\\service.exe").c_str(), (target_ + "\\service.exe").c_str(), FALSE));
  WriteAll(target_ + "\\service-exit.txt", "/STOP 0\n");
  EXPECT_EQ(RunUnattended("\"" + app_ + "\\setup.exe\" /VERYSILENT"), EXIT_MEMBER_FAILED);
  EXPECT_EQ(EntryValue("UninstallPath"), "<no entry>");
  EXPECT_EQ(ReadAll(target_ + "\\earlier.txt"), "earlier");
  EXPECT_FALSE(Exists(target_ + "\\bad.txt"));
  EXPECT_FALSE(Exists(target_ + "\\good.txt"));
  const std::string calls = "/STOP " + target_ + "\n/START " + target_ + "\n";
  EXPECT_EQ(ReadAll(target_ + "\\service-calls.txt"), calls + calls);

  // Without its configuration the setup cannot start.
  DeleteFileA((app_ + "\\setup.cfg").c_str());
  bool windowless = false;
  EXPECT_EQ(RunUnattended("\"" + app_ + "\\setup.exe\" /VERYSILENT", &windowless), EXIT_NOT_STARTED);
  EXPECT_TRUE(windowless);

  // An unknown product cannot be removed.
  EXPECT_EQ(RunUnattended("\"" + app_ + "\\setup.exe\" -remove \"NoSuchProduct" + iniKey_ + "\" /VERYSILENT"),
            EXIT_NOT_STARTED);
}

// An archive that cannot be read is a failure like a damaged member: exit
// code 3 and no entry, however the run treats internal checks; an archive
// behind a self-extracting stub installs.
TEST_F(UnattendedTest, AnUnreadableArchiveIsAFailure) {
  InstallProgram();
  const std::vector<std::pair<std::string, std::string>> members = {{"demo.txt", std::string(3000, 'd')},
                                                                    {"bin/demo.exe", "MZ demo"}};
  const std::string archive = StoredZip(members);
  std::vector<STOREDMEMBER> stored;
  for (const auto& m : members) stored.push_back(STOREDMEMBER{m.first, m.second});
  const struct {
    const char* Name;
    std::string Archive;
    DWORD ExitCode;
  } cases[] = {
      {"cut at 60%", archive.substr(0, archive.size() * 6 / 10), EXIT_MEMBER_FAILED},
      {"an HTML page", "<!DOCTYPE html>\r\n<html><body><h1>404 Not Found</h1></body></html>\r\n", EXIT_MEMBER_FAILED},
      {"an empty file", "", EXIT_MEMBER_FAILED},
      {"an archive without members", StoredZip({}), EXIT_MEMBER_FAILED},
      {"behind a stub", StoredZipOf(stored, "MZ" + std::string(1000, '\x90')), 0},
  };
  WriteConfig("NoFinalPopup=1\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    DeleteUninstallEntry();
    RemoveTree(target_);
    WriteAll(app_ + "\\setup.fil", c.Archive);
    bool windowless = false;
    EXPECT_EQ(RunUnattended("\"" + app_ + "\\setup.exe\" /VERYSILENT /NOASSERT", &windowless), c.ExitCode);
    EXPECT_TRUE(windowless);
    EXPECT_EQ(EntryValue("UninstallFiles"), c.ExitCode == 0 ? "demo.txt|bin/demo.exe" : "<no entry>");
  }
}

// A setup.cfg saved by an editor as UTF-16 installs as the same file in
// Windows-1252 does, entry and all; one saved without its byte-order mark is
// refused before anything is installed.
TEST_F(UnattendedTest, ConfigurationsInOtherEncodingsAreReadOrRefused) {
  InstallProgram();
  WriteConfig("NoFinalPopup=1\r\nProtectedFiles=D\xE9mo.ini\r\n");
  const std::string text = ReadAll(app_ + "\\setup.cfg");
  std::string unmarked;  // Latin-1 text: each byte is its UTF-16 unit's low byte
  for (char c : text) unmarked += std::string{c, '\0'};
  const std::string utf16le = "\xFF\xFE" + unmarked;
  const struct {
    const char* Name;
    std::string Bytes;
    DWORD ExitCode;
  } cases[] = {
      {"UTF-16 with its mark", utf16le, 0},
      {"UTF-16 without its mark", unmarked, EXIT_NOT_STARTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    DeleteUninstallEntry();
    RemoveTree(target_);
    WriteAll(app_ + "\\setup.cfg", c.Bytes);
    bool windowless = false;
    EXPECT_EQ(RunUnattended("\"" + app_ + "\\setup.exe\" /VERYSILENT", &windowless), c.ExitCode);
    EXPECT_TRUE(windowless);
    EXPECT_EQ(Exists(target_ + "\\demo.txt"), c.ExitCode == 0) << Listing(target_);
    EXPECT_EQ(EntryValue("UninstallFiles"), c.ExitCode == 0 ? "demo.txt" : "<no entry>");
    EXPECT_EQ(EntryValue("UninstallProtect"), c.ExitCode == 0 ? "D\xE9mo.ini" : "<no entry>");
  }
}

// A service.exe that never ends holds neither the installation nor the
// removal beyond the configured limit; it is left running, not killed.
TEST_F(UnattendedTest, HungServiceIsWaitedForOnlyUntilTheLimit) {
  InstallProgram();
  WriteConfig("NoFinalPopup=1\r\nWaitLimit=2\r\nCopyToDest=setup.exe|setupenglish.dll|setupgerman.dll\r\n");
  CreateDirectoryA(target_.c_str(), nullptr);
  ASSERT_TRUE(CopyFileA((ModuleFolder() + "\\service.exe").c_str(), (target_ + "\\service.exe").c_str(), FALSE));
  WriteAll(target_ + "\\service-exit.txt", "/STOP hang\n/UNINSTALL hang\n");
  const struct {
    const char* Name;
    std::string Command;
    const char* Calls;
    bool Installed;
  } runs[] = {
      {"installation", "\"" + app_ + "\\setup.exe\" /VERYSILENT", "/STOP $\n", true},
      {"removal", "", "/STOP $\n/STOP $\n/UNINSTALL $\n", false},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.Name);
    const std::string command = run.Command.empty() ? EntryValue("QuietUninstallString") : run.Command;
    UIDRIVER driver;
    ASSERT_TRUE(driver.Start(command)) << driver.LastError();
    DWORD exitCode = 0xDEAD;
    EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode)) << driver.LastError();
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(Exists(target_ + "\\demo.txt"), run.Installed);
    EXPECT_EQ(EntryValue("UninstallWaitLimit"), run.Installed ? "2" : "<no entry>");
    EXPECT_EQ(ReadAll(target_ + "\\service-calls.txt"), Replace(run.Calls, "$", target_));
    EXPECT_TRUE(driver.IsRunning()) << "the hung service.exe was ended";
    EXPECT_TRUE(driver.Kill()) << driver.LastError();
  }
}

// A /VERYSILENT run never shows a window: each box it could meet is answered
// by its documented default, and the run ends by itself with its exit code.
TEST_F(UnattendedTest, NoBoxOnAnyFailurePath) {
  const std::vector<std::string> allLanguages(std::begin(LANGUAGE_LIBRARIES), std::end(LANGUAGE_LIBRARIES));
  const struct {
    const char* Name;
    std::vector<std::string> Libraries;
    std::string Config;
    bool DamagedMember;
    DWORD ExitCode;
    bool Asserted;  // the check's report is in assert.log
  } cases[] = {
      {"a single backslash in a value", allLanguages, "Comment=C:\\Apps\\Demo\r\n", false, 0, true},
      {"a line without =", allLanguages, "just some words\r\n", false, 0, true},
      {"no language library", {}, "", false, EXIT_NO_LANGUAGE, false},
      {"a member that cannot be installed", allLanguages, "", true, EXIT_MEMBER_FAILED, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    RemoveTree(app_);
    RemoveTree(target_);
    DeleteUninstallEntry();
    CreateDirectoryA(app_.c_str(), nullptr);
    InstallProgram(c.Libraries);
    if (c.DamagedMember) WriteAll(app_ + "\\setup.fil", StoredZip({{"bad.txt", "bad"}}, "bad.txt"));
    WriteConfig("NoFinalPopup=1\r\n" + c.Config);
    bool windowless = false;
    EXPECT_EQ(RunUnattended("\"" + app_ + "\\setup.exe\" /VERYSILENT", &windowless), c.ExitCode);
    EXPECT_TRUE(windowless);
    EXPECT_EQ(ReadAll(app_ + "\\assert.log").find("Condition") != std::string::npos, c.Asserted);
    EXPECT_EQ(Exists(target_ + "\\demo.txt"), c.ExitCode == 0) << Listing(target_);
  }
}

}  // namespace
