// The built-in QRX product hooks end to end: which generation a setup gets,
// the fifth generation's two pages and the admin.ini they write, the skip
// rules, the migration of an older configuration and the tidying of older
// generations installed in the same folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setuprun.h"
#include "storedzip.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

constexpr int IDS_DATAFOLDER_TITLE = 2920;
constexpr int IDS_DEFCONFIG_TITLE = 2922;
constexpr int IDS_SHORTCUTS_TITLE = 2916;
constexpr int IDS_DESTINATION_TITLE = 2902;
constexpr int IDS_OLD_CONFIG_NOTE = 3013;
constexpr int IDC_DEST_NOTE = 202;
const char* const MAKER = "Software\\Arvex\\";
const char* const REXX_OPTIONS = "Software\\Enterprise Alternatives\\REXX\\ExecOptions";

void SetText(HKEY root, const std::string& key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &handle, nullptr);
  if (name) RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
  RegCloseKey(handle);
}

// A value as text ("<missing>" when absent; DWORDs in decimal).
std::string GetValue(HKEY root, const std::string& key, const char* name) {
  char data[1024] = {0};
  DWORD size = sizeof(data), type = 0;
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS) return "<missing>";
  const LONG rc = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  if (rc != ERROR_SUCCESS) return "<missing>";
  return type == REG_DWORD ? std::to_string(*reinterpret_cast<DWORD*>(data)) : std::string(data);
}

void DeleteKeyTree(HKEY root, const std::string& key) {
  RegDeleteTreeA(root, key.c_str());
  RegDeleteKeyExA(root, key.c_str(), KEY_WOW64_32KEY, 0);
  HKEY view = nullptr;
  if (RegOpenKeyExA(root, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &view) == ERROR_SUCCESS) {
    RegDeleteTreeA(view, key.c_str());
    RegCloseKey(view);
  }
}

class ProductHookTest : public WizardRunTest {
 protected:
  void SetUp() override {
    WizardRunTest::SetUp();
    product_ = "QRX";
    version_ = "5.0";
    iniKey_ = "QRX5";
    // The fifth generation's own settings key exists once the product has run.
    SetText(HKEY_CURRENT_USER, std::string(MAKER) + "QRX5", nullptr, "");
    InstallProgram();
  }
  void TearDown() override {
    for (const char* key : {"QRX4", "QRX5"}) DeleteKeyTree(HKEY_CURRENT_USER, std::string(MAKER) + key);
    for (const char* key : {"QRX", "QRX4"}) DeleteKeyTree(HKEY_LOCAL_MACHINE, UNINSTALL_BASE + std::string(key));
    DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Enterprise Alternatives");
    WizardRunTest::TearDown();
  }

  // From a started wizard to the page after the shortcuts page.
  HWND PastShortcuts(UIDRIVER& driver, bool allUsers = false) {
    HWND frame = ToCopyPage(driver);
    if (!frame || !PassCopyPage(driver, frame) || !WaitHeading(driver, frame, Title(IDS_SHORTCUTS_TITLE)))
      return nullptr;
    if (allUsers && !driver.SetCheck(frame, 402, true, WAIT_MS)) return nullptr;
    return driver.Click(frame, IDC_NEXT) ? frame : nullptr;
  }

  // On to the finish page (without an advertisement, its page passes by) and the end.
  void FinishFromAdvert(UIDRIVER& driver, HWND frame) {
    ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
    EXPECT_EQ(0u, Finish(driver, frame, false));
  }
};

// QRX 4.7 gets the fourth generation (no pages, but the question about an
// old configuration), 5.0 the fifth (its pages); a hook library with its own
// NewSetupHook keeps the built-in ones out.
TEST_F(ProductHookTest, GenerationByVersionAndHookLibrary) {
  const std::string home = root_ + "\\qrx4home";
  CreateDirectoryA(home.c_str(), nullptr);
  CreateDirectoryA((home + "\\OPTIONS").c_str(), nullptr);
  WriteAll(home + "\\OPTIONS\\standard.cfg", "old options");
  WriteAll(home + "\\PHONEBK", "old phone book");
  SetText(HKEY_CURRENT_USER, std::string(MAKER) + "QRX4", "HomePath", home);
  const struct {
    const char* Version;
    bool Library;
    bool Pages;
    bool Question;
  } cases[] = {{"4.7", false, false, true}, {"5.0", false, true, false}, {"5.0", true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Version) + (c.Library ? " with a hook library" : ""));
    RemoveTree(target_);
    DeleteUninstallEntry();
    DeleteFileA((app_ + "\\SETUPHOOK.DLL").c_str());
    if (c.Library) InstallHook(app_);
    version_ = c.Version;
    WriteConfig("NoFinalPopup=1\r\n");
    UIDRIVER driver;
    HWND frame = StartWizard(driver);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitHeading(driver, frame, "QRX " + version_));
    ASSERT_TRUE(PassWelcomeAndLicence(driver, frame));
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    if (c.Question) {  // the fourth generation offers the old configuration
      UIMSGBOX box;
      ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box));
      EXPECT_NE(box.Text.find(home), std::string::npos) << box.Text;
      ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDYES, WAIT_MS));
    }
    ASSERT_TRUE(PassCopyPage(driver, frame));
    ASSERT_TRUE(PassShortcutsPage(driver, frame));
    if (c.Pages) {
      ASSERT_TRUE(WaitHeading(driver, frame, Title(IDS_DEFCONFIG_TITLE)));
      ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
      ASSERT_TRUE(WaitHeading(driver, frame, Title(IDS_DATAFOLDER_TITLE)));
      ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    }
    FinishFromAdvert(driver, frame);
    EXPECT_EQ(ReadAll(target_ + "\\OPTIONS\\standard.cfg"), c.Question ? "old options" : "");
    EXPECT_EQ(ReadAll(target_ + "\\PHONEBK"), c.Question ? "old phone book" : "");
    EXPECT_EQ(Exists(target_ + "\\admin.ini"), c.Pages);
  }
  RemoveTree(target_);
}

// The two pages' choices as admin.ini, the recorded data folder and the folder made.
TEST_F(ProductHookTest, AdminIniFromThePagesChoices) {
  const std::string appData = ShellFolder("AppData");
  const std::string custom = root_ + "\\my data";
  const struct {
    const char* Name;
    int DefaultConfig;  // 0: leave the preset
    int DataChoice;
    bool AllUsers;
    std::string AdminIni;
    std::string DataFiles;
    std::string MadeFolder;
  } cases[] = {
      {"defaults", 0, 0, false,
       "ConfigDataFolder=\"%USERPROFILE%\\QRX Files\"\r\nSetupCreatedConfig=yes\r\nSetupDefaultConfig=\"5\"\r\n"
       "SetupSubsystems=\"11200000.11200000\"",
       "%USERPROFILE%\\QRX Files", ShellFolder("Personal") + "\\QRX Files"},
      {"server, application data", 4, 2, false,
       "ConfigDataFolder=\"%APPDATA%\\QRX\"\r\nSetupCreatedConfig=yes\r\nSetupDefaultConfig=\"4\"\r\n"
       "SetupSubsystems=\"21200000.11200000\"",
       "%APPDATA%\\QRX", appData + "\\QRX"},
      {"shared, for all users", 1, 4, true,
       "ConfigDataFolder=\"%ALLUSERPROFILE%\"\r\nSharedInstall=yes\r\nSetupCreatedConfig=yes\r\n"
       "SetupDefaultConfig=\"1\"\r\nSetupSubsystems=\"12200000.11200000\"",
       "%ALLUSERPROFILE%", ""},
      {"a folder of one's own", 0, 5, false,
       "ConfigDataFolder=\"" + custom + "\"\r\nSetupCreatedConfig=yes\r\nSetupDefaultConfig=\"5\"\r\n"
       "SetupSubsystems=\"11200000.11200000\"",
       "<missing>", custom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    RemoveTree(target_);
    DeleteUninstallEntry();
    WriteConfig("NoFinalPopup=1\r\nStartmenuName=QRX Pages Test\r\n");
    UIDRIVER driver;
    HWND frame = PastShortcuts(driver, c.AllUsers);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitHeading(driver, frame, Title(IDS_DEFCONFIG_TITLE)));
    if (c.DefaultConfig) {
      ASSERT_TRUE(driver.SetCheck(frame, 400 + c.DefaultConfig, true, WAIT_MS));
    }
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    ASSERT_TRUE(WaitHeading(driver, frame, Title(IDS_DATAFOLDER_TITLE)));
    EXPECT_FALSE(IsWindowEnabled(driver.FindControl(frame, 403)));  // Wine reports Windows 7: not below Program Files
    EXPECT_EQ(IsWindowEnabled(driver.FindControl(frame, 404)) != 0, c.AllUsers);
    if (c.DataChoice) {
      ASSERT_TRUE(driver.SetCheck(frame, 400 + c.DataChoice, true, WAIT_MS));
    }
    if (c.DataChoice == 5) {
      ASSERT_TRUE(driver.SetText(frame, 201, custom));
    }
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    FinishFromAdvert(driver, frame);
    EXPECT_EQ(ReadAll(target_ + "\\admin.ini"), c.AdminIni);
    EXPECT_EQ(EntryValue("%QRXFILES%"), c.DataFiles);
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, std::string(MAKER) + "QRX5", "SetupForceWorkdir"), "2");
    if (!c.MadeFolder.empty()) {
      EXPECT_TRUE(Exists(c.MadeFolder)) << c.MadeFolder;
      RemoveDirectoryA(c.MadeFolder.c_str());
    }
    RemoveTree(ProgramsFolder() + "\\QRX Pages Test");
    char common[MAX_PATH] = {0};
    DWORD size = sizeof(common);
    RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                 "Common Programs", RRF_RT_REG_SZ, nullptr, common, &size);
    RemoveTree(std::string(common) + "\\QRX Pages Test");
  }
  RemoveTree(target_);
}

// The pages are for a first installation: an old admin.ini alone is saved
// and the pages come; the product's program skips them (with the minimal
// admin.ini); going Back from the data folder page writes admin.ini, after
// which both pages pass by.
TEST_F(ProductHookTest, PagesOnlyForAFirstInstallation) {
  const std::string minimal = "ConfigDataFolder=\"%QRX%\"\r\nInstallerConfig=yes\r\n";
  {
    CreateDirectoryA(target_.c_str(), nullptr);
    WriteAll(target_ + "\\admin.ini", "old admin");
    WriteConfig("NoFinalPopup=1\r\n");
    UIDRIVER driver;
    HWND frame = PastShortcuts(driver);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitHeading(driver, frame, Title(IDS_DEFCONFIG_TITLE)));
    EXPECT_EQ(ReadAll(target_ + "\\admin.ini.bak"), "old admin");
    driver.Kill();
  }
  {
    // Where no backup can be made (a folder holds its name), the old one stays.
    RemoveTree(target_);
    DeleteUninstallEntry();
    CreateDirectoryA(target_.c_str(), nullptr);
    WriteAll(target_ + "\\admin.ini", "old admin");
    CreateDirectoryA((target_ + "\\admin.ini.bak").c_str(), nullptr);
    UIDRIVER driver;
    HWND frame = ToCopyPage(driver);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(ReadAll(target_ + "\\admin.ini"), "old admin");
    driver.Kill();
  }
  {
    RemoveTree(target_);
    DeleteUninstallEntry();
    CreateDirectoryA(target_.c_str(), nullptr);
    WriteAll(target_ + "\\qrx.exe", "MZ");
    UIDRIVER driver;
    HWND frame = PastShortcuts(driver);
    ASSERT_NE(frame, nullptr);
    FinishFromAdvert(driver, frame);
    EXPECT_EQ(ReadAll(target_ + "\\admin.ini"), minimal);
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, std::string(MAKER) + "QRX5", "SetupForceWorkdir"), "1");
  }
  {
    RemoveTree(target_);
    DeleteUninstallEntry();
    UIDRIVER driver;
    HWND frame = PastShortcuts(driver);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitHeading(driver, frame, Title(IDS_DEFCONFIG_TITLE)));
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    ASSERT_TRUE(WaitHeading(driver, frame, Title(IDS_DATAFOLDER_TITLE)));
    ASSERT_TRUE(driver.Click(frame, IDC_BACK));
    ASSERT_TRUE(WaitHeading(driver, frame, Title(IDS_SHORTCUTS_TITLE)));  // both pages passed by backwards
    EXPECT_NE(ReadAll(target_ + "\\admin.ini").find("SetupCreatedConfig=yes"), std::string::npos);
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    FinishFromAdvert(driver, frame);  // and forwards
  }
  RemoveTree(target_);
}

// The fifth generation starts the product at the end only for a person: an
// unattended run must not leave a program running under the deployment
// tool's account. Neither does an unattended run ask the fourth generation's
// question; it takes its default, no.
TEST_F(ProductHookTest, UnattendedRunsStartNothingAndAskNothing) {
  const struct {
    const char* Options;
    bool Started;
  } cases[] = {{"", true}, {"/SILENT", false}, {"/VERYSILENT", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.Options ? c.Options : "clicked through");
    RemoveTree(target_);
    DeleteUninstallEntry();
    CreateDirectoryA(target_.c_str(), nullptr);
    // The test service stands in for the product: started, it writes service-calls.txt.
    ASSERT_TRUE(CopyFileA((ModuleFolder() + "\\service.exe").c_str(), (target_ + "\\qrx.exe").c_str(), FALSE));
    WriteConfig("NoFinalPopup=1\r\n");
    // One driver for the run and the wait: its end would end what the run started.
    UIDRIVER driver;
    if (!*c.Options) {
      HWND frame = PastShortcuts(driver);
      ASSERT_NE(frame, nullptr);
      FinishFromAdvert(driver, frame);
    } else {
      ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" " + c.Options)) << driver.LastError();
      DWORD exitCode = 0xDEAD;
      EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode)) << driver.LastError();
      EXPECT_EQ(exitCode, 0u);
    }
    const std::string calls = target_ + "\\service-calls.txt";
    for (int i = 0; i < 100 && !Exists(calls); ++i) Sleep(50);
    EXPECT_EQ(Exists(calls), c.Started);
    driver.WaitEnded(WAIT_MS);
  }

  const std::string home = root_ + "\\qrx4home";
  CreateDirectoryA(home.c_str(), nullptr);
  CreateDirectoryA((home + "\\OPTIONS").c_str(), nullptr);
  WriteAll(home + "\\OPTIONS\\standard.cfg", "old options");
  SetText(HKEY_CURRENT_USER, std::string(MAKER) + "QRX4", "HomePath", home);
  RemoveTree(target_);
  DeleteUninstallEntry();
  version_ = "4.7";
  WriteConfig("NoFinalPopup=1\r\n");
  bool windowless = false;
  EXPECT_EQ(RunUnattended("\"" + app_ + "\\setup.exe\" /VERYSILENT", &windowless), 0u);
  EXPECT_TRUE(windowless);
  EXPECT_EQ(ReadAll(target_ + "\\demo.txt"), "demo");
  EXPECT_FALSE(Exists(target_ + "\\OPTIONS\\standard.cfg"));
  RemoveTree(target_);
}

// An older generation's configuration moves into the new data folder, its
// paths rewritten to the data folder's placeholder.
TEST_F(ProductHookTest, OldConfigurationMigrated) {
  const std::string home = root_ + "\\qrx4";
  for (const char* folder : {"", "\\Options", "\\Script"}) CreateDirectoryA((home + folder).c_str(), nullptr);
  WriteAll(home + "\\Options\\standard.cfg", "[log]\nPath=\"" + home + "\\Logs\"\n");
  WriteAll(home + "\\Options\\QRXHOSTS.INI", "[host]\nscript=\"" + home + "\\Script\\logon.rex\"\n");
  WriteAll(home + "\\Script\\logon.rex", "say hello");
  WriteAll(home + "\\Colortable.cfg", "colours");
  SetText(HKEY_CURRENT_USER, std::string(MAKER) + "QRX4", "HomePath", home);
  const std::string data = root_ + "\\qrx5 data";
  WriteConfig("NoFinalPopup=1\r\n");

  UIDRIVER driver;
  HWND frame = StartWizard(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(WaitHeading(driver, frame, "QRX 5.0"));
  ASSERT_TRUE(PassWelcomeAndLicence(driver, frame));
  std::string note;
  driver.ControlText(frame, IDC_DEST_NOTE, note);
  EXPECT_EQ(note, AsShown(Text(IDS_OLD_CONFIG_NOTE)));
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(PassCopyPage(driver, frame));
  ASSERT_TRUE(PassShortcutsPage(driver, frame));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(IDS_DEFCONFIG_TITLE)));
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(IDS_DATAFOLDER_TITLE)));
  ASSERT_TRUE(driver.SetCheck(frame, 405, true, WAIT_MS));
  ASSERT_TRUE(driver.SetText(frame, 201, data));
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  UIMSGBOX box;
  ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box));
  EXPECT_NE(box.Text.find(home), std::string::npos) << box.Text;
  ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDYES, WAIT_MS));
  FinishFromAdvert(driver, frame);

  EXPECT_EQ(ReadAll(data + "\\Options\\standard.cfg"), "[log]\r\nPath=\"%QRXFILES%\\Logs\"\r\n");
  EXPECT_EQ(ReadAll(data + "\\Options\\QrxHosts.ini"), "[host]\r\nscript=\"%QRXFILES%\\Script\\logon.rex\"\r\n");
  EXPECT_EQ(ReadAll(data + "\\Script\\logon.rex"), "say hello");
  EXPECT_EQ(ReadAll(data + "\\Options\\Colortable.ini"), "colours");
  EXPECT_TRUE(Exists(home + "\\OptionsV4.bak\\standard.cfg"));  // the old one backed up in place
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, std::string(MAKER) + "QRX5", "SetupForceWorkdir"), "1");
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, REXX_OPTIONS, "GlobalSCBs"), "0");
  RemoveTree(target_);
}

// Uninstalling the key qrx5 (in any letter case) brings the fifth generation,
// which offers to delete the user data folder when everything goes, but only
// a folder that carries the product's name.
TEST_F(ProductHookTest, UninstallOffersTheDataFolder) {
  InstallProgram({"setupenglish.dll"});
  const struct {
    const char* Folder;
    bool Offered;
  } cases[] = {{"QRX Data", true}, {"Data", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    const std::string data = root_ + "\\" + c.Folder;
    CreateDirectoryA(data.c_str(), nullptr);
    WriteAll(data + "\\notes.txt", "mine");
    SetText(HKEY_CURRENT_USER, std::string(MAKER) + "QRX5", "%QRXFILES%", data);
    CreateDirectoryA(target_.c_str(), nullptr);
    WriteAll(target_ + "\\qrx.exe", "MZ");
    SetText(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_BASE) + "QRX5", "UninstallPath", target_);
    SetText(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_BASE) + "QRX5", "UninstallFiles", "qrx.exe");

    UIDRIVER driver;
    ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" -remove \"qrx5\""));
    for (int button : {UI_IDYES, UI_IDOK}) {  // the question; one library: the local note
      UIMSGBOX box;
      ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box));
      ASSERT_TRUE(driver.AnswerMessageBox(box, button, WAIT_MS));
    }
    UIWINDOWQUERY query;
    query.Class = "#32770";
    query.Title = Replace(Text(2901), "Arvex", "qrx5");
    HWND frame = driver.WaitWindow(query, WAIT_MS);
    ASSERT_NE(frame, nullptr) << driver.DescribeWindows();
    ASSERT_TRUE(WaitHeading(driver, frame, AsShown(Text(2932))));
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    ASSERT_TRUE(WaitHeading(driver, frame, AsShown(Text(2934))));
    ASSERT_TRUE(driver.SetCheck(frame, 402, true, WAIT_MS));
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    UIMSGBOX box;
    ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box));  // remove everything?
    ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDYES, WAIT_MS));
    if (c.Offered) {
      ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box));
      EXPECT_NE(box.Text.find(data), std::string::npos) << box.Text;
      ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDYES, WAIT_MS));
    }
    ASSERT_TRUE(WaitEnabled(driver, frame, IDC_CANCEL));
    ASSERT_TRUE(driver.Click(frame, IDC_CANCEL));
    DWORD exitCode = 0xDEAD;
    EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode)) << driver.DescribeWindows();
    EXPECT_EQ(Exists(data), !c.Offered);
    EXPECT_FALSE(Exists(target_));
    RemoveTree(data);
  }
}

// An older generation in the same folder loses its entry and its start-menu
// folder; else the fifth generation's own earlier folder gets the new name.
TEST_F(ProductHookTest, OlderGenerationsTidied) {
  const std::string programs = ProgramsFolder();
  const std::string uninstall = std::string(UNINSTALL_BASE);
  const std::string oldGroup = programs + "\\QRX Classic", earlierGroup = programs + "\\QRX 5 Earlier";
  WriteConfig("NoFinalPopup=1\r\nStartmenuName=QRX 5\r\nStartmenuOpts=QRX;qrx.exe\r\n");
  for (bool olderInTheFolder : {true, false}) {
    SCOPED_TRACE(olderInTheFolder ? "an older generation in the same folder" : "an earlier fifth generation");
    for (const std::string& group : {oldGroup, earlierGroup}) {
      CreateDirectoryA(group.c_str(), nullptr);
      WriteAll(group + "\\QRX.LNK", "link");
    }
    if (olderInTheFolder) {
      SetText(HKEY_LOCAL_MACHINE, uninstall + "QRX", "UninstallPath", target_);
      SetText(HKEY_LOCAL_MACHINE, uninstall + "QRX", "UninstallStartmenu", oldGroup);
      SetText(HKEY_LOCAL_MACHINE, uninstall + "QRX\\Sub", "Kept", "until its entry goes");
    }
    SetText(HKEY_LOCAL_MACHINE, uninstall + "QRX5", "UninstallStartmenu", earlierGroup);
    UIDRIVER driver;
    HWND frame = PastShortcuts(driver);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitHeading(driver, frame, Title(IDS_DEFCONFIG_TITLE)));
    driver.Kill();

    EXPECT_EQ(GetValue(HKEY_LOCAL_MACHINE, uninstall + "QRX", "UninstallPath"), "<missing>");
    EXPECT_EQ(Exists(oldGroup), !olderInTheFolder);
    EXPECT_EQ(Exists(earlierGroup), olderInTheFolder);
    // The new program group holds a real shortcut now.
    EXPECT_EQ(ReadAll(programs + "\\QRX 5\\QRX.LNK").substr(0, 4), std::string("L\0\0\0", 4));
    for (const std::string& group : {oldGroup, earlierGroup, programs + "\\QRX 5"}) RemoveTree(group);
    RemoveTree(target_);
    DeleteUninstallEntry();
  }
}

}  // namespace
