// The installation's journal: its place, the changes only the setup can undo
// (firewall exceptions, the product's service), begin, commit and rollback.
#include "installjournal.h"

#include <windows.h>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/journal.h"
#include "base/osys.h"
#include "firewall.h"
#include "win/controls.h"
#include "installstate.h"
#include "privatefolder.h"
#include "setupconfig.h"
#include "waitlimit.h"

namespace SETUP {

namespace {

constexpr int COMMON_APPDATA_FOLDER = 13;
const char* const PRIVATE_JOURNAL = "install.journal";  // in a private folder of its own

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
  if (!HasProductService(folder)) return true;
  int exitCode = -1;
  return RunProductService(folder, option.Text(), nullptr, &exitCode) && exitCode == 0;
}

// The journal's folder goes with its last journal, and the maker's folder
// above it when nothing else is in it: a removed product leaves nothing.
// Only the folders made for journals: never TEMP, where a keyless run keeps its own.
void RemoveJournalFolder(const FILENAME& journal) {
  const FILENAME folder = journal.GetDirectory();
  if (StrICmp(folder.Text(), JournalFolder().Text()) == 0) {
    if (folder.RemoveDir()) folder.GetDirectory().RemoveDir();
  } else if (StrICmp(journal.GetName().Text(), PRIVATE_JOURNAL) == 0) {
    folder.RemoveDir();
  }
}

// The bar counts down from full, as the changes are taken back.
void ShowProgress(int done, int total, void* context) {
  PROGRESSBAR& bar = *static_cast<PROGRESSBAR*>(context);
  const int percent = total > 0 ? 100 - int(int64_t(done) * 100 / total) : 0;
  static int shown = -1;
  if (percent == shown) return;
  shown = percent;
  bar.SetPos(percent);
  UpdateWindow(bar.Hwnd());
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
    return FILENAME::Literal(FILESYSTEM::TempFolder(), own);
  }
  return JournalFolder() || "\\" || FileNameOf(iniKey) || ".journal";
}

STRING JournalFolder() { return FILENAME::Literal(OSYS::GetSystemPath(COMMON_APPDATA_FOLDER), "Arvex\\Journal"); }

bool RecoverInterruptedInstallation(const STRING& iniKey) {
  if (iniKey.IsEmpty()) return false;  // a keyless run's journal serves that run only
  RegisterUndoHandlers();
  // A journal says what to delete and restore: only one that nobody else
  // could have written is acted on.
  if (!EnsureKeptFolder(JournalFolder())) {
    Logit("SETUP::RecoverInterruptedInstallation %s may be changed by others: its journals are not read\n",
          JournalFolder().Text());
    return false;
  }
  const bool found = JOURNAL::Recover(JournalPath(iniKey));
  RemoveJournalFolder(FILENAME::Literal(JournalPath(iniKey)));
  if (found) Logit("SETUP::RecoverInterruptedInstallation undid the interrupted installation of %s\n", iniKey.Text());
  return found;
}

void BeginInstallation() {
  if (JOURNAL::Active()) return;
  RegisterUndoHandlers();
  const STRING key = CONFIG::Text("IniKey");
  if (key.NotEmpty() && !EnsureKeptFolder(JournalFolder())) {
    // Still undoable in this run, from a private folder; a killed run is not.
    PROTECTION reference;
    const STRING folder = CreatePrivateFolder(FILESYSTEM::TempFolder(), &reference);
    if (folder.NotEmpty()) JOURNAL::Begin(FILENAME::Literal(folder, PRIVATE_JOURNAL));
    return;
  }
  JOURNAL::Begin(JournalPath(key));
}

void CommitInstallation() {
  if (!JOURNAL::Active()) return;
  const FILENAME journal = FILENAME::Literal(JOURNAL::Path());
  JOURNAL::Commit();
  RemoveJournalFolder(journal);
}

bool RollBackInstallation(PROGRESSBAR* bar) {
  if (!JOURNAL::Active()) return true;
  Logit("SETUP::RollBackInstallation %s\n", Install().InstallFolder.Text());
  const FILENAME journal = FILENAME::Literal(JOURNAL::Path());
  const bool undone = JOURNAL::RollBack(bar ? ShowProgress : nullptr, bar);
  RemoveJournalFolder(journal);
  Logit("SETUP::RollBackInstallation %s\n", undone ? "done" : "left changes it could not undo");
  return undone;
}

}  // namespace SETUP
