// UninstallWorker: removes what the installation recorded in its uninstall
// entry, in a fixed order, each deletion attempted whatever the others did.
#include <windows.h>

#include <shlobj.h>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/osys_win32.h"
#include "base/registry.h"
#include "firewall.h"
#include "hooks.h"
#include "integration.h"
#include "resourceids.h"
#include "setupdialog.h"
#include "uninstallrules.h"
#include "uninstallstate.h"
#include "win/controls.h"

namespace SETUP {

namespace {

const char* const SERVICE_TITLE = "Arvex Service-Control";
constexpr int IDC_REMOVE_STATUS = 201;
constexpr int IDC_REMOVE_DONE = 202;
constexpr int DESKTOP_FOLDER = 8;
constexpr int APPDATA_FOLDER = 5;
constexpr int COMMON_APPDATA_FOLDER = 13;

// The entry's lists; a value that is missing reads as empty.
struct RECORDED {
  STRING Files, Startmenu, StartmenuFiles, DesktopFiles, Protect, RootClasses, Firewall;
};

RECORDED ReadEntry(const STRING& key) {
  RECORDED recorded;
  REGISTRY entry(HKEY_LOCAL_MACHINE, UNINSTALL_BASE, key.Text(), REGISTRY_READ);
  const struct {
    const char* Name;
    STRING* Value;
  } values[] = {
      {"UninstallFiles", &recorded.Files},
      {"UninstallStartmenu", &recorded.Startmenu},
      {"UninstallStartmenuFiles", &recorded.StartmenuFiles},
      {"UninstallDesktopFiles", &recorded.DesktopFiles},
      {"UninstallProtect", &recorded.Protect},
      {"UninstallRootClasses", &recorded.RootClasses},
      {"UninstallFirewall", &recorded.Firewall},
  };
  for (const auto& value : values)
    if (!entry.Read(value.Name, *value.Value)) *value.Value = "";
  return recorded;
}

void StopService(const STRING& folder) {
  const FILENAME service(folder, "service.exe");
  if (!service.Exists() || OSYS::GetOSType() < 1) return;
  for (const char* argument : {"/STOP", "/UNINSTALL"})
    OSYS::StartProgramExitCode(service.Text(), argument, folder.Text(), SERVICE_TITLE);
}

// A recorded file may have come read-only from the archive: it still goes.
void DeleteFile(const FILENAME& file) {
  const uint32_t attributes = file.GetAttributes();
  if (attributes != FILEATTR_INVALID && (attributes & FILEATTR_READONLY)) file.SetReadOnly(false);
  file.Delete();
}

// A recorded name comes from the registry, first from an archive: it is
// taken literally and acts only inside its folder.
bool IsOwnName(const STRING& element) {
  if (FILENAME::IsContained(element)) return true;
  Logit("SETUP::UninstallWorker ignores %s: not a name inside its folder\n", element.Text());
  return false;
}

void RemoveFiles(const STRING& folder, const RECORDED& recorded) {
  for (const STRING& element : ListElements(recorded.Files)) {
    if (element.IsEmpty() || !IsOwnName(element)) continue;
    if (IsProtectedFile(element, recorded.Protect)) {
      Logit("SETUP::UninstallWorker keeps protected %s\n", element.Text());
      continue;
    }
    DeleteFile(FILENAME::Literal(folder, element));
  }
}

void RemoveShortcuts(const RECORDED& recorded) {
  const FILENAME group(recorded.Startmenu);
  if (recorded.Startmenu.NotEmpty() && group.IsDirectory()) {
    for (const STRING& name : ListElements(recorded.StartmenuFiles)) {
      if (name.IsEmpty() || !IsOwnName(name)) continue;
      FILENAME::Literal(group, name || ".LNK").Delete();
      FILENAME::Literal(group, name || ".URL").Delete();
    }
    RemoveDirectoryA(group.Text());  // only when nothing else is left in it
  }
  const STRING desktop = OSYS::GetSystemPath(DESKTOP_FOLDER);
  for (const STRING& name : ListElements(recorded.DesktopFiles))
    if (name.NotEmpty() && IsOwnName(name)) FILENAME::Literal(desktop, name || ".LNK").Delete();
}

// The installation made the folders above its own ("Vendor\Product"): the
// ones left empty go too, up to the first that is not empty or not ours.
void RemoveEmptyParents(const FILENAME& folder, const std::vector<STRING>& systemFolders) {
  for (FILENAME parent = folder.GetDirectory(); OwnsFolderTree(parent, systemFolders);
       parent = parent.GetDirectory()) {
    if (!RemoveDirectoryA(parent.Text())) break;
    Logit("SETUP::UninstallWorker removed the empty folder %s\n", parent.Text());
  }
}

// What is moved aside goes at the restart: files first, then the folders, each
// after the folders it holds, so that every folder is empty when its turn
// comes; the private folder itself is marked last, when the run ends.
void MarkForDeletionAtRestart(const FILENAME& item) {
  STRINGARRAY entries;
  if (item.IsDirectory()) FILENAME::ListFiles(item, "*.*", &entries, true);  // a folder after its contents
  entries.Add(item);
  int marked = 0;
  for (bool folders : {false, true})
    for (int i = 0; i < entries.NumItems(); ++i)
      if (FILENAME(entries[i]).IsDirectory() == folders)
        marked += MoveFileExA(entries[i].Text(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
  Logit("SETUP::UninstallWorker marks %s with %d entries for deletion at restart: %d\n", item.Text(),
        entries.NumItems(), marked);
}

// A file still in use cannot be deleted: the first instance of an unattended
// removal waits, running from the product's folder. Moved into this copy's
// private folder in TEMP, such files and folders go at the restart together with it.
void MoveAsideWhatIsInUse(const FILENAME& folder) {
  const FILENAME own = FILENAME("<self>").GetDirectory();
  const STRING temp = OSYS::GetEnvironment("TEMP");
  if (temp.IsEmpty() || !IsPrivateTempFolder(own, temp) || !folder.IsDirectory()) return;
  STRINGARRAY files;
  FILENAME::ListFiles(folder, "*.*", &files, true);
  for (int i = 0; i < files.NumItems(); ++i) {
    STRING name;
    name.Format("inuse-%d-%s", i, FILENAME(files[i]).GetName().Text());
    const FILENAME aside(own, name);
    const bool moved = MoveFileExA(files[i].Text(), aside.Text(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    Logit("SETUP::UninstallWorker moves %s in use aside to %s: %d\n", files[i].Text(), aside.Text(), int(moved));
    if (moved) MarkForDeletionAtRestart(aside);
  }
}

void RemoveUserData(const STRING& key, const STRING& folder) {
  const std::vector<STRING> systemFolders = SystemFolders();
  if (OwnsFolderTree(folder, systemFolders)) {
    FILENAME::DeleteTree(folder, "*.*", true);
    if (FILENAME(folder).Exists()) {
      MoveAsideWhatIsInUse(folder);
      FILENAME::DeleteTree(folder, "*.*", true);
    }
    RemoveEmptyParents(folder, systemFolders);
  } else {
    Logit("SETUP::UninstallWorker does not delete the tree of %s: not the product's own folder\n", folder.Text());
  }
  const char* vendor = StrICmp(key.Left(8).Text(), "MailKeep") == 0 ? "Dornak" : "Arvex";
  const STRING vendorKey = STRING("Software\\") || vendor;
  STRING dataDir;
  {
    REGISTRY settings(HKEY_CURRENT_USER, vendorKey.Text(), key.Text(), REGISTRY_READ);
    if (!settings.IsOpen() || !settings.Read("ApplicationDataDir", dataDir)) dataDir = "";
  }
  const STRING tail = STRING(vendor) || "\\" || key;
  const FILENAME userData(OSYS::GetSystemPath(APPDATA_FOLDER), tail);
  const FILENAME commonData(OSYS::GetSystemPath(COMMON_APPDATA_FOLDER), tail);
  const FILENAME named(dataDir);
  if (dataDir.NotEmpty() && named.Exists() &&
      (StrICmp(named.Text(), userData.Text()) == 0 || StrICmp(named.Text(), commonData.Text()) == 0))
    FILENAME::DeleteTree(named, "*.*", true);
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    REGISTRY parent(root, vendorKey.Text(), nullptr, REGISTRY_WRITE);
    parent.DeleteKey(key.Text(), false);
  }
}

// In the registry view the installation wrote them to, as every key here.
void RemoveFileTypes(const STRING& classes) {
  REGISTRY root(HKEY_CLASSES_ROOT, "", nullptr, REGISTRY_WRITE);
  for (const STRING& name : ListElements(classes))
    if (name.NotEmpty()) root.DeleteKey(name.Text(), true);
}

void RemoveFirewallExceptions(const STRING& folder, const STRING& programs) {
  if (programs.IsEmpty()) return;
  FIREWALL firewall;
  if (!firewall.boolUpAndRunning) return;
  for (const STRING& program : ListElements(programs))
    if (program.NotEmpty() && IsOwnName(program)) firewall.RemoveApplication(FILENAME::Literal(folder, program).Text());
}

void RemoveEntry(const STRING& key) {
  REGISTRY uninstall(HKEY_LOCAL_MACHINE, UNINSTALL_BASE, nullptr, REGISTRY_WRITE);
  uninstall.DeleteKey(key.Text(), false);
  OSYS::SetAutostart(key.Text(), nullptr);
}

}  // namespace

void UninstallWorker(void* argument) {
  PAGEJOB& job = *static_cast<PAGEJOB*>(argument);
  const UNINSTALLSTATE& state = Uninstall();
  HWND frame = job.Wizard->Hwnd();
  HWND progress = job.Progress->Hwnd();
  const int removeAll = state.RemoveAll.atoi();
  Logit("SETUP::UninstallWorker %s from %s, remove all %d\n", state.Key.Text(), state.UninstallPath.Text(),
        removeAll);

  if (fpNewSetupHook) fpNewSetupHook(11, 0, frame, LPARAM(progress), nullptr, removeAll);
  const RECORDED recorded = ReadEntry(state.Key);
  if (fpSetupHook) fpSetupHook(SETUPHOOK_UNINSTALL_START, state.UninstallPath.Text());
  StopService(state.UninstallPath);
  RemoveFiles(state.UninstallPath, recorded);
  RemoveShortcuts(recorded);
  if (removeAll != 0) RemoveUserData(state.Key, state.UninstallPath);
  RemoveFileTypes(recorded.RootClasses);
  RemoveFirewallExceptions(state.UninstallPath, recorded.Firewall);
  RemoveEntry(state.Key);
  if (fpSetupHook) fpSetupHook(SETUPHOOK_UNINSTALL_DONE, nullptr);
  if (fpNewSetupHook) fpNewSetupHook(12, 0, frame, LPARAM(progress), nullptr, 0);

  for (int position = 0; position <= 100; position += 5) {
    job.Progress->SetPos(position);
    Sleep(50);
  }
  SetDlgItemTextA(frame, IDC_HEADING, OSYS::GetStringFromResource(IDS_UNINST_DONE_TITLE).Text());
  SetDlgItemTextA(frame, IDC_SUBHEADING, "");
  // The status said "removing"; the heading now says it is done.
  HWND page = job.Page->Hwnd();
  ShowWindow(GetDlgItem(page, IDC_REMOVE_STATUS), SW_HIDE);
  if (removeAll != 0) {
    SetDlgItemTextA(page, IDC_REMOVE_DONE, OSYS::GetStringFromResource(IDS_UNINST_DONE_ALL).Text());
    ShowWindow(GetDlgItem(page, IDC_REMOVE_DONE), SW_SHOW);
  }
  // Not busy before Finish can be pressed, or the press would be refused.
  job.Wizard->Busy = false;
  SendMessageA(frame, WM_FOCUSCONTROL, IDCANCEL, 0);
  EnableWindow(job.Wizard->Control(IDC_BACK), TRUE);
  EnableWindow(job.Wizard->Control(IDCANCEL), TRUE);
  Logit("SETUP::UninstallWorker done\n");
}

// The folders whose trees belong to the system or the user, never to a product.
std::vector<STRING> SystemFolders() {
  std::vector<STRING> folders;
  const int ids[] = {CSIDL_WINDOWS,          CSIDL_SYSTEM,          CSIDL_PROGRAM_FILES,   CSIDL_PROGRAM_FILESX86,
                     CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_PROFILE, CSIDL_APPDATA,
                     CSIDL_LOCAL_APPDATA,    CSIDL_COMMON_APPDATA,  CSIDL_PERSONAL,        CSIDL_MYPICTURES,
                     CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS,
                     CSIDL_STARTUP,          CSIDL_COMMON_STARTUP,  CSIDL_SENDTO,          CSIDL_COMMON_DOCUMENTS,
                     CSIDL_STARTMENU,        CSIDL_COMMON_STARTMENU};
  for (int id : ids) {
    char path[MAX_PATH] = {0};
    if (SUCCEEDED(SHGetFolderPathA(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path)) && path[0])
      folders.push_back(STRING(path));
  }
  // The folder the installer itself uses for "program files", in whichever view it read it.
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "SystemDrive", "TEMP"}) {
    char path[MAX_PATH] = {0};
    const DWORD length = GetEnvironmentVariableA(name, path, sizeof(path));
    if (length > 0 && length < sizeof(path)) folders.push_back(STRING(path));
  }
  folders.push_back(OSYS::GetSystemPath(2));
  return folders;
}

}  // namespace SETUP
