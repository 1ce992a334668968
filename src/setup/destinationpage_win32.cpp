// Destination page: the installation folder, typed or browsed; fixed when a
// version is already installed.
#include "base/arvex.h"
#include "base/osys_win32.h"
#include "installstate.h"
#include "pages.h"
#include "resourceids.h"
#include "setupconfig.h"
#include "setupdialog.h"
#include "unattended.h"
#include "uninstallrules.h"

namespace SETUP {

namespace {

constexpr int IDC_DEST_FOLDER = 201;
constexpr int IDC_DEST_BROWSE = 101;
constexpr int FOLDER_LIMIT = 64;

STRING BrowseText;  // the browser's title and the "|*" of its item

// A folder spelled with doubled separators, dot parts or trailing dots names
// another place than it seems: the page is shown again until it is plain.
// Unattended, nobody can type another one: the run cannot start.
bool RefuseFolder(SETUPDIALOGBOX& wizard, const STRING& folder) {
  Logit("SETUP::DestinationPage refuses the folder %s: not written plainly\n", folder.Text());
  if (Unattended().Active()) {
    Unattended().Fail(EXIT_NOT_STARTED);
    return false;
  }
  STRING text = OSYS::GetStringFromResource(IDS_DEST_FOLDER_REFUSED);
  text.Replace("$DIR", folder.Text(), true);
  WINARVEX::ErrorMsgBox(wizard.Hwnd(), OSYS::GetStringFromResource(IDS_SETUP_CAPTION).Text(), text.Text());
  return true;
}

}  // namespace

INT_PTR WINAPI DestinationPage(void* wizardObject, void* pageObject) {
  SETUPDIALOGBOX& wizard = *static_cast<SETUPDIALOGBOX*>(wizardObject);
  DATADIALOG& page = *static_cast<DATADIALOG*>(pageObject);
  INSTALLSTATE& install = Install();
  const STRING appName = CONFIG::Text("AppName");
  if (CONFIG::Integer("ActiveSyncInstall") != 0) {
    // Onto a device: the folder lies beside the ActiveSync application manager.
    STRING folder(install.ActiveSyncPath.Text());
    int cut = -1;
    for (int i = 0; i < folder.Length(); ++i)
      if (folder.Buffer[i] == '\\') cut = i;
    if (cut >= 0) folder.Truncate(cut);
    install.InstallFolder = folder || "\\" || appName;
    return IDC_NEXT;
  }
  BrowseText = OSYS::GetStringFromResource(IDS_DEST_TITLE) || "|*";
  page.AddItem(new ENTRYDATADIALOGITEM(IDC_DEST_FOLDER, &install.InstallFolder, FOLDER_LIMIT));
  page.AddItem(new PUSHDATADIALOGITEM(IDC_DEST_BROWSE, &BrowseText, BrowseFolderAction, IDC_DEST_FOLDER));
  if (CONFIG::IntegerOf(install.InstallMode) > 0) {
    EnableWindow(GetDlgItem(page.Hwnd(), IDC_DEST_FOLDER), FALSE);
    EnableWindow(GetDlgItem(page.Hwnd(), IDC_DEST_BROWSE), FALSE);
  }
  INT_PTR result = wizard.RunPage();
  while (result == IDC_NEXT && !IsPlainFolderText(install.InstallFolder)) {
    if (!RefuseFolder(wizard, install.InstallFolder)) return PAGE_CANCELLED;
    result = wizard.RunPage();
  }
  install.InstallFolder = FinishDestination(install.InstallFolder, appName);
  Logit("SETUP::DestinationPage folder %s, result %d\n", install.InstallFolder.Text(), int(result));
  return result;
}

}  // namespace SETUP
