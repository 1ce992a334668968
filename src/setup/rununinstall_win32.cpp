// RunUninstall: the uninstall entry, the guard against a second run, the
// first instance's question and relocation into a private folder of TEMP,
// and the final instance's wizard.
#include <windows.h>

#include "base/arvex.h"
#include "base/arvexapp.h"
#include "base/filename.h"
#include "base/osys_win32.h"
#include "base/registry.h"
#include "base/stringarray.h"
#include "hooks.h"
#include "installjournal.h"
#include "integration.h"
#include "privatefolder.h"
#include "producthook.h"
#include "resourceids.h"
#include "restart.h"
#include "runmodes.h"
#include "setupdialog.h"
#include "steptimes.h"
#include "uninstallrules.h"
#include "uninstallstate.h"
#include "unattended.h"
#include "waitlimit.h"

namespace SETUP {

namespace {

const char* const ATOM_PREFIX = "Arvex_Uninstall_";
constexpr int UNINSTALL_STEPS = 3;
constexpr int TABLE_SIZE = UNINSTALL_STEPS + 4;  // the steps, three empty records, the closing one

const SETUPSTEP UNINSTALL_TABLE[UNINSTALL_STEPS] = {
    {STEPUNINSTALLFEEDBACK, 2932, 2933, 2013, nullptr, UninstallFeedbackPage, 0},
    {STEPUNINSTALLOPTIONS, 2934, 2935, 2014, nullptr, UninstallOptionsPage, 0},
    {STEPFINISH, 2936, 2937, 2015, nullptr, UninstallRemovePage, 0},
};

void BuildStepTable(SETUPSTEP* table) {
  for (int i = 0; i < TABLE_SIZE; ++i) table[i] = SETUPSTEP{};
  for (int i = 0; i < UNINSTALL_STEPS; ++i) table[i] = UNINSTALL_TABLE[i];
  table[TABLE_SIZE - 1].idstep = STEPCLOSING;
}

STRING TempFolder() { return OSYS::GetEnvironment("TEMP"); }

STEPTIME StartTime("process start");
STEPTIME RecoverTime("recovery check");
STEPTIME EntryTime("entry read");
STEPTIME FolderTime("private folder");
STEPTIME CopyTime("copies");
STEPTIME ChildTime("copy's run");
STEPTIME WizardTime("wizard");
STEPTIME MarkTime("own files marked");

// The time from the process's creation to now: Wine's start of a program.
void TimeProcessStart() {
  if (!StepTimesOn()) return;
  FILETIME created, exited, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; };
  StartTime.Seconds += double(ticks(now) - ticks(created)) / 1e7;
  ++StartTime.Count;
}

// The first instance: the program and its libraries (setup*.dll, the hook
// library among them) go into a private folder, and the copy is started from
// there. True when the copy was started; unattended, the copy is waited for
// and its exit code becomes ours.
bool Relocate(const STRING& program, const STRING& temp) {
  const UNINSTALLSTATE& state = Uninstall();
  STRINGARRAY files;
  FILENAME::ListFiles(state.UninstallPath, "setup*.dll", &files, false);
  Logit("SETUP::RunUninstall found %d setup*.dll in %s\n", files.NumItems(), state.UninstallPath.Text());
  if (temp.IsEmpty() || !FILENAME(temp).IsDirectory() || files.NumItems() < 2) return false;
  PROTECTION protection;
  STRING folder;
  {
    const STEPTIMER timer(FolderTime);
    folder = CreatePrivateFolder(temp, &protection);
  }
  if (folder.IsEmpty()) return false;

  files.Insert(0, program);
  bool copied = true;
  {
    const STEPTIMER timer(CopyTime);
    for (int i = 0; i < files.NumItems(); ++i) {
      const FILENAME source(files[i]);
      const bool ok = source.Copy(FILENAME(folder, source.GetName()), true);
      Logit("SETUP::RunUninstall copies %s: %d\n", source.Text(), int(ok));
      copied = copied && ok;
    }
  }
  // Whoever swapped the folder or its access list meanwhile would choose what runs elevated.
  if (!copied || !PrivateFolderUnchanged(folder, protection)) {
    Logit("SETUP::RunUninstall does not start from %s (copied %d)\n", folder.Text(), int(copied));
    FILENAME::DeleteTree(folder, "*.*", false);
    return false;
  }
  // Started by its own name: the copy keeps the program's file name.
  const FILENAME copy(folder, FILENAME(program).GetName());
  STRING arguments = STRING("-remove \"") || state.Key || "\" -final";
  UNATTENDED& unattended = Unattended();
  if (unattended.Active()) {
    arguments.Append(unattended.Level == VERYSILENT ? " /VERYSILENT" : " /SILENT");
    if (unattended.RemoveAll) arguments.Append(" /REMOVEALL");
  }
  if (StepTimesOn()) arguments.Append(" /STEPTIMES");
  Logit("SETUP::RunUninstall starts %s %s\n", copy.Text(), arguments.Text());
  // The copy logs on in the same log; ours is closed until it has ended.
  const STRING logging = LogitHandOver();
  if (logging.NotEmpty()) arguments.Append(" ").Append(logging);
  if (!unattended.Active()) {
    OSYS::StartProgram(copy.Text(), arguments.Text(), folder.Text(), state.Title.Text(), 0, nullptr, nullptr);
    return true;
  }
  // Waiting in the product's folder would keep the folder from being removed.
  OSYS::SetCurrentDirectory(folder.Text());
  int exitCode = 0;
  {
    const STEPTIMER timer(ChildTime);
    exitCode = OSYS::StartProgramExitCode(copy.Text(), arguments.Text(), folder.Text(), state.Title.Text());
  }
  LogitTakeBack();
  Logit("SETUP::RunUninstall %s %s returned %d\n", copy.Text(), arguments.Text(), exitCode);
  if (exitCode == EXIT_RESTART_NEEDED) NeedRestart(STRING("the removal by ") || copy);
  else unattended.Fail(exitCode < 0 ? EXIT_FAILED : exitCode);
  return true;
}

// The relocated copy's files and its folder go at the next restart.
void MarkPrivateFolderForDeletion(const STRING& program, const STRING& temp) {
  const FILENAME folder = FILENAME(program).GetDirectory();
  if (!IsPrivateTempFolder(folder, temp) || !folder.IsDirectory()) return;
  STRINGARRAY files;
  FILENAME::ListFiles(folder, "*.*", &files, false);
  for (int i = 0; i < files.NumItems(); ++i) MoveFileExA(files[i].Text(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  MoveFileExA(folder.Text(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  Logit("SETUP::RunUninstall marks %s and %d files for deletion at restart\n", folder.Text(), files.NumItems());
}

// 1 when the wizard ran to its end.
int RunWizard() {
  UNINSTALLSTATE& state = Uninstall();
  fpNewSetupHook = ProductHookForUninstall(fpNewSetupHook, state.Key);
  SETUPSTEP steps[TABLE_SIZE];
  BuildStepTable(steps);
  SETUPDIALOGBOX* wizard =
      new SETUPDIALOGBOX(state.Title, OSYS::GetStringFromResource(IDS_UNINST_CANCEL_QUESTION), -1);
  wizard->SetText(state.Title.Text());
  if (fpNewSetupHook) fpNewSetupHook(3, 0, wizard->Hwnd(), 0, nullptr, LPARAM(state.Key.Text()));
  wizard->Hook = fpNewSetupHook;
  const int result = wizard->IsValid() ? wizard->Run(steps, STEPFINISH) : 0;
  Logit("SETUP::RunUninstall wizard result %d\n", result);
  if (fpNewSetupHook) fpNewSetupHook(4, 0, nullptr, 0, nullptr, 0);
  delete wizard;
  return result;
}

}  // namespace

UNINSTALLSTATE& Uninstall() {
  static UNINSTALLSTATE state;
  return state;
}

int RunUninstall(const char* executablePath) {
  UNINSTALLSTATE& state = Uninstall();
  UNATTENDED& unattended = Unattended();
  const auto exitCode = [&unattended] { return unattended.Active() ? unattended.Result() : 0; };
  const STRING program(executablePath ? executablePath : "");
  SwitchStepTimes(TestArg("STEPTIMES") != 0);
  TimeProcessStart();
  state.Key = GetArgValue("REMOVE", 0);
  STRING appName;
  if (state.Key.NotEmpty()) {
    // An installation killed half-way is undone before its entry is read.
    {
      const STEPTIMER timer(RecoverTime);
      RecoverInterruptedInstallation(state.Key);
    }
    const STEPTIMER timer(EntryTime);
    // Opened for reading only: an unknown key must not leave an empty entry behind.
    REGISTRY entry(HKEY_LOCAL_MACHINE, UNINSTALL_BASE, state.Key.Text(), REGISTRY_READ);
    entry.Read("UninstallPath", state.UninstallPath);
    entry.Read("AppName", appName);
    STRING waitLimit;
    if (entry.Read("UninstallWaitLimit", waitLimit)) SetWaitLimit(waitLimit);
  }
  state.AppName = appName.NotEmpty() ? appName : state.Key;
  state.Title = OSYS::GetStringFromResource(IDS_UNINSTALL_CAPTION);
  state.Title.Replace("Arvex", state.AppName.Text(), true);
  Logit("SETUP::RunUninstall %s in %s\n", state.Key.Text(), state.UninstallPath.Text());

  const STRING atomName = STRING(ATOM_PREFIX) || state.AppName;
  if (GlobalFindAtomA(atomName.Text()) != 0) {
    Logit("SETUP::RunUninstall already running\n");
    unattended.Fail(EXIT_NOT_STARTED);
    return exitCode();
  }
  if (state.Key.IsEmpty() || state.UninstallPath.IsEmpty()) {
    WINARVEX::ErrorMsgBox(nullptr, "Arvex Uninstall", "Files missing or this software has already been uninstalled!");
    unattended.Fail(EXIT_NOT_STARTED);
    return exitCode();
  }
  STRING question = OSYS::GetStringFromResource(IDS_UNINST_QUESTION);
  question.Replace("$PROGRAM", state.AppName.Text(), true);
  const STRING temp = TempFolder();

  if (!TestArg("FINAL")) {
    // Unattended, the command itself is the answer to the question.
    if (!unattended.Active() && !WINARVEX::YesNoMsgBox(nullptr, state.Title.Text(), question.Text())) return 0;
    if (Relocate(program, temp)) {
      LogStepTimes("first instance");
      return exitCode();
    }
    WINARVEX::InfoMsgBox(nullptr, "Uninst", "Cannot copy to temp directory. Local uninstall.");
  }

  const ATOM atom = GlobalAddAtomA(atomName.Text());
  {
    const STEPTIMER timer(WizardTime);
    if (RunWizard() != 1) unattended.Fail(EXIT_CANCELLED);
  }
  {
    const STEPTIMER timer(MarkTime);
    MarkPrivateFolderForDeletion(program, temp);
  }
  if (atom) GlobalDeleteAtom(atom);
  LogStepTimes("removal");
  Logit("SETUP::RunUninstall exit code %d\n", exitCode());
  return exitCode();
}

}  // namespace SETUP
