// The QRX product pages' rules that need no window: subsystems, data folders,
// the bytes of admin.ini and the rewriting of migrated paths.
#include <gtest/gtest.h>

#include "qrxrules.h"

namespace {

// In these cases the last digit of each code follows the list index (0 gives 0, 2 gives 2, any
// other gives 1), and A starts with 2 only for choice 4.
TEST(QrxRules, SubsystemsFromTheChoiceAndTheList) {
  const struct {
    int Choice, ListIndex;
    const char* A;
    const char* B;
  } cases[] = {
      {4, 2, "212", "112"}, {5, 2, "112", "112"}, {1, 0, "120", "110"}, {3, 1, "121", "111"},
      {2, 7, "121", "111"},  // any index but 0 and 2 counts as 1
  };
  for (const auto& c : cases) {
    const SETUP::SUBSYSTEMS subsystems = SETUP::SubsystemsFor(c.Choice, c.ListIndex);
    EXPECT_STREQ(subsystems.A.Text(), c.A) << c.Choice << "/" << c.ListIndex;
    EXPECT_STREQ(subsystems.B.Text(), c.B) << c.Choice << "/" << c.ListIndex;
  }
}

// Choices 1 and 3 pick a folder name by language (7 and 9 give different names), choice 3 puts it
// under the installation folder, and choice 5 returns the given custom folder as it is.
TEST(QrxRules, DataFolderByChoiceAndLanguage) {
  const STRING install("C:\\Program Files\\QRX");
  const struct {
    int Choice, Language;
    const char* Folder;
  } cases[] = {
      {1, 9, "%USERPROFILE%\\QRX Files"},
      {1, 7, "%USERPROFILE%\\QRX Dateien"},
      {2, 9, "%APPDATA%\\QRX"},
      {3, 9, "C:\\Program Files\\QRX\\Userfiles"},
      {3, 7, "C:\\Program Files\\QRX\\Benutzerdateien"},
      {4, 12, "%ALLUSERPROFILE%"},
      {5, 9, "D:\\My QRX"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(SETUP::DataFolderFor(c.Choice, install, c.Language, STRING("D:\\My QRX")).Text(), c.Folder)
        << c.Choice;
}

// Each value set differs from the one before in one rule: SharedInstall appears only for choice 4,
// and DefaultScriptFolder only when the data folder is the installation folder and its script
// folder exists.
TEST(QrxRules, AdminIniBytes) {
  SETUP::ADMININI shared;
  shared.DataFolder = "%ALLUSERPROFILE%";
  shared.InstallFolder = "C:\\QRX";
  shared.Choice = 4;
  shared.DefaultConfig = "4";
  shared.Subsystems = SETUP::SubsystemsFor(4, 2);
  SETUP::ADMININI defaults;
  defaults.DataFolder = "%USERPROFILE%\\QRX Files";
  defaults.InstallFolder = "C:\\QRX";
  defaults.Subsystems = SETUP::SubsystemsFor(5, 2);
  SETUP::ADMININI inInstall = defaults;
  inInstall.DataFolder = "c:\\qrx";  // the installation folder itself, in another letter case
  inInstall.ScriptFolderExists = true;
  inInstall.Choice = 5;
  // Same as inInstall but without the script folder, so only the existence flag decides whether
  // DefaultScriptFolder is written.
  SETUP::ADMININI withoutScript = inInstall;
  withoutScript.ScriptFolderExists = false;
  const struct {
    const SETUP::ADMININI* Values;
    const char* Text;
  } cases[] = {
      {&shared,
       "ConfigDataFolder=\"%ALLUSERPROFILE%\"\r\nSharedInstall=yes\r\nSetupCreatedConfig=yes\r\n"
       "SetupDefaultConfig=\"4\"\r\nSetupSubsystems=\"21200000.11200000\""},
      {&defaults,
       "ConfigDataFolder=\"%USERPROFILE%\\QRX Files\"\r\nSetupCreatedConfig=yes\r\nSetupDefaultConfig=\"5\"\r\n"
       "SetupSubsystems=\"11200000.11200000\""},
      {&inInstall,
       "ConfigDataFolder=\"c:\\qrx\"\r\nDefaultScriptFolder=\"C:\\QRX\\Script\"\r\nSetupCreatedConfig=yes\r\n"
       "SetupDefaultConfig=\"5\"\r\nSetupSubsystems=\"11200000.11200000\""},
      {&withoutScript,
       "ConfigDataFolder=\"c:\\qrx\"\r\nSetupCreatedConfig=yes\r\nSetupDefaultConfig=\"5\"\r\n"
       "SetupSubsystems=\"11200000.11200000\""},
  };
  // Lines are joined by CRLF with none after the last, and each subsystem code is padded to eight
  // digits with zeros: "212" becomes "21200000", A and B joined by a dot.
  for (const auto& c : cases) EXPECT_STREQ(SETUP::AdminIniText(*c.Values).Text(), c.Text);
  // Unlike the full text, the minimal one ends with a CRLF.
  EXPECT_STREQ(SETUP::MinimalAdminIniText().Text(), "ConfigDataFolder=\"%QRX%\"\r\nInstallerConfig=yes\r\n");
}

// Key and home prefix match in any letter case, and a rewritten line takes the key as given:
// "PATH=" comes back as "Path=".
TEST(QrxRules, MigratedPathsPointToTheDataFolder) {
  const STRING home("C:\\QRX4");
  const struct {
    const char* Key;
    const char* Text;
    const char* Rewritten;
  } cases[] = {
      {"Path=\"", "Path=\"C:\\QRX4\\Logs\"\nPATH=\"c:\\qrx4\\Up\"\n", "Path=\"%QRXFILES%\\Logs\"\nPath=\"%QRXFILES%\\Up\"\n"},
      {"Path=\"", "Path=\"D:\\Other\\Logs\"\n", "Path=\"D:\\Other\\Logs\"\n"},  // elsewhere: kept
      {"script=\"", "[host]\nscript=\"C:\\QRX4\\Script\\a.rex\"\n", "[host]\nscript=\"%QRXFILES%\\Script\\a.rex\"\n"},
      {"script=\"", "Path=\"C:\\QRX4\\x\"\n", "Path=\"C:\\QRX4\\x\"\n"},  // only its own key
  };
  for (const auto& c : cases)
    EXPECT_STREQ(SETUP::RewriteHomePrefix(STRING(c.Text), c.Key, home).Text(), c.Rewritten) << c.Text;
}

}  // namespace
