// RunInstall: configuration, prerequisites, hooks, the installation folder,
// the wizard, and what follows it.
#include <windows.h>

#include <shellapi.h>

#include "base/appinfo.h"
#include "base/arvex.h"
#include "base/filename.h"
#include "base/journal.h"
#include "base/osys_win32.h"
#include "base/registry.h"
#include "hooks.h"
#include "installjournal.h"
#include "installstate.h"
#include "integration.h"
#include "pages.h"
#include "prerequisites.h"
#include "producthook.h"
#include "resourceids.h"
#include "restart.h"
#include "runmodes.h"
#include "setupconfig.h"
#include "setupdialog.h"
#include "unattended.h"
#include "uninstallrules.h"
#include "waitlimit.h"

namespace SETUP {

namespace {

constexpr int INSTALL_STEPS = 7;
// With seven steps the table holds 15 records: 0 to 6 are the steps, 7 to 13 stay empty and 14 is
// the closing record.
constexpr int TABLE_SIZE = 2 * INSTALL_STEPS + 1;  // the steps, room for as many, the closing record
constexpr int PROGRAMFILES_FOLDER = 2;
// The zero-based index of the STEPCOPY row, which the rollback below uses to show its progress
// bar.
constexpr int COPY_STEP = 3;           // in INSTALL_TABLE
constexpr int IDC_COPY_PROGRESS = 901;  // the copy page's bar

const SETUPSTEP INSTALL_TABLE[INSTALL_STEPS] = {
    {STEPWELCOME, 2912, 2913, 2001, nullptr, WelcomePage, 0},
    {STEPLICENSE, 2904, 2905, 2003, nullptr, LicensePage, 0},
    {STEPDESTINATION, 2902, 2903, 2002, nullptr, DestinationPage, 0},
    {STEPCOPY, 2906, 2907, 2004, nullptr, CopyPage, 0},
    {STEPSHORTCUTS, 2916, 2917, 2005, nullptr, ShortcutsPage, 0},
    {STEPADV, 2914, 2915, 2006, nullptr, AdvertisementPage, 0},
    {STEPFINISH, 2918, 2919, 2009, nullptr, FinishPage, 0},
};

// The table must hold TABLE_SIZE records; the first pass clears all of them, so the spare records
// reach the hook's first call and the wizard empty.
void BuildStepTable(SETUPSTEP* table) {
  for (int i = 0; i < TABLE_SIZE; ++i) table[i] = SETUPSTEP{};
  for (int i = 0; i < INSTALL_STEPS; ++i) table[i] = INSTALL_TABLE[i];
  table[TABLE_SIZE - 1].idstep = STEPCLOSING;
}

STRING Caption() { return OSYS::GetStringFromResource(IDS_SETUP_CAPTION); }

// An earlier installation's folder, else the configured one.
STRING ChooseInstallFolder() {
  // Read only: looking for an earlier installation must not create its entry.
  REGISTRY entry(HKEY_LOCAL_MACHINE, UNINSTALL_BASE, CONFIG::Text("IniKey").Text(), REGISTRY_READ);
  STRING earlier;
  // A recorded folder counts only while it still exists, so an entry left pointing at a removed
  // folder falls through to the configuration.
  if (entry.Read("UninstallPath", earlier) && earlier.NotEmpty() && FILENAME(earlier).IsDirectory()) return earlier;
  const STRING configured = CONFIG::Text("InstallPath");
  // A leading '*' takes the rest literally, e.g. "*D:\Tools" gives "D:\Tools" and skips the system
  // folder.
  if (configured.Length() > 0 && configured.Buffer[0] == '*') return configured.Mid(1);
  // Here || joins texts, so the configured value is appended to the system folder's path.
  return OSYS::GetSystemPath(PROGRAMFILES_FOLDER) || configured;
}

void DeleteTemporaryFiles() {
  // Each non-empty '|'-separated item is taken relative to the installation folder; this runs
  // after commit and after rollback alike.
  for (const STRING& item : CONFIG::List("DeleteAfterExtract")) {
    const FILENAME file(Install().InstallFolder, item);
    Logit("SETUP::RunInstall deletes %s\n", file.Text());
    file.Delete();
  }
}

void ShowClosing() {
  const STRING appName = CONFIG::Text("AppName");
  // An absent key reads as 0, so the message shows unless NoFinalPopup is set to a non-zero value.
  if (CONFIG::Integer("NoFinalPopup") == 0) {
    STRING text = OSYS::GetStringFromResource(IDS_SETUP_COMPLETE_MSG);
    if (RestartNeeded()) text = text || "\n\n" || OSYS::GetStringFromResource(IDS_RESTART_NOTICE);
    text.Replace("$PROGRAM", appName.Text(), true);
    WINARVEX::InfoMsgBox(nullptr, (Caption() || " " || appName).Text(), text.Text());
  }
  const STRING& group = Install().ProgramGroup;
  // Only a person's run opens the program group, and only when it exists as a folder.
  if (!Unattended().Active() && group.NotEmpty() && FILENAME(group).IsDirectory())
    ShellExecuteA(nullptr, "open", group.Text(), nullptr, group.Text(), SW_SHOWNORMAL);
}

}  // namespace

// One state for the process, shared by the folder choice, the cleanup and the closing step.
INSTALLSTATE& Install() {
  static INSTALLSTATE state;
  return state;
}

int RunInstall() {
  UNATTENDED& unattended = Unattended();
  SETUPSTEP steps[TABLE_SIZE];
  BuildStepTable(steps);
  if (!LoadSetupConfig("setup.cfg")) {
    WINARVEX::ErrorMsgBox(nullptr, Caption().Text(), OSYS::GetStringFromResource(IDS_ERR_SETUPCFG_UNREADABLE).Text());
    unattended.Fail(EXIT_NOT_STARTED);
    // A person's run returns 0 even after this failure; only an unattended run reports its code.
    return unattended.Active() ? unattended.ExitCode : 0;
  }
  if (!CheckPrerequisites()) {
    unattended.Fail(EXIT_NOT_STARTED);
    return unattended.Active() ? unattended.ExitCode : 0;
  }
  // Another place than it seems; a person gets the destination page's refusal instead.
  if (unattended.Active() && unattended.Dir.NotEmpty() && !IsPlainFolderText(unattended.Dir)) {
    Logit("SETUP::RunInstall refuses /DIR=%s: not written plainly\n", unattended.Dir.Text());
    unattended.Fail(EXIT_NOT_STARTED);
    return unattended.ExitCode;
  }
  const STRING version = CONFIG::Text("AppVersion");
  // An empty AppVersion passes 4.0; "5.2" passes 5.2 as NumberOf reads it.
  fpNewSetupHook = ProductHookForInstall(fpNewSetupHook, CONFIG::Text("AppName"),
                                         version.IsEmpty() ? 4.0 : CONFIG::NumberOf(version));

  if (fpSetupHook) fpSetupHook(SETUPHOOK_INSTALL_START, nullptr);
  if (fpNewSetupHook) {
    fpNewSetupHook(0, 0, nullptr, 0, nullptr, LPARAM(steps));
    // The hook receives the table before the language and continuation pass below rewrites it.
    fpNewSetupHook(1, APPINFO::GetLanguageId(), nullptr, 0, nullptr, LPARAM(&SetupConfig()));
  }
  ApplyLanguageAndContinuations(SetupConfig(), OSYS::GetStringFromResource(IDS_LANGUAGE_SUFFIX));
  SetWaitLimit(CONFIG::Text("WaitLimit"));
  // What a killed run of this product left half done goes first.
  RecoverInterruptedInstallation(CONFIG::Text("IniKey"));

  INSTALLSTATE& install = Install();
  const STRING appName = CONFIG::Text("AppName");
  install.ProductTitle = appName || " " || CONFIG::Text("AppVersion");
  // An unattended /DIR replaces the folder choice entirely.
  install.InstallFolder = unattended.Dir.NotEmpty() ? unattended.Dir : ChooseInstallFolder();
  Logit("SETUP::RunInstall %s into %s\n", install.ProductTitle.Text(), install.InstallFolder.Text());

  SETUPDIALOGBOX* wizard = new SETUPDIALOGBOX(Caption(), OSYS::GetStringFromResource(IDS_SETUP_CANCEL_QUESTION), -1);
  STRING title = wizard->GetText();
  // Every "Arvex" in the window text becomes the product name.
  title.Replace("Arvex", appName.Text(), true);
  wizard->SetText(title.Text());
  wizard->Hook = fpNewSetupHook;

  // Only 1 means the wizard ran to its end; a wizard that never became valid counts as 0.
  const int result = wizard->IsValid() ? wizard->Run(steps, STEPFINISH) : 0;
  Logit("SETUP::RunInstall wizard result %d\n", result);
  // Cancelled, given up or failed: the machine goes back to how it was.
  if (result == 1) {
    CommitInstallation();
  } else if (wizard->IsValid() && !unattended.Active() && JOURNAL::Active()) {
    // A person sees the changes go back on the copy page's bar.
    wizard->ShowWorkOnPage(INSTALL_TABLE[COPY_STEP], IDC_COPY_PROGRESS,
                           [](PROGRESSBAR& bar, void*) { RollBackInstallation(&bar); }, nullptr);
  } else {
    RollBackInstallation();
  }
  // A valid wizard that did not finish is reported as cancelled; one that never opened is reported
  // as failed.
  if (result != 1) unattended.Fail(wizard->IsValid() ? EXIT_CANCELLED : EXIT_FAILED);

  // The completion hook fires only on success, while hook code 2 fires whatever the result.
  if (fpSetupHook && result == 1) fpSetupHook(SETUPHOOK_INSTALL_DONE, install.InstallFolder.Text());
  if (fpNewSetupHook) fpNewSetupHook(2, result, nullptr, 0, nullptr, 0);
  DeleteTemporaryFiles();
  // The wizard is hidden before any closing message or folder window appears.
  if (wizard->IsValid()) wizard->Show(SW_HIDE);
  if (result == 1) {
    ShowClosing();
    if (fpNewSetupHook) fpNewSetupHook(13, result, nullptr, 0, nullptr, 0);
  }
  // All uses of the wizard come before this delete, including IsValid above.
  delete wizard;
  // A person's run always exits with 0, even after a cancel or a rollback.
  const int exitCode = unattended.Active() ? unattended.Result() : 0;
  Logit("SETUP::RunInstall exit code %d%s\n", exitCode, RestartNeeded() ? ", a restart completes it" : "");
  return exitCode;
}

}  // namespace SETUP
