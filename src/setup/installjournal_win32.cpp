// The installation's journal: its place, the changes only the setup can undo
// (firewall exceptions, the product's service), begin, commit and rollback.
#include "installjournal.h"

#include <windows.h>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/journal.h"
#include "base/osys.h"
#include "firewall.h"
#include "installstate.h"
#include "setupconfig.h"
#include "waitlimit.h"

namespace SETUP {

namespace {

constexpr int COMMON_APPDATA_FOLDER = 13;
const char* const SERVICE_TITLE = "Arvex Service-Control";

bool UndoFirewallException(const STRING& program) {
  FIREWALL firewall;
  return !firewall.boolUpAndRunning || firewall.RemoveApplication(program.Text());
}

// The argument is service.exe's option, a blank and the folder it runs in.
bool UndoServiceChange(const STRING& argument) {
  int blank = 0;
  if (!argument.Find(" ", &blank)) return false;
  const STRING option = argument.Left(blank);
  const STRING folder = argument.Mid(blank + 1);
  const FILENAME service(folder, "service.exe");
  if (!service.Exists()) return true;
  int exitCode = -1;
  return RunWithinWaitLimit(service, option.Text(), folder.Text(), SERVICE_TITLE, nullptr, &exitCode) && exitCode == 0;
}

void RegisterUndoHandlers() {
  JOURNAL::OnUndo("FIREWALL", UndoFirewallException);
  JOURNAL::OnUndo("SERVICE", UndoServiceChange);
}

// A key as a file name: characters a name cannot hold become "_".
STRING FileNameOf(const STRING& key) {
  STRING name(key.Text());
  for (int i = 0; i < name.Length(); ++i)
    if (std::strchr("\\/:*?\"<>|", name.Buffer[i]) || static_cast<unsigned char>(name.Buffer[i]) < 32)
      name.Buffer[i] = '_';
  return name;
}

}  // namespace

STRING JournalPath(const STRING& iniKey) {
  if (iniKey.IsEmpty()) {
    // Without a key no later run could find it: it serves this run only.
    STRING own;
    own.Format("arvex-install-%lu.journal", static_cast<unsigned long>(OSYS::GetCurrentProcessId()));
    return FILESYSTEM::TempFolder() || own;
  }
  return OSYS::GetSystemPath(COMMON_APPDATA_FOLDER) || "Arvex\\Journal\\" || FileNameOf(iniKey) || ".journal";
}

bool RecoverInterruptedInstallation(const STRING& iniKey) {
  RegisterUndoHandlers();
  const STRING path = JournalPath(iniKey);
  const bool found = JOURNAL::Recover(path);
  if (found) Logit("SETUP::RecoverInterruptedInstallation undid the interrupted installation of %s\n", iniKey.Text());
  return found;
}

void BeginInstallation() {
  if (JOURNAL::Active()) return;
  RegisterUndoHandlers();
  JOURNAL::Begin(JournalPath(CONFIG::Text("IniKey")));
}

void CommitInstallation() {
  if (JOURNAL::Active()) JOURNAL::Commit();
}

bool RollBackInstallation() {
  if (!JOURNAL::Active()) return true;
  Logit("SETUP::RollBackInstallation %s\n", Install().InstallFolder.Text());
  const bool undone = JOURNAL::RollBack();
  Logit("SETUP::RollBackInstallation %s\n", undone ? "done" : "left changes it could not undo");
  return undone;
}

}  // namespace SETUP
