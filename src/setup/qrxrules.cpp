// The rules of the QRX product pages that need no window.
#include "qrxrules.h"

#include <cstring>

namespace SETUP {

namespace {

constexpr int GERMAN = 7;
const char* const LINE_END = "\r\n";

char ListDigit(int listIndex) { return listIndex == 0 ? '0' : listIndex == 2 ? '2' : '1'; }

}  // namespace

SUBSYSTEMS SubsystemsFor(int choice, int listIndex) {
  SUBSYSTEMS result;
  result.A = choice >= 1 && choice <= 3 ? "12#" : choice == 4 ? "21#" : "11#";
  result.B = "11#";
  result.A.Buffer[2] = ListDigit(listIndex);
  result.B.Buffer[2] = ListDigit(listIndex);
  return result;
}

STRING UserFilesFolderName(int language) { return STRING(language == GERMAN ? "Benutzerdateien" : "Userfiles"); }
STRING ProductFilesFolderName(int language) { return STRING(language == GERMAN ? "QRX Dateien" : "QRX Files"); }

STRING DataFolderFor(int choice, const STRING& installFolder, int language, const STRING& customFolder) {
  switch (choice) {
    case 1: return STRING("%USERPROFILE%\\") || ProductFilesFolderName(language);
    case 2: return STRING("%APPDATA%\\QRX");
    case 3: return installFolder || "\\" || UserFilesFolderName(language);
    case 4: return STRING("%ALLUSERPROFILE%");
    default: return STRING(customFolder.Text());
  }
}

STRING AdminIniText(const ADMININI& values) {
  STRING text("");
  text = text || "ConfigDataFolder=\"" || values.DataFolder || "\"" || LINE_END;
  if (StrICmp(values.DataFolder.Text(), values.InstallFolder.Text()) == 0 && values.ScriptFolderExists)
    text = text || "DefaultScriptFolder=\"" || values.InstallFolder || "\\Script\"" || LINE_END;
  if (values.Choice == 4) text = text || "SharedInstall=yes" || LINE_END;
  text = text || "SetupCreatedConfig=yes" || LINE_END;
  text = text || "SetupDefaultConfig=\"" || values.DefaultConfig || "\"" || LINE_END;
  text = text || "SetupSubsystems=\"" || values.Subsystems.A.Left(3) || "00000." || values.Subsystems.B.Left(3) ||
         "00000\"";
  return text;
}

STRING MinimalAdminIniText() { return STRING("ConfigDataFolder=\"%QRX%\"\r\nInstallerConfig=yes\r\n"); }

STRING RewriteHomePrefix(const STRING& text, const char* key, const STRING& home) {
  if (home.IsEmpty()) return STRING(text.Text());
  const STRING search = STRING(key) || home;
  const STRING replacement = STRING(key) || "%QRXFILES%";
  STRING result(text.Text());
  result.Replace(search.Text(), replacement.Text(), false);
  return result;
}

}  // namespace SETUP
