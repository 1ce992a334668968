// The one-file form end to end: setup.exe with its distribution appended
// installs as the distribution folder would, silently and through the
// wizard, with or without a signature after the archive, and leaves no
// unpacked folder behind; a damaged or cut copy installs nothing and says so.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appendedprogram.h"
#include "setuprun.h"
#include "snapshot.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

constexpr DWORD EXIT_MEMBER_FAILED = 3;
constexpr int IDS_SINGLEFILE_DAMAGED = 3018;
constexpr int IDS_DEFAULT_TITLE = 10001;
const char* const FOLDER_LINE = "SETUP::CreatePrivateFolder ";
const char* const PROTECTED_AS = " protected as ";

class SingleFileTest : public WizardRunTest {
 protected:
  void SetUp() override {
    WizardRunTest::SetUp();
    group_ = "Demo Single " + iniKey_;
    single_ = app_ + "\\Demo-2.5.exe";
  }
  void TearDown() override {
    RemoveTree(ProgramsFolder() + "\\" + group_);
    WizardRunTest::TearDown();
  }

  // The distribution folder's files, setup.exe first, as an archive after the build's setup.exe.
  std::string SingleFile(const std::string& badCrcMember = "") {
    std::vector<std::pair<std::string, std::string>> members = {
        {"setup.exe", ReadAll(BuildSetupFolder() + "\\setup.exe")}};
    for (const char* library : LANGUAGE_LIBRARIES) members.push_back({library, ReadAll(BuildSetupFolder() + "\\" + library)});
    members.push_back({"setup.cfg", "AppName=" + product_ + "\r\nAppVersion=" + version_ + "\r\nIniKey=" + iniKey_ +
                                        "\r\nInstallPath=*" + Replace(target_, "\\", "\\\\") +
                                        "\r\nNoFinalPopup=1\r\nStartmenuName=" + group_ +
                                        "\r\nStartmenuOpts=Guide;*docs\\\\guide.txt\r\nStartmenuUninstall=1"
                                        "\r\nCopyToDest=setup.exe|setupenglish.dll|setupgerman.dll\r\n"});
    members.push_back({"setup.fil", StoredZip({{"demo.txt", "demo"}, {"docs/guide.txt", "guide"}})});
    return appended::SingleFileOf(members.front().second, members, badCrcMember);
  }

  HWND StartSingleWizard(UIDRIVER& driver, const std::string& arguments) {
    EXPECT_TRUE(driver.Start("\"" + single_ + "\" " + arguments)) << driver.LastError();
    UIWINDOWQUERY query;
    query.Class = "#32770";
    query.Title = product_;
    query.TitleContains = true;
    HWND frame = driver.WaitWindow(query, WAIT_MS);
    EXPECT_NE(frame, nullptr) << driver.LastError() << "\n" << driver.DescribeWindows();
    return frame;
  }

  // The private folders a logged run made, in their order.
  static std::vector<std::string> LoggedFolders(const std::string& log) {
    std::vector<std::string> folders;
    for (size_t line = log.find(FOLDER_LINE); line != std::string::npos; line = log.find(FOLDER_LINE, line + 1)) {
      const size_t start = line + strlen(FOLDER_LINE), as = log.find(PROTECTED_AS, start);
      if (as != std::string::npos) folders.push_back(log.substr(start, as - start));
    }
    return folders;
  }

  std::string group_, single_;
};

// Silently (signed too, with /DIR and blanks passed on) and through the
// wizard: the product is installed and registered, the unpacked folder is
// gone when the program returns, the log holds the unpacked setup's work, and
// the entry's quiet command removes everything again.
TEST_F(SingleFileTest, InstallsLikeTheDistributionAndLeavesNothingBehind) {
  const std::string otherFolder = root_ + "\\My Apps\\Demo Single";
  const struct {
    const char* Name;
    bool Signed, Wizard;
    std::string Arguments, Folder;
  } cases[] = {
      {"very silent", false, false, "/VERYSILENT", target_},
      {"signed, with a folder of blanks", true, false, "/VERYSILENT /DIR=\"" + otherFolder + "\"", otherFolder},
      {"through the wizard", false, true, "", target_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A certificate table beyond the 64 KB in which an end record is looked for from the file's end.
    WriteAll(single_, c.Signed ? appended::Signed(SingleFile(), std::string(70000, 'c')) : SingleFile());
    const std::string log = root_ + "\\single.log";
    DeleteFileA(log.c_str());
    const SNAPSHOT before = TakeSnapshot({root_});
    const std::string arguments = c.Arguments + " /LOGIT:" + log;
    if (c.Wizard) {
      UIDRIVER driver;
      HWND frame = StartSingleWizard(driver, arguments);
      ASSERT_NE(frame, nullptr);
      ClickThroughFromWelcome(driver, frame);
    } else {
      bool windowless = false;
      EXPECT_EQ(RunUnattended("\"" + single_ + "\" " + arguments, &windowless), 0u);
      EXPECT_TRUE(windowless);
    }
    EXPECT_EQ(ReadAll(c.Folder + "\\docs\\guide.txt"), "guide");
    EXPECT_EQ(EntryValue("UninstallPath"), c.Folder);
    const std::string written = ReadAll(log);
    const std::vector<std::string> folders = LoggedFolders(written);
    ASSERT_EQ(folders.size(), 1u) << written;
    EXPECT_FALSE(Exists(folders[0]));
    EXPECT_NE(written.find("SETUP::RunInstall " + product_ + " " + version_ + " into " + c.Folder), std::string::npos)
        << written;

    EXPECT_EQ(RunUnattended(EntryValue("QuietUninstallString") + " /REMOVEALL /LOGIT:" + log), 0u);
    // Left: the relocated uninstaller, marked for deletion at the restart.
    const std::vector<std::string> removal = LoggedFolders(ReadAll(log));
    ASSERT_EQ(removal.size(), 1u);
    std::vector<std::string> left;
    for (const std::string& line : SnapshotDifference(before, TakeSnapshot({root_})))
      if (line.find("PendingFileRenameOperations") == std::string::npos && line.find(removal[0]) == std::string::npos)
        left.push_back(line);
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_EQ(EntryValue("UninstallPath"), "<no entry>");
  }
}

// A copy cut short (its end, or its signature) or with a damaged member
// installs nothing: unattended it ends with the code of an unreadable
// archive, with someone at the screen it says so in the chosen language when
// the copy's own libraries (or libraries beside it) are sound, else in English.
TEST_F(SingleFileTest, ADamagedCopyInstallsNothingAndSaysSo) {
  single_ = app_ + "\\setup.exe";  // a download may keep that name
  const std::string whole = SingleFile();
  const std::string signedCopy = appended::Signed(whole);
  const struct {
    const char* Name;
    std::string Bytes;
    bool LibrariesBeside;
    const char* Language;  // chosen by /LANG
    const char* Library;   // whose text the box shows
  } cases[] = {
      {"damaged member", SingleFile("setup.fil"), false, "GER", "setupgerman.dll"},
      {"cut short", whole.substr(0, whole.size() - 3000), false, "GER", "setupenglish.dll"},
      {"signature cut short", signedCopy.substr(0, signedCopy.size() - 100), true, "FRENCH", "setupfrench.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteAll(single_, c.Bytes);
    for (const char* library : LANGUAGE_LIBRARIES) {
      const std::string beside = app_ + "\\" + library;
      if (c.LibrariesBeside) CopyFileA((BuildSetupFolder() + "\\" + library).c_str(), beside.c_str(), FALSE);
      else DeleteFileA(beside.c_str());
    }
    const std::string log = root_ + "\\damaged.log";
    const std::string options = std::string(" /LANG:") + c.Language + " /LOGITKEEP:" + log;
    DeleteFileA(log.c_str());
    bool windowless = false;
    EXPECT_EQ(RunUnattended("\"" + single_ + "\" /VERYSILENT" + options, &windowless), EXIT_MEMBER_FAILED);
    EXPECT_TRUE(windowless);
    Run(options, {{Title(IDS_DEFAULT_TITLE, c.Library), Title(IDS_SINGLEFILE_DAMAGED, c.Library), UI_IDOK}});
    EXPECT_FALSE(Exists(target_));
    EXPECT_EQ(EntryValue("UninstallPath"), "<no entry>");
    const std::string written = ReadAll(log);
    const std::vector<std::string> folders = LoggedFolders(written);
    // The damaged member's copies made their folders for the language libraries, and logged why.
    const bool damagedMember = std::string(c.Name) == "damaged member";
    EXPECT_EQ(folders.size(), damagedMember ? 2u : 0u) << written;
    const size_t crc = written.find("bad CRC");
    EXPECT_EQ(crc != std::string::npos, damagedMember) << written;
    if (crc != std::string::npos) {
      const size_t line = written.rfind('\n', crc) + 1;
      EXPECT_NE(written.substr(line, crc - line).find("SETUP::RunSingleFile setup.fil "), std::string::npos) << written;
    }
    for (const std::string& folder : folders) EXPECT_FALSE(Exists(folder));
  }
}

}  // namespace
