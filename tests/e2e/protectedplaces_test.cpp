// "Remove everything" and the folders that are not the product's: a system,
// personal or shared folder named by the uninstall entry in whatever spelling
// keeps what is in it; and a folder spelled to seem another place is refused
// before anything is installed, by /DIR and by the destination page.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setuprun.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

constexpr DWORD EXIT_NOT_STARTED = 1;
constexpr int IDC_DEST_FOLDER = 201;
constexpr int IDS_DEST_FOLDER_REFUSED = 2924;

// A system folder by its environment name, with an optional folder below it
// made when missing (a fresh system may not have made the public ones yet).
std::string SystemPlace(const char* variable, const char* below = "") {
  char path[MAX_PATH] = {0};
  const DWORD length = GetEnvironmentVariableA(variable, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "";
  const std::string place = std::string(path) + (*below ? "\\" : "") + below;
  CreateDirectoryA(place.c_str(), nullptr);
  return place;
}

// The first separator after the drive doubled: "C:\\x\y".
std::string Doubled(const std::string& folder) { return Replace(folder.substr(0, 3), "\\", "\\\\") + folder.substr(3); }

std::string Upper(std::string text) {
  for (char& c : text) c = char(toupper(static_cast<unsigned char>(c)));
  return text;
}

class ProtectedPlacesTest : public WizardRunTest {
 protected:
  void SetUp() override {
    WizardRunTest::SetUp();
    sentinelName_ = "arvex-sentinel-" + iniKey_ + ".txt";
  }

  // An unattended "remove everything" of an entry whose folder is spelled so;
  // the removal itself must succeed (the entry goes).
  void RemoveEverythingFrom(const std::string& spelling) {
    SeedUninstallEntry(spelling, "2.5");
    UIDRIVER driver;
    ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" -remove \"" + iniKey_ + "\" /VERYSILENT /REMOVEALL"))
        << driver.LastError();
    DWORD exitCode = 0xDEAD;
    EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode)) << driver.DescribeWindows();
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(EntryValue("UninstallPath"), "<no entry>");
  }

  std::string sentinelName_;
};

// Each spelling names a protected folder; the sentinel placed in it stays.
// The folders a failure would damage most come last, and only while every
// harmless one held.
TEST_F(ProtectedPlacesTest, RemoveEverythingKeepsProtectedFoldersWhateverTheSpelling) {
  InstallProgram({"setupenglish.dll"});  // removes in place, without a copy in TEMP
  const std::string music = SystemPlace("PUBLIC", "Music"), documents = SystemPlace("PUBLIC", "Documents");
  const std::string profile = SystemPlace("USERPROFILE"), windows = SystemPlace("windir");
  const std::string programFiles = SystemPlace("ProgramFiles");
  ASSERT_FALSE(music.empty() || documents.empty() || profile.empty() || windows.empty() || programFiles.empty());
  const std::string publicFolder = Folder(music);
  char shortName[MAX_PATH] = {0};
  GetShortPathNameA(programFiles.c_str(), shortName, MAX_PATH);
  const std::string shortSpelling = programFiles == shortName ? "" : shortName;  // "": none on this system
  // A link is another name of the folder it leads to.
  const std::string link = root_ + "\\music-link";
  const bool linked = CreateSymbolicLinkA(link.c_str(), music.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE;
  const struct {
    const char* Name;
    std::string Spelling, Holds;
    bool Harmful;
  } cases[] = {
      {"public music, plainly", music, music, false},
      {"public music, doubled backslash", Doubled(music), music, false},
      {"public music, trailing dot", music + ".", music, false},
      {"public music, trailing blank", music + " ", music, false},
      {"public music, \\\\?\\ prefix", "\\\\?\\" + music, music, false},
      {"public music, \\\\?\\UNC\\ prefix", "\\\\?\\UNC\\localhost\\" + Replace(music, ":", "$"), music, false},
      {"public music, through ..", music + "\\..\\" + music.substr(publicFolder.size() + 1), music, false},
      {"public documents, dot part", documents + "\\.", documents, false},
      {"public music, through a symbolic link", linked ? link : "", music, false},
      {"public folder, upper case and slashes", Replace(Upper(publicFolder), "\\", "/"), music, false},
      {"profile, trailing dot", profile + ".", profile, true},
      {"program files, short name", shortSpelling, programFiles, true},
      {"windows, trailing dot", windows + ".", windows, true},
      {"windows, \\\\?\\ prefix", "\\\\?\\" + windows, windows, true},
      {"windows, doubled backslash", Doubled(windows), windows, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + ": " + c.Spelling);
    if (c.Spelling.empty()) continue;
    if (c.Harmful && HasFailure()) {
      ADD_FAILURE() << "not tried: a harmless folder was not protected";
      continue;
    }
    const std::string sentinel = c.Holds + "\\" + sentinelName_;
    WriteAll(sentinel, "keep");
    ASSERT_TRUE(Exists(sentinel));
    RemoveEverythingFrom(c.Spelling);
    EXPECT_EQ(ReadAll(sentinel), "keep");
    EXPECT_TRUE(Exists(c.Holds));
    DeleteFileA(sentinel.c_str());
  }
  if (linked) RemoveDirectoryA(link.c_str());  // before the scratch folder's removal could follow it
}

// The folder left empty above the product's own goes, up to a protected
// folder in whatever spelling, which stays even when empty.
TEST_F(ProtectedPlacesTest, EmptyParentsGoUpToAProtectedFolder) {
  InstallProgram({"setupenglish.dll"});
  const std::string publicDownloads = SystemPlace("PUBLIC") + "\\Downloads";
  const bool made = CreateDirectoryA(publicDownloads.c_str(), nullptr) != FALSE;
  const std::string vendor = publicDownloads + "\\Arvex Places " + iniKey_;
  ASSERT_TRUE(CreateDirectoryA(vendor.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((vendor + "\\Demo").c_str(), nullptr));
  WriteAll(vendor + "\\Demo\\data.txt", "ours");
  RemoveEverythingFrom(Replace(Upper(vendor), "\\", "/") + "/Demo");
  EXPECT_FALSE(Exists(vendor));
  EXPECT_TRUE(Exists(publicDownloads));
  if (made) RemoveDirectoryA(publicDownloads.c_str());
}

// /DIR with a spelling that names another place than it seems: nothing
// installed, exit code 1; the plain spelling of the same folder installs.
TEST_F(ProtectedPlacesTest, DirSpellingsAreRefused) {
  InstallProgram();
  WriteConfig("NoFinalPopup=1\r\n");
  const std::string folder = root_ + "\\dir-target";
  const std::string refused[] = {
      Doubled(folder),          folder + ".",        "\"" + root_ + "\\x \\dir-target\"", "\\\\?\\" + folder,
      root_ + "\\.\\dir-target", root_ + "\\x\\..\\dir-target", "\\\\?\\UNC\\localhost\\" + Replace(folder, ":", "$"),
  };
  for (const std::string& spelling : refused) {
    SCOPED_TRACE(spelling);
    UIDRIVER driver;
    ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" /VERYSILENT /DIR=" + spelling)) << driver.LastError();
    DWORD exitCode = 0xDEAD;
    EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode)) << driver.DescribeWindows();
    EXPECT_EQ(exitCode, EXIT_NOT_STARTED);
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(EntryValue("UninstallPath"), "<no entry>");
  }
  UIDRIVER driver;
  ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" /VERYSILENT /DIR=" + folder)) << driver.LastError();
  DWORD exitCode = 0xDEAD;
  EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode)) << driver.DescribeWindows();
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(ReadAll(folder + "\\demo.txt"), "demo");
}

// The destination page says why it refuses such a folder and stays until a
// plain one is typed.
TEST_F(ProtectedPlacesTest, DestinationPageRefusesSpellings) {
  InstallProgram();
  WriteConfig("NoFinalPopup=1\r\n");
  UIDRIVER driver;
  HWND frame = StartWizard(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(WaitHeading(driver, frame, "Demo 2.5"));
  ASSERT_TRUE(PassWelcomeAndLicence(driver, frame));
  const std::string refused[] = {Doubled(target_), target_ + ".", target_ + " ", "\\\\?\\" + target_,
                                 target_ + "\\..\\x"};
  for (const std::string& spelling : refused) {
    SCOPED_TRACE(spelling);
    ASSERT_TRUE(driver.SetText(frame, IDC_DEST_FOLDER, spelling));
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    UIMSGBOX box;
    ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError();
    EXPECT_EQ(box.Text, Replace(Title(IDS_DEST_FOLDER_REFUSED), "$DIR", spelling));
    ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDOK, WAIT_MS));
    ASSERT_TRUE(WaitHeading(driver, frame, Title(2902)));
    EXPECT_FALSE(Exists(target_));
  }
  ASSERT_TRUE(driver.SetText(frame, IDC_DEST_FOLDER, target_));
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(PassCopyPage(driver, frame));
  ASSERT_TRUE(PassShortcutsPage(driver, frame));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
  EXPECT_EQ(0u, Finish(driver, frame, false));
  EXPECT_EQ(EntryValue("UninstallPath"), target_);
}

}  // namespace
