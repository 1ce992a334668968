// The QRX product hooks: the fourth generation copies an older configuration
// into a new folder; the fifth adds its configuration pages, tidies older
// generations installed in the same folder, offers to delete the user data
// on uninstallation and starts the product at the end.
#include "integration.h"
#include "producthook.h"

#include <shellapi.h>


#include "base/arvex.h"
#include "base/filename.h"
#include "base/format.h"
#include "base/osys_win32.h"
#include "base/registry.h"
#include "base/stringarray.h"
#include "hooks.h"
#include "installstate.h"
#include "resourceids.h"
#include "setupconfig.h"
#include "setupdialog.h"
#include "unattended.h"

namespace SETUP {

namespace {

constexpr double FIFTH_GENERATION = 4.8;
constexpr int DESTINATION_STEP = 3;
constexpr int IDC_DEST_FOLDER = 201;
constexpr int IDC_DEST_NOTE = 202;
constexpr int STEPDEFAULTCONFIG = 16;
constexpr int STEPDATAFOLDER = 15;
const char* const REXX_KEY = "Software\\Enterprise Alternatives\\REXX\\ExecOptions";

LONG LogCall(LONG code, INT_PTR a, LPARAM e) {
  Logit("SETUP::NewSetupHookQRX %d %d %08x\n", int(code), int(a), unsigned(e));
  return 1;
}

// A value of a key opened for reading; empty when either is missing.
STRING ReadValue(HKEY root, const char* base, const char* key, const char* name) {
  REGISTRY registry(root, base, key, REGISTRY_READ);
  STRING value;
  if (!registry.IsOpen() || !registry.Read(name, value)) return STRING("");
  return value;
}

int InstallMode() { return CONFIG::IntegerOf(Install().InstallMode); }

bool SameFolder(const STRING& a, const STRING& b) { return a.NotEmpty() && StrICmp(a.Text(), b.Text()) == 0; }

STRING PageText(HWND page, int id) { return WINARVEX::DialogItemText(page, id); }

// ---- fourth generation

void DestinationCheck4(HWND page) {
  QRXSTATE& state = ProductState();
  const STRING destination = PageText(page, IDC_DEST_FOLDER);
  if (destination.IsEmpty()) return;
  state.Destination4 = destination;
  if (FILENAME(destination, "qrx.exe").Exists() || FILENAME(destination, "phonebk").Exists()) {
    state.CopyOldConfig4 = 0;
    return;
  }
  const STRING& home = state.OldHomePath4;
  if (home.IsEmpty() || !FILENAME(home).IsDirectory() || SameFolder(home, destination)) return;
  char question[512] = {0};
  FormatText(question, sizeof(question), OSYS::GetStringFromResource(IDS_MIGRATE_CONFIG_QUESTION).Text(),
             home.Text());
  state.CopyOldConfig4 = WINARVEX::YesNoMsgBox(GetParent(page), OSYS::GetStringFromResource(IDS_SETUP_CAPTION).Text(),
                                               question)
                             ? 1
                             : 0;
}

void CopyOldConfiguration4() {
  const QRXSTATE& state = ProductState();
  if (state.CopyOldConfig4 != 0) {
    for (const char* tree : {"OPTIONS", "SCRIPT"})
      FILENAME::CopyTree(FILENAME(state.OldHomePath4, tree), FILENAME(state.Destination4, tree), "*.*", true, false);
    FILENAME(state.OldHomePath4, "PHONEBK").Copy(FILENAME(state.Destination4, "PHONEBK"), true);
  }
  SetRexxOption();
}

// ---- fifth generation

void DestinationNote(HWND page) {
  if (ProductState().OldHomePath5.NotEmpty() && InstallMode() == 0)
    SetDlgItemTextA(page, IDC_DEST_NOTE, OSYS::GetStringFromResource(IDS_OLD_CONFIG_NOTE).Text());
}

int DestinationCheck5(HWND page) {
  const STRING destination = PageText(page, IDC_DEST_FOLDER);
  if (destination.IsEmpty()) return 1;
  const FILENAME adminIni(destination, "admin.ini");
  if (InstallMode() == 0 && adminIni.Exists()) {
    const FILENAME backup(destination, "admin.ini.bak");
    // Deleted only once a backup exists: a failed copy keeps the only one.
    const bool saved = (backup.Exists() && !backup.IsDirectory()) || adminIni.Copy(backup, false);
    if (saved) adminIni.Delete();
    else Logit("SETUP::DestinationCheck5 keeps %s: no backup could be made\n", adminIni.Text());
  }
  for (const char* name : {"qrx.exe", "phonebk", "admin.ini", "options\\standard.cfg", "options\\standard.qrx"})
    if (FILENAME(destination, name).Exists()) return 1;
  return 0;
}

struct OLDENTRY {
  const char* Key;
  STRING Path, Startmenu;
};

// The uninstall entries of the older generations and of the fifth.
void ReadOldEntries(OLDENTRY (&entries)[3]) {
  for (OLDENTRY& entry : entries) {
    entry.Path = ReadValue(HKEY_LOCAL_MACHINE, UNINSTALL_BASE, entry.Key, "UninstallPath");
    entry.Startmenu = ReadValue(HKEY_LOCAL_MACHINE, UNINSTALL_BASE, entry.Key, "UninstallStartmenu");
  }
}

void OldStartmenuFolders(const STRING& programGroup) {
  OLDENTRY entries[3] = {{"QRX", "", ""}, {"QRX4", "", ""}, {"QRX5", "", ""}};
  ReadOldEntries(entries);
  const STRING& folder = Install().InstallFolder;
  const OLDENTRY* match = SameFolder(entries[1].Path, folder)   ? &entries[1]
                          : SameFolder(entries[0].Path, folder) ? &entries[0]
                                                                : nullptr;
  if (match) {
    ProductState().OldStartmenuFolder = match->Startmenu;
    return;
  }
  const STRING& current = entries[2].Startmenu;
  if (current.NotEmpty() && StrICmp(current.Text(), programGroup.Text()) != 0) {
    const bool renamed = FILENAME(current).Rename(FILENAME(programGroup).GetName(), false);
    Logit("SETUP::NewSetupHookQRX renames %s to %s: %d\n", current.Text(), programGroup.Text(), int(renamed));
  }
}

void OldUninstallEntries() {
  OLDENTRY entries[3] = {{"QRX", "", ""}, {"QRX4", "", ""}, {"QRX5", "", ""}};
  ReadOldEntries(entries);
  const STRING& folder = Install().InstallFolder;
  REGISTRY uninstall(HKEY_LOCAL_MACHINE, UNINSTALL_BASE, nullptr, REGISTRY_WRITE);
  const bool firstDeleted = SameFolder(entries[0].Path, folder) && uninstall.DeleteKey("QRX", true);
  if (SameFolder(entries[1].Path, folder)) uninstall.DeleteKey("QRX4", true);
  const STRING& oldGroup = ProductState().OldStartmenuFolder;
  if (!firstDeleted || oldGroup.IsEmpty()) return;
  STRINGARRAY files;
  FILENAME::ListFiles(oldGroup, "*", &files, false);
  for (int i = 0; i < files.NumItems(); ++i) FILENAME(files[i]).Delete();
  FILENAME(oldGroup).RemoveDir();
}

void OfferUserDataDeletion(HWND parent, int removeAll) {
  if (removeAll == 0) return;
  const FILENAME folder(ReadValue(HKEY_CURRENT_USER, MAKER_KEY, "QRX5", "%QRXFILES%"));
  if (folder.IsEmpty() || !folder.Exists() || !folder.GetName().iFind("QRX")) return;
  STRING question = OSYS::GetStringFromResource(IDS_DELETE_USERDATA_QUESTION_1) ||
                    OSYS::GetStringFromResource(IDS_DELETE_USERDATA_QUESTION_2);
  question.Replace("$PROGRAM", "QRX", true);
  question.Replace("$DIR", folder.Text(), true);
  if (WINARVEX::YesNoMsgBox(parent, OSYS::GetStringFromResource(IDS_UNINSTALL_CAPTION).Text(), question.Text()))
    FILENAME::DeleteTree(folder, "*", true);
}

// Not after an unattended run: the program would run under the deployment
// tool's account, with no one there to close it.
void StartProduct() {
  const STRING& folder = Install().InstallFolder;
  if (Unattended().Active()) {
    Logit("SETUP::NewSetupHookQRX does not start qrx.exe: unattended\n");
    return;
  }
  ShellExecuteA(nullptr, "open", FILENAME(folder, "qrx.exe").Text(), nullptr, folder.Text(), SW_SHOWNORMAL);
}

STRING OldHomePath(bool fifth) {
  STRING home = ReadValue(HKEY_CURRENT_USER, MAKER_KEY, "QRX4", "HomePath");
  if (fifth && home.IsEmpty()) home = ReadValue(HKEY_CURRENT_USER, MAKER_KEY, "QRX5", "%QRX%");
  return home;
}

}  // namespace

QRXSTATE& ProductState() {
  static QRXSTATE state;
  return state;
}

void SetRexxOption() {
  REGISTRY rexx(REXX_KEY, nullptr, REGISTRY_CURRENTUSER);
  rexx.Write("GlobalSCBs", uint32_t(0));
}

void InsertProductSteps(SETUPSTEP* steps) {
  int count = 0, advert = -1;
  for (; steps[count].idstep != 0; ++count)
    if (steps[count].idstep == STEPADV) advert = count;
  // The two records after the last step must be empty ones: the room the table keeps for hooks.
  if (!ARVEXASSERT(advert >= 0 && steps[count + 1].idstep == 0, "idadv>=0 && room for two steps")) return;
  for (int i = count - 1; i >= advert; --i) steps[i + 2] = steps[i];
  Assert(steps[count + 1].idstep == STEPFINISH, "steps[idend+1].idstep==STEPFINISH", "qrxsetuphook5", 187, nullptr);
  steps[advert] = SETUPSTEP{STEPDEFAULTCONFIG, 2922, 2923, 2011, nullptr, DefaultConfigPage, 0};
  steps[advert + 1] = SETUPSTEP{STEPDATAFOLDER, 2920, 2921, 2010, nullptr, DataFolderPage, 0};
  Assert(steps[advert + 2].idstep == STEPADV, "steps[idadv].idstep==STEPADV", "qrxsetuphook5", 211, nullptr);
}

LONG WINAPI NewSetupHookQRX4(LONG code, INT_PTR a, HWND, LPARAM c, LPVOID, LPARAM e) {
  LogCall(code, a, e);
  switch (code) {
    case 1: ProductState().OldHomePath4 = OldHomePath(false); break;
    case 6:
      if (a == DESTINATION_STEP) DestinationCheck4(reinterpret_cast<HWND>(c));
      break;
    case 8: CopyOldConfiguration4(); break;
  }
  return 1;
}

LONG WINAPI NewSetupHookQRX5(LONG code, INT_PTR a, HWND b, LPARAM c, LPVOID, LPARAM e) {
  LogCall(code, a, e);
  QRXSTATE& state = ProductState();
  switch (code) {
    case 0: InsertProductSteps(reinterpret_cast<SETUPSTEP*>(e)); break;
    case 1:
      state.Language = int(a);
      state.OldHomePath5 = OldHomePath(true);
      break;
    case 5:
      if (a == DESTINATION_STEP) DestinationNote(reinterpret_cast<HWND>(c));
      break;
    case 6:
      if (a == DESTINATION_STEP) state.ExistingInstallation = DestinationCheck5(reinterpret_cast<HWND>(c));
      break;
    case 9: OldStartmenuFolders(*reinterpret_cast<const STRING*>(e)); break;
    case 10: OldUninstallEntries(); break;
    case 11: OfferUserDataDeletion(b, int(e)); break;
    case 13: StartProduct(); break;
  }
  return 1;
}

NEWSETUPHOOKPROC ProductHookForInstall(NEWSETUPHOOKPROC current, const STRING& appName, double appVersion) {
  if (StrICmp(appName.Text(), "QRX") != 0 || current != NewSetupHookDummy) return current;
  return appVersion >= FIFTH_GENERATION ? NewSetupHookQRX5 : NewSetupHookQRX4;
}

NEWSETUPHOOKPROC ProductHookForUninstall(NEWSETUPHOOKPROC current, const STRING& key) {
  return StrICmp(key.Text(), "QRX5") == 0 ? NewSetupHookQRX5 : current;
}

}  // namespace SETUP
