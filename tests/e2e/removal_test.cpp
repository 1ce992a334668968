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

#include "setuprun.h"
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
  for (const std::string& name : {"%APPDATA%", "%USERPROFILE%", "%USERNAME%"})
    Put(product + "\\" + name + "\\" + unique + "\\keep.txt", "ours");
  Put(product + "\\~$report.docx", "ours");
  SeedEntry({{"UninstallPath", product}, {"AppName", "Demo"}, {"UninstallFiles", "~$report.docx"}});

  EXPECT_EQ(RemoveQuietly(true), 0u);
  for (const std::string& file : outside) EXPECT_EQ(ReadAll(file), "the user's own") << file;
  for (const std::string& name : {"%APPDATA%", "%USERPROFILE%", "%USERNAME%", "~$report.docx"})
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

}  // namespace
