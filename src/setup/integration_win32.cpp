// File types and the uninstall entry.
#include <ctime>

#include "base/arvex.h"
#include "base/registry.h"
#include "copyprogress.h"
#include "installstate.h"
#include "integration.h"
#include "setupconfig.h"
#include "waitlimit.h"

namespace SETUP {

namespace {

const char* const PUBLISHER = "Arvex Software";
const char* const MAKER_ADDRESS = "https://www.arvex-software.example/";

void SetDefault(const STRING& key, const STRING& value) {
  REGISTRY entry(HKEY_CLASSES_ROOT, key.Text(), nullptr, REGISTRY_CREATE);
  entry.Write("", value.Text());
}

STRING WithoutBars(const STRING& list) {
  STRING result(list.Text());
  while (result.Length() > 0 && result.Buffer[result.StrLen - 1] == '|') result.Truncate(result.StrLen - 1);
  return result;
}

STRING Today() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  STRING text;
  text.Format("%04d%02d%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
  return text;
}

}  // namespace

STRING RegisterFileTypes(const STRING& installFolder) {
  STRING list("");
  STRING folder(installFolder.Text());
  while (folder.Length() > 0 && (folder.Buffer[folder.StrLen - 1] == '\\' || folder.Buffer[folder.StrLen - 1] == '/'))
    folder.Truncate(folder.StrLen - 1);
  folder.Append("\\");
  for (const STRING& raw : CONFIG::List("FileTypes")) {
    const STRING item = CONFIG::Trimmed(raw);
    const STRING extension = CONFIG::Field(item, 0);
    const STRING classAndText = CONFIG::Field(item, 1);
    const STRING className = classAndText.Token(0, "=", TOKEN_EMPTYNOTNULL);
    int equals = -1;
    const STRING description = classAndText.Find("=", &equals) ? classAndText.Mid(equals + 1) : STRING("");
    const STRING command = CONFIG::Field(item, 2);
    const STRING icon = CONFIG::Field(item, 3);
    const STRING flags = CONFIG::Field(item, 4);
    if (extension.IsEmpty() || className.IsEmpty() || description.IsEmpty() || command.IsEmpty() || icon.IsEmpty()) {
      Logit("SETUP::RegisterFileTypes skips \"%s\"\n", item.Text());
      continue;
    }
    SetDefault(extension, className);
    SetDefault(className, description);
    SetDefault(className || "\\DefaultIcon", folder || icon);
    if (StrICmp(command.Text(), "{null}") != 0) SetDefault(className || "\\Shell\\open\\command", folder || command);
    if (flags.Find("{textedit}")) SetDefault(className || "\\Shell\\edit\\command", STRING("notepad %1"));
    list.Append(extension || "|" || className || "|");
  }
  Logit("SETUP::RegisterFileTypes %s\n", list.Text());
  return list;
}

void WriteUninstallEntry(const STRING& installedFiles, const STRING& fileTypes, uint64_t installedBytes) {
  const STRING key = CONFIG::Text("IniKey");
  const STRING& folder = Install().InstallFolder;
  REGISTRY entry(key.Text(), UNINSTALL_BASE, REGISTRY_LOCALMACHINE);
  const STRING version = CONFIG::Text("AppVersion");
  entry.Write("DisplayName", CONFIG::Text("StartmenuName").Text());
  entry.Write("DisplayVersion", version.Text());
  entry.Write("DisplayIcon", (folder || "\\" || CONFIG::Text("UninstallIcon")).Text());
  entry.Write("Publisher", PUBLISHER);
  entry.Write("URLInfoAbout", MAKER_ADDRESS);
  entry.Write("AppName", CONFIG::Text("AppName").Text());
  entry.Write("Version", version.Text());
  const STRING uninstall = "\"" || folder || "\\Setup.exe\" -remove \"" || key || "\"";
  entry.Write("UninstallString", uninstall.Text());
  // What deployment tools run to remove the product without a person.
  entry.Write("QuietUninstallString", (uninstall || " /VERYSILENT").Text());
  entry.Write("UninstallFiles", installedFiles.Text());
  entry.Write("UninstallPath", folder.Text());
  entry.Write("UninstallRootClasses", WithoutBars(fileTypes).Text());
  entry.Write("UninstallProtect", CONFIG::Text("ProtectedFiles").Text());
  if (CONFIG::Present(SetupConfig(), "AddToFirewall"))
    entry.Write("UninstallFirewall", CONFIG::Text("AddToFirewall").Text());
  if (CONFIG::Present(SetupConfig(), "UninstallEmail") && CONFIG::Text("UninstallEmail").Find(";"))
    entry.Write("UninstallEmail", CONFIG::Text("UninstallEmail").Text());
  // The removal waits for service.exe as long as the installation did.
  if (WaitLimitSeconds() != DEFAULT_WAIT_LIMIT_SECONDS)
    entry.Write("UninstallWaitLimit", STRING().Format("%d", WaitLimitSeconds()).Text());
  // What "Apps & features" shows besides; the uninstaller does not read these.
  entry.Write("InstallLocation", folder.Text());
  entry.Write("InstallDate", Today().Text());
  entry.Write("EstimatedSize", EstimatedKilobytes(installedBytes));
  entry.Write("NoModify", uint32_t(1));
  entry.Write("NoRepair", uint32_t(1));
  Logit("SETUP::WriteUninstallEntry %s\n", key.Text());
}

}  // namespace SETUP
