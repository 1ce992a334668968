// An installation that does not reach its finish page leaves the machine as
// it found it: cancelled on any page after the copy, given up on a damaged
// member, or killed while it copies and then undone by the product's next
// run. "As it found it" is the machine snapshot: the files of C: and of the
// desktop, and the registry; the service's record of its own calls and the
// removal's relocated uninstaller (marked for deletion at restart) aside.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fakefirewall.h"
#include "setuprun.h"
#include "snapshot.h"
#include "storedzip.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

constexpr DWORD EXIT_NOT_STARTED = 1;
constexpr DWORD EXIT_MEMBER_FAILED = 3;
constexpr DWORD KILLED = 0xC1;  // the exit code the test gives the process it ends
constexpr DWORD LONG_RUN_MS = 300000;
constexpr int IDS_COPY_TITLE = 2906;
constexpr int IDS_SHORTCUTS_TITLE = 2916;
constexpr int IDS_ADVERT_TITLE = 2914;
constexpr int IDS_DATAFOLDER_TITLE = 2920;
constexpr int IDS_DEFCONFIG_TITLE = 2922;
constexpr int IDC_DATA_APPDATA = 402;  // the data folder page's "application data" choice
const char* const SERVICE_CALLS = "service-calls.txt";

// A wizard page after the copy: its heading, and the choice made on it before Next (0: the preset).
struct PAGE {
  const char* Name;
  int TitleId;
  int Choice;
};
const PAGE COPY_PAGE = {"copy", IDS_COPY_TITLE, 0};
const PAGE SHORTCUTS_PAGE = {"shortcuts", IDS_SHORTCUTS_TITLE, 0};
const PAGE DEFCONFIG_PAGE = {"default configuration", IDS_DEFCONFIG_TITLE, 0};
const PAGE DATAFOLDER_PAGE = {"data folder", IDS_DATAFOLDER_TITLE, IDC_DATA_APPDATA};
const PAGE ADVERT_PAGE = {"advertisement", IDS_ADVERT_TITLE, 0};

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class InterruptionTest : public WizardRunTest {
 protected:
  void SetUp() override {
    WizardRunTest::SetUp();
    // Outside the scratch folder, which the snapshots leave out; its parent is made by the setup too.
    target_ = "C:\\Program Files\\Arvex Interruption " + std::to_string(GetCurrentProcessId()) + "\\Product";
    group_ = "Arvex Interruption " + std::to_string(GetCurrentProcessId());
    extension_ = ".ai" + std::to_string(GetCurrentProcessId() % 10000);
    documentClass_ = "ArvexInterruption.Document" + std::to_string(GetCurrentProcessId());
    firewallList_ = root_ + "\\firewall.txt";
    InstallProgram();
    ASSERT_TRUE(RegisterFakeFirewall(ModuleFolder() + "\\fakefirewall.dll", firewallList_));
    WriteAll(app_ + "\\advert.cfg", "Product=Demo Pro\r\nDescription=More.\r\nUrl=https://example.invalid/pro\r\n");
    service_ = ReadAll(ModuleFolder() + "\\service.exe");
  }

  void TearDown() override {
    UnregisterFakeFirewall();
    RemoveTree(ProgramsFolder() + "\\" + group_);
    DeleteFileA((ShellFolder("Desktop") + "\\" + product_ + ".LNK").c_str());
    RemoveTree(target_);
    RemoveDirectoryA(Folder(target_).c_str());
    // The file type, in the view the setup writes it to.
    HKEY classes = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &classes) == ERROR_SUCCESS) {
      for (const std::string& key : {extension_, documentClass_}) RegDeleteTreeA(classes, key.c_str());
      RegCloseKey(classes);
    }
    WizardRunTest::TearDown();
  }

  // The product's files of a version: a program, files whose contents change
  // between versions, a file of this version only, and the service program.
  std::vector<std::pair<std::string, std::string>> Members(const std::string& version, bool service) {
    std::vector<std::pair<std::string, std::string>> members = {
        {"bin/app.exe", "MZ app " + version},
        {"readme.txt", "Read me, version " + version},
        {"lib/common.dat", "shared " + version},
        {"only-" + version + "/notes.txt", "only in " + version},
    };
    if (service) members.emplace_back("service.exe", service_);
    return members;
  }

  // A product that touches everything an installation can: files, loose
  // copies, shortcuts in the start menu, on the desktop and to a web page,
  // a file type, a firewall exception and, with them, the uninstall entry.
  void WriteProduct(const std::vector<std::pair<std::string, std::string>>& members, const std::string& extra = "") {
    WriteAll(app_ + "\\setup.fil", StoredZip(members));
    WriteConfig("NoFinalPopup=1\r\nStartmenuName=" + group_ + "\r\nStartmenuOpts=" + product_ +
                ";*bin\\\\app.exe|Website;https://example.invalid/\r\nDesktopIcon=2\r\nStartmenuUninstall=1\r\n"
                "FileTypes=" + extension_ + ";" + documentClass_ + "=Interruption Document;bin\\\\app.exe %1;"
                "bin\\\\app.exe;\r\nCopyToDest=setup.exe|setupenglish.dll\r\nAddToFirewall=bin\\\\app.exe\r\n" + extra);
  }

  SNAPSHOT Snapshot() { return TakeSnapshot({root_}); }

  // What differs between two snapshots, but for what the test itself does not
  // ask the setup to keep: the service's own record of its calls, and the
  // removal's relocated uninstaller, marked for deletion at restart.
  static std::vector<std::string> Changes(const SNAPSHOT& before, const SNAPSHOT& after) {
    std::vector<std::string> lines;
    for (const std::string& line : SnapshotDifference(before, after))
      if (line.find(SERVICE_CALLS) == std::string::npos &&
          line.find("PendingFileRenameOperations") == std::string::npos &&
          line.find("\\ArvexUninstall-") == std::string::npos)
        lines.push_back(line);
    return lines;
  }

  static std::string Lines(const std::vector<std::string>& lines, size_t most = 20) {
    std::string text;
    for (size_t i = 0; i < lines.size() && i < most; ++i) text += lines[i] + "\n";
    if (lines.size() > most) text += "... " + std::to_string(lines.size() - most) + " more\n";
    return text;
  }

  std::string Setup() const { return "\"" + app_ + "\\setup.exe\" "; }
  std::string Log(const std::string& name) { return " /LOGIT:" + root_ + "\\" + name + ".log"; }

  // A run without a person, to its end.
  DWORD RunQuietly(const std::string& arguments) {
    UIDRIVER driver;
    EXPECT_TRUE(driver.Start(Setup() + arguments)) << driver.LastError();
    DWORD exitCode = 0xDEAD;
    EXPECT_TRUE(driver.WaitExit(LONG_RUN_MS, &exitCode)) << arguments;
    EXPECT_TRUE(driver.WaitEnded(WAIT_MS));
    return exitCode;
  }
  DWORD RemoveQuietly() { return RunQuietly("-remove \"" + iniKey_ + "\" /VERYSILENT /REMOVEALL" + Log("removal")); }

  std::string Heading(const PAGE& page) { return Replace(Title(page.TitleId), "$PROG", product_); }

  // Walks the wizard through the pages up to the one at stop, and there
  // presses Cancel and answers the question to quit.
  void CancelOn(const std::vector<PAGE>& pages, size_t stop) {
    UIDRIVER driver;
    HWND frame = ToCopyPage(driver, Log(std::string("cancel on ") + pages[stop].Name));
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitEnabled(driver, frame, IDC_NEXT)) << "the copy never ended";
    for (size_t i = 0;; ++i) {
      ASSERT_TRUE(WaitHeading(driver, frame, Heading(pages[i])));
      if (i == stop) break;
      if (pages[i].Choice) {
        ASSERT_TRUE(driver.SetCheck(frame, pages[i].Choice, true, WAIT_MS)) << driver.LastError();
      }
      ASSERT_TRUE(driver.Click(frame, IDC_NEXT)) << driver.LastError();
    }
    DWORD exitCode = 0xDEAD;
    QuitWizard(driver, frame, exitCode);
    EXPECT_EQ(exitCode, 0u);
  }

  // Cancel, and the question answered to quit; the program's exit code.
  void QuitWizard(UIDRIVER& driver, HWND frame, DWORD& exitCode) {
    ASSERT_TRUE(WaitEnabled(driver, frame, IDC_CANCEL));
    ASSERT_TRUE(driver.Click(frame, IDC_CANCEL)) << driver.LastError();
    UIMSGBOX box;
    ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError();
    EXPECT_EQ(box.Text, Title(IDS_SETUP_CANCEL_QUESTION));
    ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDNO, WAIT_MS)) << driver.LastError();
    EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode)) << driver.DescribeWindows();
  }

  std::string ServiceCalls() { return ReadAll(target_ + "\\" + SERVICE_CALLS); }
  std::string Calls(const std::vector<const char*>& options) {
    std::string text;
    for (const char* option : options) text += std::string(option) + " " + target_ + "\n";
    return text;
  }

  std::string JournalPath() { return Environment("ProgramData") + "\\Arvex\\Journal\\" + iniKey_ + ".journal"; }

  std::string group_, extension_, documentClass_, firewallList_, service_;
};

// The product's own settings (QRX's key), and the data folder its page makes,
// go with the test.
class FreshInterruptionTest : public InterruptionTest {
 protected:
  void SetUp() override {
    InterruptionTest::SetUp();
    product_ = "QRX";
    version_ = "5.0";
    iniKey_ = "QRX5";
  }
  void TearDown() override {
    for (const char* key : {"Software\\Arvex\\QRX5", "Software\\Enterprise Alternatives"}) {
      RegDeleteTreeA(HKEY_CURRENT_USER, key);
      RegDeleteKeyA(HKEY_CURRENT_USER, key);
    }
    RemoveTree(ShellFolder("AppData") + "\\QRX");
    InterruptionTest::TearDown();
  }
};

// A first installation of a product with every page there is after the copy
// (QRX brings its two pages, the advertisement its own), cancelled on each:
// nothing of it stays, the settings of QRX's pages, its data folder and its
// firewall exception included.
TEST_F(FreshInterruptionTest, CancelOnAnyPageAfterTheCopyLeavesNothing) {
  // The product's settings key exists once QRX has run: its pages write into
  // it, and take the user's own configuration folder out.
  HKEY settings = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Arvex\\QRX5", 0, nullptr, 0,
                                           KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &settings, nullptr));
  const std::string own = "C:\\QRX configuration";
  RegSetValueExA(settings, "UserConfigFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(own.c_str()),
                 DWORD(own.size() + 1));
  RegCloseKey(settings);
  WriteProduct(Members(version_, false), "Advertise=advert.cfg\r\n");
  const std::vector<PAGE> pages = {COPY_PAGE, SHORTCUTS_PAGE, DEFCONFIG_PAGE, DATAFOLDER_PAGE, ADVERT_PAGE};
  const SNAPSHOT before = Snapshot();
  for (size_t stop = 0; stop < pages.size(); ++stop) {
    SCOPED_TRACE(std::string("cancelled on the ") + pages[stop].Name + " page");
    CancelOn(pages, stop);
    EXPECT_EQ(Lines(Changes(before, Snapshot())), "");
    EXPECT_EQ(ReadFakeFirewall(firewallList_).size(), 0u);
    EXPECT_FALSE(Exists(ShellFolder("Personal") + "\\QRX Files"));  // outside the snapshot under Wine
  }
}

// An update (files changed, added and left as they were, shortcuts, entry,
// file type and firewall exception there already, the service stopped for
// the copy) interrupted by a person on each page after the copy, or given up
// unattended on a damaged member: the earlier version is there as it was,
// running, and removes cleanly.
TEST_F(InterruptionTest, InterruptedUpdateLeavesTheEarlierVersion) {
  const SNAPSHOT clean = Snapshot();
  version_ = "2.0";
  WriteProduct(Members(version_, true));
  ASSERT_EQ(RunQuietly("/VERYSILENT" + Log("earlier")), 0u);
  ASSERT_EQ(ReadAll(target_ + "\\bin\\app.exe"), "MZ app 2.0");
  const SNAPSHOT earlier = Snapshot();
  const std::vector<FAKEFWENTRY> exceptions = ReadFakeFirewall(firewallList_);
  ASSERT_EQ(exceptions.size(), 1u);

  version_ = "2.5";
  const auto members = Members(version_, true);
  // The damaged member comes after the changed files and some new ones, before others.
  std::vector<std::pair<std::string, std::string>> damaged = members;
  for (int i = 0; i < 20; ++i) {
    if (i == 8) damaged.emplace_back("more/damaged.txt", "damaged");
    damaged.emplace_back("more/file-" + std::to_string(i) + ".txt", "more " + std::to_string(i));
  }
  const std::vector<PAGE> pages = {COPY_PAGE, SHORTCUTS_PAGE, ADVERT_PAGE};
  const struct {
    const char* Name;
    int Stop;  // the page cancelled on; -1: unattended, a damaged member
  } cases[] = {
      {"cancelled on the copy page", 0},
      {"cancelled on the shortcuts page", 1},
      {"cancelled on the advertisement page", 2},
      {"a damaged member, unattended", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string calls = ServiceCalls();
    if (c.Stop >= 0) {
      WriteProduct(members, "Advertise=advert.cfg\r\n");
      CancelOn(pages, size_t(c.Stop));
    } else {
      WriteAll(app_ + "\\setup.fil", StoredZip(damaged, "more/damaged.txt"));
      EXPECT_EQ(RunQuietly("/VERYSILENT" + Log("damaged")), EXIT_MEMBER_FAILED);
    }
    EXPECT_EQ(Lines(Changes(earlier, Snapshot())), "");
    EXPECT_EQ(ReadFakeFirewall(firewallList_), exceptions);
    // Stopped for the copy and started after it, then stopped again while its
    // files were put back, and started: it runs, as before.
    EXPECT_EQ(ServiceCalls().substr(calls.size()), Calls({"/STOP", "/START", "/STOP", "/START"}));
  }

  EXPECT_EQ(RemoveQuietly(), 0u);
  EXPECT_EQ(Lines(Changes(clean, Snapshot())), "");
  EXPECT_EQ(ReadFakeFirewall(firewallList_).size(), 0u);
}

// The product's next run recovers only a run that has ended: one started
// while an installation waits on its shortcuts page (the setup started
// twice) leaves that installation's journal and files alone, and it completes.
TEST_F(InterruptionTest, AnInstallationStillOpenIsNotUndone) {
  const auto members = Members(version_, false);
  WriteProduct(members);
  UIDRIVER first;
  HWND frame = ToCopyPage(first, Log("first"));
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(PassCopyPage(first, frame));
  ASSERT_TRUE(WaitHeading(first, frame, Title(IDS_SHORTCUTS_TITLE)));
  ASSERT_TRUE(Exists(JournalPath()));
  {
    UIDRIVER second;
    HWND other = StartWizard(second, Log("second"));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(WaitHeading(second, other, product_ + " " + version_));
    DWORD exitCode = 0xDEAD;
    QuitWizard(second, other, exitCode);
    EXPECT_EQ(exitCode, 0u);
  }
  EXPECT_TRUE(Exists(JournalPath()));
  EXPECT_EQ(EntryValue("UninstallPath"), target_);
  ASSERT_TRUE(first.Click(frame, IDC_NEXT));
  ASSERT_TRUE(WaitHeading(first, frame, Title(2918)));
  EXPECT_EQ(Finish(first, frame, false), 0u);
  for (const auto& member : members)
    EXPECT_EQ(ReadAll(target_ + "\\" + Replace(member.first, "/", "\\")), member.second) << member.first;
  EXPECT_EQ(EntryValue("UninstallPath"), target_);
  EXPECT_TRUE(Exists(ProgramsFolder() + "\\" + group_ + "\\" + product_ + ".LNK"));
  EXPECT_FALSE(Exists(JournalPath()));
  EXPECT_EQ(RemoveQuietly(), 0u);
}

// A product of 2,000 members installed unattended and ended by
// TerminateProcess at about 10%, 50% and 90% of its members, as a first
// installation and as an update. The killed run leaves its changes and its
// journal; the product's next run, an installation stopped on its welcome
// page or a removal, undoes them before anything else: the machine is as
// before the killed run. Then the product installs, and its removal leaves
// nothing.
class KilledInstallationTest : public InterruptionTest {
 protected:
  static constexpr int MEMBERS = 2000;
  static constexpr size_t EARLIER_SIZE = 16, NEWER_SIZE = 32;

  // The members of a version, each of that version's size.
  std::vector<std::pair<std::string, std::string>> ManyMembers(const std::string& version, size_t size) {
    std::vector<std::pair<std::string, std::string>> members = {{"service.exe", service_},
                                                                 {"bin/app.exe", "MZ " + version}};
    for (int i = 0; i < MEMBERS; ++i) {
      std::string content = version + " " + std::to_string(i) + " ";
      content.resize(size, '.');
      members.emplace_back("data/" + std::to_string(i / 100) + "/member-" + std::to_string(i) + ".txt", content);
    }
    return members;
  }

  // The members written so far: files of the newer version's size (neither
  // a staged file nor a kept-aside earlier one).
  int Written() {
    int written = 0;
    for (int folder = 0; folder < MEMBERS / 100; ++folder) {
      WIN32_FIND_DATAA found;
      const std::string pattern = target_ + "\\data\\" + std::to_string(folder) + "\\member-*.txt";
      HANDLE search = FindFirstFileA(pattern.c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) continue;
      do {
        if (found.nFileSizeLow == NEWER_SIZE && std::string(found.cFileName).find(".~") == std::string::npos) ++written;
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    return written;
  }
};

TEST_F(KilledInstallationTest, NextRunUndoesWhatAKilledRunLeft) {
  enum RECOVERY { INSTALLATION, REMOVAL };
  const struct {
    const char* Name;
    bool Update;
    int Percent;
    RECOVERY By;
  } cases[] = {
      {"first installation killed at 10%", false, 10, INSTALLATION},
      {"first installation killed at 50%", false, 50, REMOVAL},
      {"first installation killed at 90%", false, 90, INSTALLATION},
      {"update killed at 10%", true, 10, INSTALLATION},
      {"update killed at 50%", true, 50, INSTALLATION},
      {"update killed at 90%", true, 90, REMOVAL},
  };
  const auto newer = ManyMembers("2.5", NEWER_SIZE);
  const SNAPSHOT clean = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SNAPSHOT before = clean;
    if (c.Update) {
      version_ = "2.0";
      WriteProduct(ManyMembers(version_, EARLIER_SIZE));
      ASSERT_EQ(RunQuietly("/VERYSILENT" + Log("earlier")), 0u);
      before = Snapshot();
    }
    const std::string calls = ServiceCalls();
    version_ = "2.5";
    WriteProduct(newer);

    UIDRIVER killed;
    ASSERT_TRUE(killed.Start(Setup() + "/VERYSILENT" + Log("killed"))) << killed.LastError();
    const int at = MEMBERS * c.Percent / 100;
    int written = 0;
    DWORD exitCode = 0xDEAD;
    for (DWORD waited = 0; waited < LONG_RUN_MS && (written = Written()) < at; waited += 2) {
      ASSERT_FALSE(killed.WaitExit(2, &exitCode)) << "ended by itself with " << exitCode << " after " << written;
    }
    ASSERT_TRUE(TerminateProcess(killed.ProcessHandle(), KILLED));
    ASSERT_TRUE(killed.WaitExit(WAIT_MS, &exitCode));
    ASSERT_EQ(exitCode, KILLED);
    const int left = Written();
    const std::vector<std::string> changes = Changes(before, Snapshot());
    EXPECT_FALSE(changes.empty()) << "a killed run leaves its changes";
    EXPECT_TRUE(Exists(JournalPath()));

    DWORD recovered = 0xDEAD;
    if (c.By == INSTALLATION) {
      UIDRIVER driver;
      HWND frame = StartWizard(driver, Log("recovery"));
      ASSERT_NE(frame, nullptr);
      ASSERT_TRUE(WaitHeading(driver, frame, product_ + " " + version_));
      QuitWizard(driver, frame, recovered);
      EXPECT_EQ(recovered, 0u);
    } else {
      // The removal goes on with what the recovery left: the earlier version
      // of an update is removed; a first installation had no entry yet.
      recovered = RemoveQuietly();
      EXPECT_EQ(recovered, c.Update ? 0u : EXIT_NOT_STARTED);
      if (c.Update) before = clean;
    }
    const std::vector<std::string> after = Changes(before, Snapshot());
    EXPECT_EQ(Lines(after), "");
    EXPECT_FALSE(Exists(JournalPath()));
    if (c.Update && c.By == INSTALLATION) {
      EXPECT_EQ(ServiceCalls().substr(calls.size()), Calls({"/STOP", "/START"}))
          << "stopped by the killed run, started by the recovery";
    }
    std::printf("[ KILLED   ] %s: after %d of %d members (%d on disk), exit %lu; %zu changes left; "
                "recovered by %s, exit %lu: %zu changes left\n",
                c.Name, written, MEMBERS, left, static_cast<unsigned long>(exitCode), changes.size(),
                c.By == INSTALLATION ? "an installation cancelled on its welcome page" : "a removal",
                static_cast<unsigned long>(recovered), after.size());

    // The product installs after the recovery, and its removal leaves nothing.
    ASSERT_EQ(RunQuietly("/VERYSILENT" + Log("installation")), 0u);
    EXPECT_EQ(Written(), MEMBERS);
    EXPECT_EQ(RemoveQuietly(), 0u);
    EXPECT_EQ(Lines(Changes(clean, Snapshot())), "");
  }
}

}  // namespace
