// The uninstallation's pages: the feedback message, keep or remove user
// data, and the removal with its progress.
#include <windows.h>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/osys_win32.h"
#include "base/registry.h"
#include "feedbackrules.h"
#include "integration.h"
#include "mailwindow.h"
#include "net/email.h"
#include "resourceids.h"
#include "setupdialog.h"
#include "uninstallstate.h"
#include "unattended.h"
#include "waitlimit.h"
#include "win/controls.h"
#include "win/datadialog.h"

namespace SETUP {

namespace {

constexpr int IDI_FEEDBACK = 2;
constexpr int IDC_FEEDBACK_MESSAGE = 202;
constexpr int IDC_FEEDBACK_SEND = 110;
// The length limit handed to the message's entry item.
constexpr int FEEDBACK_LENGTH = 1024;
constexpr int IDC_KEEP_DATA = 401;
constexpr int IDC_REMOVE_ALL = 402;
constexpr int IDC_REMOVE_PROGRESS = 901;
// Used in the mail subject when the uninstall entry has no Version value.
const char* const DEFAULT_VERSION = "0.00";
const char* const APP_PATHS = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// The page's Send button: a mail window with the message, when the entry
// names a recipient and a server.
bool SendFeedback(INT_PTR, INT_PTR, HWND page, STRING&) {
  const STRING text = WINARVEX::DialogItemText(page, IDC_FEEDBACK_MESSAGE);
  UNINSTALLSTATE& state = Uninstall();
  STRING version(""), value("");
  REGISTRY entry(HKEY_LOCAL_MACHINE, UNINSTALL_BASE, state.Key.Text(), REGISTRY_READ);
  // A key that won't open, a missing value or an empty value all lead to the defaults, for the
  // version and the address alike.
  if (!entry.IsOpen() || !entry.Read("Version", version) || version.IsEmpty()) version = DEFAULT_VERSION;
  if (!entry.IsOpen() || !entry.Read("UninstallEmail", value) || value.IsEmpty()) value = FEEDBACK_DEFAULT_ADDRESS;
  FEEDBACKADDRESS address;
  const bool usable = ParseFeedbackAddress(value, address);
  Logit("SETUP::SendFeedback %d characters to %s via %s usable=%d\n", text.Length(), address.Recipient.Text(),
        address.Server.Text(), int(usable));
  // An unusable address makes the button fail without opening a mail window.
  if (!usable) return false;
  EMAIL mail(FeedbackSender(address.Recipient).Text(), address.Recipient.Text(),
             FeedbackSubject(state.AppName, version).Text(), text.Text(), address.Server.Text());
  // Only the first '|'-separated part of the resource string becomes the window title.
  const STRING title = OSYS::GetStringFromResource(IDS_FEEDBACK_MAIL_TITLE).Token(0, "|", TOKEN_EMPTYNOTNULL);
  return RunMailWindow(mail, title) != 0;
}

// The ActiveSync application manager, when the product lies below its folder.
STRING DeviceManagerFor(const STRING& folder) {
  // The default value of the App Paths key for CEAppMgr.exe holds the manager's full path.
  REGISTRY key(HKEY_LOCAL_MACHINE, APP_PATHS, "CEAppMgr.exe", REGISTRY_READ);
  STRING manager;
  if (!key.IsOpen() || !key.Read(nullptr, manager) || manager.IsEmpty()) return STRING("");
  const STRING directory = FILENAME(manager).GetDirectory();
  if (directory.IsEmpty() || folder.Length() < directory.Length()) return STRING("");
  // A prefix match that ignores case: with manager C:\X\CEAppMgr.exe the directory is C:\X, so the
  // folder C:\X\App matches.
  return StrICmp(folder.Left(directory.Length()).Text(), directory.Text()) == 0 ? manager : STRING("");
}

}  // namespace

INT_PTR WINAPI UninstallFeedbackPage(void* wizardObject, void* pageObject) {
  SETUPDIALOGBOX& wizard = *static_cast<SETUPDIALOGBOX*>(wizardObject);
  DATADIALOG& page = *static_cast<DATADIALOG*>(pageObject);
  wizard.SetBannerIcon(IDI_FEEDBACK);

  STRING message("");
  page.AddItem(new ENTRYDATADIALOGITEM(IDC_FEEDBACK_MESSAGE, &message, FEEDBACK_LENGTH));
  page.AddItem(new PUSHDATADIALOGITEM(IDC_FEEDBACK_SEND, nullptr, SendFeedback, IDC_FEEDBACK_MESSAGE));
  // The message field comes first in the page's tab order, so it has the focus.
  page.AddDependency(nullptr, IDC_FEEDBACK_SEND, nullptr, IDC_FEEDBACK_MESSAGE, DEPEND_NOTSET, nullptr);
  return wizard.RunPage();
}

INT_PTR WINAPI UninstallOptionsPage(void* wizardObject, void* pageObject) {
  SETUPDIALOGBOX& wizard = *static_cast<SETUPDIALOGBOX*>(wizardObject);
  DATADIALOG& page = *static_cast<DATADIALOG*>(pageObject);
  UNINSTALLSTATE& state = Uninstall();
  // Starts at keep-data each time the page runs, so an earlier choice is not carried over.
  state.RemoveAll = "0";

  // When ActiveSync's manager is found for the product's folder, it is run, everything is marked
  // for removal and this page is never shown.
  const STRING manager = DeviceManagerFor(state.UninstallPath);
  if (manager.NotEmpty()) {
    // The device part is removed by ActiveSync; everything of ours goes.
    RunWithinWaitLimit(manager, nullptr, nullptr, OSYS::GetStringFromResource(IDS_UNINSTALL_CAPTION).Text(), nullptr);
    state.RemoveAll = "1";
    return IDC_NEXT;
  }

  // Unattended, /REMOVEALL is the choice and its confirmation at once.
  if (Unattended().RemoveAll) state.RemoveAll = "1";
  // Both radio items write into the same string: 0 means keep the data, 1 means remove everything.
  page.AddItem(new RADIODATADIALOGITEM(IDC_KEEP_DATA, &state.RemoveAll, 0));
  page.AddItem(new RADIODATADIALOGITEM(IDC_REMOVE_ALL, &state.RemoveAll, 1));
  STRING warning = OSYS::GetStringFromResource(IDS_REMOVE_ALL_WARNING_1) ||
                   OSYS::GetStringFromResource(IDS_REMOVE_ALL_WARNING_2);
  warning.Replace("$PROGRAM", state.AppName.Text(), true);
  warning.Replace("$DIR", state.UninstallPath.Text(), true);
  for (;;) {
    const INT_PTR result = wizard.RunPage();
    if (result == PAGE_CANCELLED) return PAGE_CANCELLED;
    // Keeping the data, or an unattended run, needs no confirmation; answering No to the warning
    // runs the page again.
    if (state.RemoveAll.atoi() == 0 || Unattended().Active() ||
        WINARVEX::YesNoMsgBox(wizard.Hwnd(), OSYS::GetStringFromResource(IDS_UNINSTALL_CAPTION).Text(),
                              warning.Text()))
      return result;
  }
}

INT_PTR WINAPI UninstallRemovePage(void* wizardObject, void* pageObject) {
  SETUPDIALOGBOX& wizard = *static_cast<SETUPDIALOGBOX*>(wizardObject);
  // The removal runs in UninstallWorker while the page shows its progress control.
  return wizard.RunPageWithWorker(*static_cast<DATADIALOG*>(pageObject), IDC_REMOVE_PROGRESS, UninstallWorker);
}

}  // namespace SETUP
