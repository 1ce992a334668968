// The rules of the QRX product pages that need no window: the subsystem
// choice, the data folder by choice, the admin.ini text and the rewriting of
// a migrated configuration's paths.
#pragma once

#include "base/strings.h"

namespace SETUP {

// The first three characters of both subsystem groups ("A" and "B") for the
// default-configuration choice 1 to 5 and the subsystem list's index.
struct SUBSYSTEMS {
  STRING A{"111"};
  STRING B{"111"};
};
SUBSYSTEMS SubsystemsFor(int choice, int listIndex);

// The folder names below the installation and the profile, by language id.
STRING UserFilesFolderName(int language);
STRING ProductFilesFolderName(int language);

// The data folder of choice 1 to 5, placeholders such as %APPDATA% kept.
STRING DataFolderFor(int choice, const STRING& installFolder, int language, const STRING& customFolder);

struct ADMININI {
  STRING DataFolder;
  STRING InstallFolder;
  bool ScriptFolderExists = false;  // <installation folder>\Script is a directory
  int Choice = 1;
  STRING DefaultConfig{"5"};
  SUBSYSTEMS Subsystems;
};
// The file's bytes: CR LF after every line but the last.
STRING AdminIniText(const ADMININI& values);
// The file written when the product pages are skipped.
STRING MinimalAdminIniText();

// Every "<key><home>" (letter case ignored) becomes "<key>%QRXFILES%".
STRING RewriteHomePrefix(const STRING& text, const char* key, const STRING& home);

}  // namespace SETUP
