// Copy page: the product's files from setup.fil and custom.fil, loose files,
// file types and the uninstall entry, on a worker thread while the page
// shows the progress.
#include <memory>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/journal.h"
#include "base/osys_win32.h"
#include "base/stepclock.h"
#include "copyprogress.h"
#include "hooks.h"
#include "installjournal.h"
#include "installstate.h"
#include "integration.h"
#include "pages.h"
#include "resourceids.h"
#include "restart.h"
#include "setupconfig.h"
#include "setupdialog.h"
#include "unattended.h"
#include "waitlimit.h"
#include "unzip/unzipper.h"
#include "win/controls.h"

namespace SETUP {

namespace {

constexpr int IDC_COPY_STATUS = 201;
constexpr int IDC_COPY_PROGRESS = 901;

struct ARCHIVE {
  const char* Name;
  bool Optional;       // missing: skipped without a word
  bool UsesLists;      // AskOverwrite and ProtectedFiles apply
  bool ShowsProgress;
};
const ARCHIVE ARCHIVES[] = {
    {"setup.fil", false, true, true},
    {"custom.fil", true, false, false},
};

bool EndsWithIgnoringCase(const STRING& text, const char* tail) {
  const int length = int(std::strlen(tail));
  return text.Length() >= length && StrICmp(text.Text() + text.Length() - length, tail) == 0;
}

// Runs service.exe of the product with the argument; true when it said 0.
// One that does not end in time is named in the status and left running.
bool RunService(const char* argument, HWND status, bool& waitedOut) {
  if (!HasProductService(Install().InstallFolder)) return false;
  // A rollback, even after a killed run, puts the service back as it was.
  const char* undo = std::strcmp(argument, "/STOP") == 0 ? "/START" : "/STOP";
  JOURNAL::Custom("SERVICE", STRING(undo) || " " || Install().InstallFolder);
  int exitCode = -1;
  if (RunProductService(Install().InstallFolder, argument, status, &exitCode))
    return exitCode == 0;
  waitedOut = waitedOut || exitCode == int(STILL_ACTIVE);
  return false;
}

// The retry question after a failed member or an unreadable archive: true to try again.
bool Retry(int questionId, const STRING& file) {
  STRING text = OSYS::GetStringFromResource(questionId);
  text.Replace("$FILE", file.Text(), true);
  text.Replace("$PROGRAM", CONFIG::Text("AppName").Text(), true);
  return WINARVEX::YesNoMsgBox(nullptr, OSYS::GetStringFromResource(IDS_SETUP_CAPTION).Text(), text.Text());
}

// Whether the listing found what the archive holds: a damaged structure
// (cut, not an archive, empty file) lists nothing or part of it, and a
// required archive that offers no member would install nothing.
bool Readable(const UNZIPPER& unzipper, const ARCHIVE& archive) {
  return unzipper.Status() < UNZIP::STATUS_BADZIP && (archive.Optional || unzipper.Members() > 0);
}

// Every member's file written; a member written on by another thread that
// failed is extracted again, and asked about as any failed member. False
// when the user gave up.
bool Settled(UNZIPPER& unzipper, const ARCHIVE& archive) {
  while (!unzipper.Finish()) {
    Logit("SETUP::ActualCopy %s of %s failed\n", unzipper.FailedMember().Text(), archive.Name);
    if (!Retry(IDS_COPY_RETRY_QUESTION, unzipper.FailedMember())) return false;
  }
  return true;
}

// One archive into the installation folder; false when the user gave up.
bool ExtractArchive(const ARCHIVE& archive, const PAGEJOB& job, STRING& installed, uint64_t& bytes) {
  if (archive.Optional && !FILENAME(archive.Name).Exists()) return true;
  const STRING none("<NULL>");
  std::unique_ptr<UNZIPPER> reader;
  for (;;) {
    reader.reset();  // one at a time: the member table is shared
    reader.reset(new UNZIPPER(STRING(archive.Name), archive.UsesLists ? CONFIG::Text("AskOverwrite") : none,
                              archive.UsesLists ? CONFIG::Text("ProtectedFiles") : none));
    if (Readable(*reader, archive)) break;
    Logit("SETUP::ActualCopy %s cannot be read: status %d, %d members\n", archive.Name, reader->Status(),
          int(reader->Members()));
    if (!Retry(IDS_COPY_ARCHIVE_QUESTION, STRING(archive.Name))) return false;
  }
  UNZIPPER& unzipper = *reader;
  const uint64_t total = unzipper.Total();
  ARVEXASSERT(total > 0, "total>0");
  const STRING& folder = Install().InstallFolder;
  STRING name;
  uint64_t running = unzipper.GetFirst(name);
  bytes = UNZIP::AddSizes(bytes, running);  // GetNext below gives the sizes of the members after this one
  int shown = -1;
  while (name.NotEmpty()) {
    // The member a failure is about may be an earlier one, written on by
    // another thread: it is asked about, and this one comes after it.
    while (!unzipper.Extract(name, folder)) {
      Logit("SETUP::ActualCopy %s of %s failed\n", unzipper.FailedMember().Text(), archive.Name);
      if (!Retry(IDS_COPY_RETRY_QUESTION, unzipper.FailedMember())) return false;
    }
    // Installed all the same: its file in use is replaced at the next restart.
    if (unzipper.Scheduled()) NeedRestart(name || " of " || archive.Name || " is in use");
    // The bar lives on the window thread: each position is a message there
    // and back, so one only when the percentage moves.
    const int percent = ProgressPercent(running, total);
    if (archive.ShowsProgress && total > 0 && percent != shown) {
      job.Progress->SetPos(percent);
      shown = percent;
    }
    if (EndsWithIgnoringCase(name, "dummy.tmp")) {
      if (!Settled(unzipper, archive)) return false;  // it must be there to go
      FILENAME::Literal(folder, name).Delete();  // it only made its folder exist
    } else {
      if (installed.NotEmpty()) installed.Append("|");
      installed.Append(name);
    }
    const uint64_t size = unzipper.GetNext(name);
    bytes = UNZIP::AddSizes(bytes, size);
    running = UNZIP::AddSizes(running, size);
  }
  return Settled(unzipper, archive);
}

void CopyLooseFiles() {
  const STRING& folder = Install().InstallFolder;
  for (const STRING& item : CONFIG::List("CopyToDest")) {
    const FILENAME source(item);
    const FILENAME target(folder, source);
    if (FILESYSTEM::IsSameFile(source.Text(), target.Text())) {
      Logit("SETUP::ActualCopy %s is its own target: skipped\n", source.Text());
      continue;
    }
    if (target.Exists()) target.SetReadOnly(false);
    source.Copy(target, true);
    if (target.Exists()) target.SetReadOnly(false);  // files from a read-only medium become writable
  }
}

void ActualCopy(void* argument) {
  PAGEJOB& job = *static_cast<PAGEJOB*>(argument);
  HWND frame = job.Wizard->Hwnd();
  HWND page = job.Page->Hwnd();
  HWND status = GetDlgItem(page, IDC_COPY_STATUS);
  bool waitedOut = false;
  SetWindowTextA(status, OSYS::GetStringFromResource(IDS_COPY_STATUS_RUNNING).Text());
  BeginInstallation();
  if (fpNewSetupHook)
    fpNewSetupHook(7, 0, frame, LPARAM(job.Progress->Hwnd()), nullptr, CONFIG::IntegerOf(Install().InstallMode));
  const bool serviceStopped = RunService("/STOP", status, waitedOut);
  if (serviceStopped) Logit("SETUP::ActualCopy Application Service was stopped\n");

  CONFIG::Text("AskOverwrite");
  CONFIG::Text("ProtectedFiles");
  STRING installed("");
  uint64_t bytes = 0;
  bool complete = true;
  for (const ARCHIVE& archive : ARCHIVES)
    if (!ExtractArchive(archive, job, installed, bytes)) {
      complete = false;
      break;
    }
  STEPCLOCK::Report("the copy");
  const int noCopyComplete = CONFIG::Integer("NoCopyComplete");
  if (complete) {
    CopyLooseFiles();
    const STRING fileTypes = RegisterFileTypes(Install().InstallFolder);
    job.Progress->SetPos(100);
    if (CONFIG::Text("IniKey").NotEmpty()) WriteUninstallEntry(installed, fileTypes, bytes);
    if (fpSetupHook) fpSetupHook(SETUPHOOK_FILES_COPIED, Install().InstallFolder.Text());
    if (fpNewSetupHook) fpNewSetupHook(8, 0, frame, LPARAM(job.Progress->Hwnd()), nullptr, 0);
    if (serviceStopped && RunService("/START", status, waitedOut)) Logit("SETUP::ActualCopy Application Service was restarted\n");
    job.Wizard->BackFloor = job.Wizard->StepIndex;
    EnableWindow(job.Wizard->Control(IDC_NEXT), TRUE);
    if (noCopyComplete == 0) {
      // A program not waited for stays named: the person should know it still runs.
      if (!waitedOut) SetWindowTextA(status, OSYS::GetStringFromResource(IDS_COPY_STATUS_DONE).Text());
      SendMessageA(job.Wizard->Control(IDC_NEXT), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      SendMessageA(frame, WM_FOCUSCONTROL, IDC_NEXT, 0);
    }
  } else {
    // Given up, the product stays as it was before the copy, running included.
    if (serviceStopped && RunService("/START", status, waitedOut)) Logit("SETUP::ActualCopy Application Service was restarted\n");
    Unattended().Fail(EXIT_MEMBER_FAILED);
    EnableWindow(job.Wizard->Control(IDC_BACK), TRUE);
  }
  // Not busy before Cancel can be pressed, or the press would wait for the worker's end.
  job.Wizard->Busy = false;
  EnableWindow(job.Wizard->Control(IDCANCEL), TRUE);
  // The step names this page: a person's Next may have moved the wizard on meanwhile.
  if (complete && noCopyComplete != 0) job.Wizard->StepOn(job);
  Logit("SETUP::ActualCopy ends, %s\n", complete ? "complete" : "given up");
}

}  // namespace

INT_PTR WINAPI CopyPage(void* wizardObject, void* pageObject) {
  SETUPDIALOGBOX& wizard = *static_cast<SETUPDIALOGBOX*>(wizardObject);
  DATADIALOG& page = *static_cast<DATADIALOG*>(pageObject);
  // Back to this step after Cancel on a finished copy: the product is copied.
  if (wizard.BackFloor >= wizard.StepIndex) {
    SetDlgItemTextA(page.Hwnd(), IDC_COPY_STATUS, OSYS::GetStringFromResource(IDS_COPY_STATUS_DONE).Text());
    return wizard.RunFinishedPage(page, IDC_COPY_PROGRESS);
  }
  return wizard.RunPageWithWorker(page, IDC_COPY_PROGRESS, ActualCopy);
}

}  // namespace SETUP
