// The removal acts on what the installation owns, and only there: recorded
// names that would lead outside the product's folder, names found on disk that
// look like placeholders, and links inside the folder never make it touch the
// user's own files; a file list of any length is removed whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fakefirewall.h"
#include "pendingrenames.h"
#include "setuprun.h"
#include "snapshot.h"
#include "storedzip.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class RemovalTest : public WizardRunTest {
 protected:
  // The unattended removal of the entry, as the quiet uninstall command runs it.
  DWORD RemoveQuietly(bool removeAll) {
    UIDRIVER driver;
    const std::string command = "\"" + app_ + "\\setup.exe\" -remove \"" + iniKey_ + "\" /VERYSILENT" +
                                (removeAll ? " /REMOVEALL" : "");
    EXPECT_TRUE(driver.Start(command)) << driver.LastError();
    DWORD exitCode = 0xDEAD;
    EXPECT_TRUE(driver.WaitExit(60000, &exitCode)) << command;
    EXPECT_TRUE(driver.WaitEnded(WAIT_MS));
    return exitCode;
  }

  void Put(const std::string& path, const std::string& bytes) {
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
      CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    WriteAll(path, bytes);
  }
};

// "Keep my data": every recorded file goes, however long the list (well over
// the 8 KB a fixed buffer once read, which lost it all), except protected ones;
// recorded names that lead outside the folder, or look like placeholders, act
// inside the folder only.
TEST_F(RemovalTest, RecordedNamesActInsideTheFolderOnly) {
  InstallProgram();
  const std::string victim = root_ + "\\victim";
  const std::string desktop = ShellFolder("Desktop"), common = Environment("ProgramData");
  const std::string unique = "arvex-removal-" + iniKey_;
  const std::vector<std::string> outside = {victim + "\\one.txt", victim + "\\two.txt", victim + "\\abs.txt",
                                            desktop + "\\" + unique + ".txt", common + "\\" + unique + ".txt",
                                            victim + "\\Link.LNK", root_ + "\\" + unique + ".LNK"};
  for (const std::string& file : outside) Put(file, "the user's own");

  std::string files = "../victim/one.txt|..\\victim\\two.txt|" + victim + "\\abs.txt|\\" + unique +
                      ".txt|%USERDESKTOP%/" + unique + ".txt|%ALLUSERAPPDATA%/" + unique + ".txt|~/home.txt|bin/keep.ini";
  const std::vector<std::string> inside = {"%USERDESKTOP%\\" + unique + ".txt", "%ALLUSERAPPDATA%\\" + unique + ".txt",
                                           "~\\home.txt"};
  for (const std::string& name : inside) Put(target_ + "\\" + name, "ours");
  Put(target_ + "\\bin\\keep.ini", "protected");
  std::vector<std::string> listed;
  for (int i = 0; files.size() < 70000; ++i) {
    const std::string name = "data/recorded-file-with-a-longer-name-" + std::to_string(i) + ".txt";
    files += "|" + name;
    listed.push_back(name);
    Put(target_ + "\\" + Replace(name, "/", "\\"), "ours");
  }
  const std::string group = root_ + "\\Group";
  Put(group + "\\Demo.LNK", "ours");
  SeedEntry({{"UninstallPath", target_}, {"AppName", "Demo"}, {"UninstallFiles", files},
             {"UninstallProtect", "keep.ini"}, {"UninstallStartmenu", group},
             {"UninstallStartmenuFiles", "Demo|..\\victim\\Link|..\\" + unique},
             {"UninstallDesktopFiles", "..\\..\\" + unique}});

  EXPECT_EQ(RemoveQuietly(false), 0u);
  for (const std::string& file : outside) EXPECT_EQ(ReadAll(file), "the user's own") << file;
  for (const std::string& name : inside) EXPECT_FALSE(Exists(target_ + "\\" + name)) << name;
  int left = 0;
  for (const std::string& name : listed) left += Exists(target_ + "\\" + Replace(name, "/", "\\"));
  EXPECT_EQ(left, 0) << "of " << listed.size() << " recorded files";
  EXPECT_EQ(ReadAll(target_ + "\\bin\\keep.ini"), "protected");
  EXPECT_FALSE(Exists(group + "\\Demo.LNK"));
  for (const std::string& file : outside) DeleteFileA(file.c_str());
}

// "Remove everything": folders named like placeholders inside the product's
// folder are the product's own, not the user's AppData or profile, and a link
// inside it is not followed into what it points to.
TEST_F(RemovalTest, RemoveEverythingStaysInsideTheFolder) {
  InstallProgram();
  // Wine cannot make links; scripts/wine-env made product\folderlink -> outside on the Linux side.
  const char* wineRoot = std::getenv("ARVEX_WINE_ROOT");
  const std::string tree = wineRoot ? Replace(std::string("Z:") + wineRoot + "\\links\\uninstall", "/", "\\") : "";
  const std::string product = wineRoot ? tree + "\\product" : target_;
  const std::string unique = "arvex-removal-" + iniKey_;
  const std::string appData = ShellFolder("AppData"), profile = Environment("USERPROFILE");
  const std::vector<std::string> outside = {appData + "\\" + unique + "\\keep.txt",
                                            profile + "\\" + unique + "\\keep.txt", work_ + "\\~$report.docx"};
  for (const std::string& file : outside) Put(file, "the user's own");
  for (const std::string name : {"%APPDATA%", "%USERPROFILE%", "%USERNAME%"})
    Put(product + "\\" + name + "\\" + unique + "\\keep.txt", "ours");
  Put(product + "\\~$report.docx", "ours");
  SeedEntry({{"UninstallPath", product}, {"AppName", "Demo"}, {"UninstallFiles", "~$report.docx"}});

  EXPECT_EQ(RemoveQuietly(true), 0u);
  for (const std::string& file : outside) EXPECT_EQ(ReadAll(file), "the user's own") << file;
  for (const std::string name : {"%APPDATA%", "%USERPROFILE%", "%USERNAME%", "~$report.docx"})
    EXPECT_FALSE(Exists(product + "\\" + name)) << name;
  if (wineRoot) {
    EXPECT_EQ(ReadAll(tree + "\\outside\\keep.txt"), "keep\n");
    EXPECT_EQ(ReadAll(tree + "\\outside\\sub\\deep.txt"), "deep\n");
  } else {
    EXPECT_FALSE(Exists(product));
  }
  for (const std::string& file : outside) DeleteFileA(file.c_str());
  RemoveDirectoryA((appData + "\\" + unique).c_str());
  RemoveDirectoryA((profile + "\\" + unique).c_str());
}

// Everything the removal acts on, seeded as an installation leaves it, and
// each effect checked once: "keep my data" of a MailKeep product (its maker's
// key, service calls in order, protected file and a data folder elsewhere
// kept), then "remove everything" of an Arvex product, after which the
// machine is as it was apart from the deletions marked for the restart.
TEST_F(RemovalTest, EachRecordedEffectIsUndone) {
  InstallProgram();
  const std::string list = root_ + "\\firewall.txt";
  ASSERT_TRUE(RegisterFakeFirewall(ModuleFolder() + "\\fakefirewall.dll", list));
  const std::string appData = ShellFolder("AppData"), desktop = ShellFolder("Desktop");
  const std::string runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  // The makers' keys and data folder hold other products too: not traces of these.
  for (const char* maker : {"Arvex", "Dornak"})
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      HKEY key = nullptr;
      RegCreateKeyExA(root, (std::string("Software\\") + maker).c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr);
      RegCloseKey(key);
    }
  CreateDirectoryA((appData + "\\Arvex").c_str(), nullptr);
  const std::vector<FAKEFWENTRY> foreign = {{true, "Other", "C:\\other\\other.exe"}};
  ASSERT_TRUE(WriteFakeFirewall(list, foreign));
  const SNAPSHOT before = TakeSnapshot({root_});
  for (bool removeAll : {false, true}) {
    SCOPED_TRACE(removeAll ? "remove everything" : "keep my data");
    iniKey_ = (removeAll ? "ArvexRemoval" : "MailKeepRemoval") + std::to_string(GetCurrentProcessId());
    const std::string vendor = removeAll ? "Arvex" : "Dornak";
    target_ = "C:\\Program Files\\Arvex Removal\\" + iniKey_;  // outside the scratch folder the snapshot skips
    const std::string group = ProgramsFolder() + "\\Arvex Removal " + iniKey_;
    const std::string dataDir = removeAll ? appData + "\\" + vendor + "\\" + iniKey_ : root_ + "\\elsewhere";

    std::string files = "bin/app.exe|bin/keep.ini|service.exe";
    Put(target_ + "\\bin\\app.exe", "MZ app");
    Put(target_ + "\\bin\\keep.ini", "protected");
    ASSERT_TRUE(CopyFileA((ModuleFolder() + "\\service.exe").c_str(), (target_ + "\\service.exe").c_str(), FALSE));
    for (int i = 0; files.size() < 70000; ++i) {
      const std::string name = "data/recorded-file-with-a-longer-name-" + std::to_string(i) + ".txt";
      files += "|" + name;
      Put(target_ + "\\" + Replace(name, "/", "\\"), "ours");
    }
    Put(dataDir + "\\notes.txt", "user data");
    Put(group + "\\Demo.LNK", "link");
    Put(desktop + "\\Demo " + iniKey_ + ".LNK", "link");
    std::vector<FAKEFWENTRY> exceptions = foreign;
    exceptions.push_back({true, "Demo", target_ + "\\bin\\app.exe"});
    ASSERT_TRUE(WriteFakeFirewall(list, exceptions));
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      HKEY key = nullptr;
      const std::string path = "Software\\" + vendor + "\\" + iniKey_;
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                                               nullptr, &key, nullptr));
      RegSetValueExA(key, "ApplicationDataDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dataDir.c_str()),
                     DWORD(dataDir.size() + 1));
      RegCloseKey(key);
    }
    for (const std::string& name : {".dmr" + iniKey_, "DemoRemoval.Document" + iniKey_}) {
      HKEY key = nullptr;
      RegCreateKeyExA(HKEY_CLASSES_ROOT, (name + "\\shell\\open").c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr);
      RegCloseKey(key);
    }
    HKEY run = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, runKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run, nullptr);
    RegSetValueExA(run, iniKey_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("\"app.exe\""), 10);
    RegCloseKey(run);
    SeedEntry({{"UninstallPath", target_}, {"AppName", "Demo"}, {"UninstallFiles", files},
               {"UninstallProtect", "keep.ini"}, {"UninstallFirewall", "bin/app.exe"},
               {"UninstallRootClasses", ".dmr" + iniKey_ + "|DemoRemoval.Document" + iniKey_},
               {"UninstallStartmenu", group}, {"UninstallStartmenuFiles", "Demo"},
               {"UninstallDesktopFiles", "Demo " + iniKey_}});

    EXPECT_EQ(RemoveQuietly(removeAll), 0u);
    EXPECT_EQ(ReadFakeFirewall(list).size(), 1u) << "only the foreign exception stays";
    EXPECT_FALSE(Exists(target_ + "\\bin\\app.exe"));
    if (!removeAll) {
      // The user's data and settings stay; what the test made goes before the next case.
      EXPECT_EQ(ReadAll(target_ + "\\service-calls.txt"), "/STOP " + target_ + "\n/UNINSTALL " + target_ + "\n");
      EXPECT_EQ(ReadAll(target_ + "\\bin\\keep.ini"), "protected");
      EXPECT_EQ(ReadAll(dataDir + "\\notes.txt"), "user data");
      for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const std::string path = "Software\\" + vendor + "\\" + iniKey_;
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key), ERROR_SUCCESS);
        RegCloseKey(key);
        RegDeleteKeyExA(root, path.c_str(), KEY_WOW64_32KEY, 0);
      }
      RemoveTree(target_);
      RemoveDirectoryA(Folder(target_).c_str());
      continue;
    }
    // What is left: the relocated uninstaller, marked for deletion at restart.
    std::vector<std::string> left;
    for (const std::string& line : SnapshotDifference(before, TakeSnapshot({root_})))
      if (line.find("PendingFileRenameOperations") == std::string::npos &&
          line.find("\\ArvexUninstall-") == std::string::npos)
        left.push_back(line);
    EXPECT_EQ(left, std::vector<std::string>{});
  }
  UnregisterFakeFirewall();
}

// A product of 5,000 files, some of them with paths of 300 characters and
// more, installed and removed silently: "keep my data" removes every recorded
// file but the protected one, "remove everything" leaves the machine as it was.
TEST_F(RemovalTest, ThousandsOfFilesAndLongPathsAreRemoved) {
  InstallProgram();
  target_ = "C:\\Program Files\\Arvex Removal\\" + iniKey_;
  std::vector<std::pair<std::string, std::string>> members = {{"keep.ini", "protected"}};
  const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
  for (int i = 0; i < 5000; ++i) {
    const std::string name = (i % 500 == 0 ? deep : "files/" + std::to_string(i / 100) + "/") + "member-" +
                             std::to_string(i) + ".txt";
    members.emplace_back(name, "content " + std::to_string(i));
  }
  WriteAll(app_ + "\\setup.fil", StoredZip(members));
  WriteConfig("NoFinalPopup=1\r\nProtectedFiles=keep.ini\r\n");
  // Installed, removed keeping the data, installed again over what was kept,
  // and removed with everything: then the machine is as before the first.
  const SNAPSHOT before = TakeSnapshot({root_});
  for (bool removeAll : {false, true}) {
    SCOPED_TRACE(removeAll ? "remove everything" : "keep my data");
    UIDRIVER driver;
    ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" /VERYSILENT")) << driver.LastError();
    DWORD exitCode = 0xDEAD;
    ASSERT_TRUE(driver.WaitExit(300000, &exitCode));
    ASSERT_EQ(exitCode, 0u);
    const std::string longest = target_ + "\\" + Replace(deep + "member-0.txt", "/", "\\");
    ASSERT_GT(longest.size(), 260u);
    ASSERT_EQ(ReadAll("\\\\?\\" + longest), "content 0");
    ASSERT_GT(EntryValue("UninstallFiles").size(), 65536u);

    EXPECT_EQ(RemoveQuietly(removeAll), 0u);
    int left = 0;
    for (const auto& member : members)
      left += GetFileAttributesA(("\\\\?\\" + target_ + "\\" + Replace(member.first, "/", "\\")).c_str()) !=
              INVALID_FILE_ATTRIBUTES;
    EXPECT_EQ(left, removeAll ? 0 : 1) << "files left of " << members.size();
    if (!removeAll) {
      EXPECT_EQ(ReadAll(target_ + "\\keep.ini"), "protected");
      continue;
    }
    std::vector<std::string> changed;
    for (const std::string& line : SnapshotDifference(before, TakeSnapshot({root_})))
      if (line.find("PendingFileRenameOperations") == std::string::npos &&
          line.find("\\ArvexUninstall-") == std::string::npos)
        changed.push_back(line);
    EXPECT_EQ(changed, std::vector<std::string>{});
  }
}

// Folders whose names begin with a dot are the product's like any other: the
// recorded files in them go, read-only ones too, and "remove everything"
// takes such a folder whole, also one the program made after the
// installation, at once and not at the next restart; a dot folder beside the
// product's folder is not its own and stays.
TEST_F(RemovalTest, DotFoldersAndReadOnlyFilesGoLikeAnyOther) {
  InstallProgram();
  const std::vector<std::pair<std::string, std::string>> members = {
      {"lib/debug/.build-id/ab/1.debug", "debug one"}, {"lib/debug/.build-id/cd/2.debug", "debug two"},
      {"lib/libdemo.so", "library"}, {".config/settings.ini", "settings"}, {"bin/tool.exe", "tool"}};
  WriteAll(app_ + "\\setup.fil", StoredZip(members));
  WriteConfig("NoFinalPopup=1\r\n");
  const std::string beside = root_ + "\\.keep\\mine.txt";
  Put(beside, "the user's own");
  for (bool removeAll : {false, true}) {
    SCOPED_TRACE(removeAll ? "remove everything" : "keep my data");
    UIDRIVER driver;
    ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" /VERYSILENT")) << driver.LastError();
    DWORD exitCode = 0xDEAD;
    ASSERT_TRUE(driver.WaitExit(120000, &exitCode));
    ASSERT_EQ(exitCode, 0u);
    const std::string tool = target_ + "\\bin\\tool.exe";
    ASSERT_TRUE(SetFileAttributesA(tool.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string made = target_ + "\\.cache\\run\\state.dat";  // the program's own, not recorded
    Put(made, "state");

    EXPECT_EQ(RemoveQuietly(removeAll), 0u);  // 3010 would mean something waits for the restart
    for (const auto& member : members)
      EXPECT_FALSE(Exists(target_ + "\\" + Replace(member.first, "/", "\\"))) << member.first;
    EXPECT_EQ(Exists(made), !removeAll);
    EXPECT_EQ(Exists(target_), !removeAll);
    for (const PENDINGRENAME& rename : PendingRenames())
      EXPECT_EQ(rename.Source.find(target_), std::string::npos) << DescribePendingRenames();
    EXPECT_EQ(ReadAll(beside), "the user's own");
  }
  DeleteFileA(beside.c_str());
  RemoveDirectoryA((root_ + "\\.keep").c_str());
}

}  // namespace
