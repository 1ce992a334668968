// UninstallWorker: removes what the installation recorded in its uninstall
// entry, in a fixed order, each deletion attempted whatever the others did.
#include <windows.h>

#include <shlobj.h>

#include <cstring>
#include <utility>
#include <vector>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/osys_win32.h"
#include "base/registry.h"
#include "firewall.h"
#include "hooks.h"
#include "integration.h"
#include "protectedplaces.h"
#include "resourceids.h"
#include "restart.h"
#include "setupdialog.h"
#include "steptimes.h"
#include "uninstallrules.h"
#include "uninstallstate.h"
#include "unattended.h"
#include "waitlimit.h"
#include "win/controls.h"

namespace SETUP {

namespace {

constexpr int IDC_REMOVE_STATUS = 201;
constexpr int IDC_REMOVE_DONE = 202;
constexpr int IDC_REMOVE_RESTART = 203;
constexpr int DESKTOP_FOLDER = 8;
constexpr int APPDATA_FOLDER = 5;
constexpr int COMMON_APPDATA_FOLDER = 13;

STEPTIME ReadTime("worker: entry read");
STEPTIME ServiceTime("worker: service");
STEPTIME ListTime("worker: file list split");
STEPTIME ProtectTime("worker: protect check");
STEPTIME DeleteTime("worker: file deleted");
STEPTIME LeftTime("worker: file left check");
STEPTIME ShortcutTime("worker: shortcuts");
STEPTIME PlacesTime("worker: protected places");
STEPTIME FoldersTime("worker: emptied folders");
STEPTIME TreeTime("worker: tree deleted");
STEPTIME UserDataTime("worker: user data, keys");
STEPTIME TypesTime("worker: file types");
STEPTIME FirewallTime("worker: firewall");
STEPTIME EntryTime("worker: entry removed");
STEPTIME BarTime("worker: bar to the end");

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

// False when a call did not end in time; the status then says so.
bool StopService(const STRING& folder, HWND status) {
  if (!HasProductService(folder)) return true;
  bool ended = true;
  for (const char* argument : {"/STOP", "/UNINSTALL"}) {
    int exitCode = -1;
    if (!RunProductService(folder, argument, status, &exitCode) &&
        exitCode == int(STILL_ACTIVE))
      ended = false;
  }
  return ended;
}

// A recorded file may have come read-only from the archive: it still goes.
// Most files are not: each look-up is a round trip to the system, so the
// attributes are asked only when the deletion failed. True when it is gone.
bool DeleteFile(const FILENAME& file) {
  if (file.Delete()) return true;
  const uint32_t attributes = file.GetAttributes();
  if (attributes == FILEATTR_INVALID) return true;  // gone before
  return (attributes & FILEATTR_READONLY) && file.SetReadOnly(false) && file.Delete();
}

// Which of the names below folder went. (Deleting on several threads at once
// gained nothing measurable under Wine: its server does every deletion in
// turn, waiting for the disk.)
std::vector<uint8_t> DeleteAll(const STRING& folder, const std::vector<const STRING*>& names, bool folders) {
  std::vector<uint8_t> gone(names.size(), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    const FILENAME path = FILENAME::Literal(folder, *names[i]);
    gone[i] = folders ? FILESYSTEM::RemoveDir(path.Text()) : DeleteFile(path);
  }
  return gone;
}

bool IsMarked(STRINGARRAY& marked, const STRING& path) {
  for (int i = 0; i < marked.NumItems(); ++i)
    if (StrICmp(marked[i].Text(), path.Text()) == 0) return true;
  return false;
}

// What cannot be deleted now goes at the restart: files first, then the
// folders, each after the folders it holds, so that every folder is empty
// when its turn comes. A link is never marked, lest the restart follow it.
// Each path once: marked holds those marked so far. Returns the files marked.
int MarkForDeletionAtRestart(const FILENAME& item, STRINGARRAY& marked) {
  STRINGARRAY entries;
  if (item.IsDirectory()) FILENAME::ListFiles(item, "*.*", &entries, true);  // a folder after its contents
  entries.Add(item);
  int counts[2] = {0, 0};  // files, folders
  for (bool folders : {false, true})
    for (int i = 0; i < entries.NumItems(); ++i) {
      const uint32_t attributes = FILESYSTEM::GetAttributes(entries[i].Text());
      if (attributes == FILEATTR_INVALID || (attributes & FILEATTR_REPARSEPOINT) ||
          ((attributes & FILEATTR_DIRECTORY) != 0) != folders || IsMarked(marked, entries[i]) ||
          !FILESYSTEM::DeleteAtRestart(entries[i].Text()))
        continue;
      marked.Add(entries[i]);
      ++counts[folders];
    }
  Logit("SETUP::UninstallWorker marks %s for deletion at restart: %d files, %d folders of %d entries\n", item.Text(),
        counts[0], counts[1], entries.NumItems());
  return counts[0];
}

// A file left in the product's place until the restart: the removal is
// complete only then. Folders alone do not count: one that holds only a
// link stays whatever the restart does.
void LeaveForRestart(const FILENAME& item, STRINGARRAY& marked) {
  if (item.Exists() && MarkForDeletionAtRestart(item, marked) > 0) NeedRestart(item || " could not be deleted");
}

// A recorded name comes from the registry, first from an archive: it is
// taken literally and acts only inside its folder.
bool IsOwnName(const STRING& element) {
  if (FILENAME::IsContained(element)) return true;
  Logit("SETUP::UninstallWorker ignores %s: not a name inside its folder\n", element.Text());
  return false;
}

// The recorded files' names that act inside the product's folder.
STRINGARRAY OwnFiles(const STRING& files) {
  const STEPTIMER timer(ListTime);
  STRINGARRAY kept;
  for (const STRING& element : ListElements(files))
    if (element.NotEmpty() && IsOwnName(element)) kept.Add(element);
  return kept;
}

void RemoveFiles(const STRING& folder, const STRINGARRAY& elements, const RECORDED& recorded,
                 STRINGARRAY& marked) {
  std::vector<const STRING*> names;
  {
    const STEPTIMER timer(ProtectTime);
    for (const STRING& element : elements) {
      if (!IsProtectedFile(element, recorded.Protect)) names.push_back(&element);
      else Logit("SETUP::UninstallWorker keeps protected %s\n", element.Text());
    }
  }
  std::vector<uint8_t> gone;
  {
    const STEPTIMER timer(DeleteTime);
    gone = DeleteAll(folder, names, false);
  }
  const STEPTIMER timer(LeftTime);
  for (size_t i = 0; i < names.size(); ++i)
    if (!gone[i]) LeaveForRestart(FILENAME::Literal(folder, *names[i]), marked);  // in use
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
void RemoveEmptyParents(const FILENAME& folder, const PROTECTEDPLACES& guard) {
  for (FILENAME parent = folder.GetDirectory(); MayDeleteTree(parent, guard); parent = parent.GetDirectory()) {
    if (!RemoveDirectoryA(parent.Text())) break;
    Logit("SETUP::UninstallWorker removed the empty folder %s\n", parent.Text());
  }
}

// A file still in use cannot be deleted: the first instance of an unattended
// removal waits, running from the product's folder. Moved into this copy's
// private folder in TEMP, such files and folders go at the restart together
// with it (the private folder itself is marked last, when the run ends); the
// product's folder is free at once, and needs no restart.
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
    STRINGARRAY marked;  // its own: nothing here waits in the product's place
    if (moved) MarkForDeletionAtRestart(aside, marked);
  }
}

// The folders the recorded files left empty go one by one, deepest first:
// a walk of the tree would open every folder once more only to find it empty.
void RemoveEmptiedFolders(const STRING& folder, const STRINGARRAY& files) {
  const STEPTIMER timer(FoldersTime);
  const STRINGARRAY folders = FoldersDeepestFirst(files);
  std::vector<const STRING*> names;
  for (const STRING& name : folders) names.push_back(&name);
  int removed = 0;
  for (uint8_t gone : DeleteAll(folder, names, true)) removed += gone;
  Logit("SETUP::UninstallWorker removed %d of %d emptied folders of %s\n", removed, folders.NumItems(),
        folder.Text());
}

void RemoveUserData(const STRING& key, const STRING& folder, const STRINGARRAY& files, STRINGARRAY& marked) {
  PROTECTEDPLACES guard;
  {
    const STEPTIMER timer(PlacesTime);
    guard = ProtectedPlaces(SystemFolders());
  }
  {
    const STEPTIMER timer(TreeTime);
    if (MayDeleteTree(folder, guard)) {
      RemoveEmptiedFolders(folder, files);
      FILENAME::DeleteTree(folder, "*.*", true);
      if (FILENAME(folder).Exists()) {
        MoveAsideWhatIsInUse(folder);
        FILENAME::DeleteTree(folder, "*.*", true);
        LeaveForRestart(FILENAME(folder), marked);  // held where it is
      }
      RemoveEmptyParents(folder, guard);
    } else {
      Logit("SETUP::UninstallWorker does not delete the tree of %s: not the product's own folder\n", folder.Text());
    }
  }
  const STEPTIMER timer(UserDataTime);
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
    if (program.NotEmpty() && IsOwnName(program)) firewall.RemoveApplication(FIREWALL::ProgramPath(folder, program).Text());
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
  RECORDED recorded;
  {
    const STEPTIMER timer(ReadTime);
    recorded = ReadEntry(state.Key);
  }
  if (fpSetupHook) fpSetupHook(SETUPHOOK_UNINSTALL_START, state.UninstallPath.Text());
  HWND page = job.Page->Hwnd();
  bool serviceEnded = true;
  {
    const STEPTIMER timer(ServiceTime);
    serviceEnded = StopService(state.UninstallPath, GetDlgItem(page, IDC_REMOVE_STATUS));
  }
  STRINGARRAY markedForRestart;
  const STRINGARRAY files = OwnFiles(recorded.Files);
  RemoveFiles(state.UninstallPath, files, recorded, markedForRestart);
  {
    const STEPTIMER timer(ShortcutTime);
    RemoveShortcuts(recorded);
  }
  if (removeAll != 0) RemoveUserData(state.Key, state.UninstallPath, files, markedForRestart);
  {
    const STEPTIMER timer(TypesTime);
    RemoveFileTypes(recorded.RootClasses);
  }
  {
    const STEPTIMER timer(FirewallTime);
    RemoveFirewallExceptions(state.UninstallPath, recorded.Firewall);
  }
  {
    const STEPTIMER timer(EntryTime);
    RemoveEntry(state.Key);
  }
  if (fpSetupHook) fpSetupHook(SETUPHOOK_UNINSTALL_DONE, nullptr);
  if (fpNewSetupHook) fpNewSetupHook(12, 0, frame, LPARAM(progress), nullptr, 0);

  // The bar's closing run is for the eyes: with no window, nobody waits for it.
  if (Unattended().Level != VERYSILENT) {
    const STEPTIMER timer(BarTime);
    for (int position = 0; position <= 100; position += 5) {
      job.Progress->SetPos(position);
      Sleep(50);
    }
  }
  SetDlgItemTextA(frame, IDC_HEADING, OSYS::GetStringFromResource(IDS_UNINST_DONE_TITLE).Text());
  SetDlgItemTextA(frame, IDC_SUBHEADING, "");
  // The status said "removing"; the heading now says it is done. A program
  // not waited for stays named.
  if (serviceEnded) ShowWindow(GetDlgItem(page, IDC_REMOVE_STATUS), SW_HIDE);
  if (removeAll != 0) {
    SetDlgItemTextA(page, IDC_REMOVE_DONE, OSYS::GetStringFromResource(IDS_UNINST_DONE_ALL).Text());
    ShowWindow(GetDlgItem(page, IDC_REMOVE_DONE), SW_SHOW);
  }
  if (RestartNeeded()) {
    SetDlgItemTextA(page, IDC_REMOVE_RESTART, OSYS::GetStringFromResource(IDS_UNINST_RESTART_NOTICE).Text());
    ShowWindow(GetDlgItem(page, IDC_REMOVE_RESTART), SW_SHOW);
  }
  // Not busy before Finish can be pressed, or the press would wait for the worker's end.
  job.Wizard->Busy = false;
  SendMessageA(frame, WM_FOCUSCONTROL, IDCANCEL, 0);
  EnableWindow(job.Wizard->Control(IDC_BACK), TRUE);
  EnableWindow(job.Wizard->Control(IDCANCEL), TRUE);
  Logit("SETUP::UninstallWorker done\n");
}

namespace {

// A shell folder by its known-folder id (all zero: none) and its older CSIDL
// (-1: none); where both exist, both are asked, as either may be redirected.
struct SHELLPLACE {
  GUID Known;
  int Csidl;
};

constexpr GUID NO_ID = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

const SHELLPLACE SHELL_PLACES[] = {
    {NO_ID, CSIDL_WINDOWS},
    {NO_ID, CSIDL_SYSTEM},
    {{0xd65231b0, 0xb2f1, 0x4857, {0xa4, 0xce, 0xa8, 0xe7, 0xc6, 0xea, 0x7d, 0x27}}, CSIDL_SYSTEMX86},
    {{0xfd228cb7, 0xae11, 0x4ae3, {0x86, 0x4c, 0x16, 0xf3, 0x91, 0x0a, 0xb8, 0xfe}}, CSIDL_FONTS},
    {NO_ID, CSIDL_PROGRAM_FILES},
    {NO_ID, CSIDL_PROGRAM_FILESX86},
    {NO_ID, CSIDL_PROGRAM_FILES_COMMON},
    {NO_ID, CSIDL_PROGRAM_FILES_COMMONX86},
    {{0x62ab5d82, 0xfdc1, 0x4dc3, {0xa9, 0xdd, 0x07, 0x0d, 0x1d, 0x49, 0x5d, 0x97}}, CSIDL_COMMON_APPDATA},
    {{0x0762d272, 0xc50a, 0x4bb0, {0xa3, 0x82, 0x69, 0x7d, 0xcd, 0x72, 0x9b, 0x80}}, -1},  // user profiles
    {NO_ID, CSIDL_PROFILE},
    {NO_ID, CSIDL_APPDATA},
    {NO_ID, CSIDL_LOCAL_APPDATA},
    {{0xa520a1a4, 0x1780, 0x4ff6, {0xbd, 0x18, 0x16, 0x73, 0x43, 0xc5, 0xaf, 0x16}}, -1},  // local low
    {NO_ID, CSIDL_PERSONAL},
    {NO_ID, CSIDL_DESKTOPDIRECTORY},
    {{0x374de290, 0x123f, 0x4565, {0x91, 0x64, 0x39, 0xc4, 0x92, 0x5e, 0x46, 0x7b}}, -1},  // downloads
    {{0x4bd8d571, 0x6d19, 0x48d3, {0xbe, 0x97, 0x42, 0x22, 0x20, 0x08, 0x0e, 0x43}}, CSIDL_MYMUSIC},
    {{0x18989b1d, 0x99b5, 0x455b, {0x84, 0x1c, 0xab, 0x7c, 0x74, 0xe4, 0xdd, 0xfc}}, CSIDL_MYVIDEO},
    {{0x33e28130, 0x4e1e, 0x4676, {0x83, 0x5a, 0x98, 0x39, 0x5c, 0x3b, 0xc3, 0xbb}}, CSIDL_MYPICTURES},
    {{0x1777f761, 0x68ad, 0x4d8a, {0x87, 0xbd, 0x30, 0xb7, 0x59, 0xfa, 0x33, 0xdd}}, CSIDL_FAVORITES},
    {{0x4c5c32ff, 0xbb9d, 0x43b0, {0xb5, 0xb4, 0x2d, 0x72, 0xe5, 0x4e, 0xaa, 0xa4}}, -1},  // saved games
    {{0xbfb9d5e0, 0xc6a9, 0x404c, {0xb2, 0xb2, 0xae, 0x6d, 0xb6, 0xaf, 0x49, 0x68}}, -1},  // links
    {{0x56784854, 0xc6cb, 0x462b, {0x81, 0x69, 0x88, 0xe3, 0x50, 0xac, 0xb8, 0x82}}, -1},  // contacts
    {{0x7d1d3a04, 0xdebb, 0x4115, {0x95, 0xcf, 0x2f, 0x29, 0xda, 0x29, 0x20, 0xda}}, -1},  // searches
    {{0xa52bba46, 0xe9e1, 0x435f, {0xb3, 0xd9, 0x28, 0xda, 0xa6, 0x48, 0xc0, 0xf6}}, -1},  // OneDrive
    {{0xa63293e8, 0x664e, 0x48db, {0xa0, 0x79, 0xdf, 0x75, 0x9e, 0x05, 0x09, 0xf7}}, CSIDL_TEMPLATES},
    {{0xae50c081, 0xebd2, 0x438a, {0x86, 0x55, 0x8a, 0x09, 0x2e, 0x34, 0x98, 0x7a}}, CSIDL_RECENT},
    {NO_ID, CSIDL_SENDTO},
    {NO_ID, CSIDL_STARTMENU},
    {NO_ID, CSIDL_PROGRAMS},
    {NO_ID, CSIDL_STARTUP},
    {{0xdfdf76a2, 0xc82a, 0x4d63, {0x90, 0x6a, 0x56, 0x44, 0xac, 0x45, 0x73, 0x85}}, -1},  // public
    {{0xc4aa340d, 0xf20f, 0x4863, {0xaf, 0xef, 0xf8, 0x7e, 0xf2, 0xe6, 0xba, 0x25}}, CSIDL_COMMON_DESKTOPDIRECTORY},
    {{0xed4824af, 0xdce4, 0x45a8, {0x81, 0xe2, 0xfc, 0x79, 0x65, 0x08, 0x36, 0x34}}, CSIDL_COMMON_DOCUMENTS},
    {{0x3d644c9b, 0x1fb8, 0x4f30, {0x9b, 0x45, 0xf6, 0x70, 0x23, 0x5f, 0x79, 0xc0}}, -1},  // public downloads
    {{0x3214fab5, 0x9757, 0x4298, {0xbb, 0x61, 0x92, 0xa9, 0xde, 0xaa, 0x44, 0xff}}, CSIDL_COMMON_MUSIC},
    {{0xb6ebfb86, 0x6907, 0x413c, {0x9a, 0xf7, 0x4f, 0xc2, 0xab, 0xf0, 0x7c, 0xc5}}, CSIDL_COMMON_PICTURES},
    {{0x2400183a, 0x6185, 0x49fb, {0xa2, 0xd8, 0x4a, 0x39, 0x2a, 0x60, 0x2b, 0xa3}}, CSIDL_COMMON_VIDEO},
    {{0xa4115719, 0xd62e, 0x491d, {0xaa, 0x7c, 0xe7, 0x4b, 0x8b, 0xe3, 0xb0, 0x67}}, CSIDL_COMMON_STARTMENU},
    {NO_ID, CSIDL_COMMON_PROGRAMS},
    {NO_ID, CSIDL_COMMON_STARTUP},
    {NO_ID, CSIDL_COMMON_FAVORITES},
    {NO_ID, CSIDL_COMMON_TEMPLATES},
};

// The environment's names for the same kind of folders, in whichever view the
// installer read them.
const char* const ENVIRONMENT_PLACES[] = {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "CommonProgramFiles",
                                          "SystemDrive",  "SystemRoot",        "windir",       "ALLUSERSPROFILE",
                                          "PUBLIC",       "USERPROFILE",       "OneDrive",     "TEMP"};

constexpr DWORD KNOWN_FOLDER_UNVERIFIED = 0x4000;  // KF_FLAG_DONT_VERIFY: also a folder not made yet
using KNOWNFOLDERPATH = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, PWSTR*);

// Known folders came with Vista: looked up at run time, not imported. shell32
// is loaded at its first use, so it may not be loaded yet.
KNOWNFOLDERPATH KnownFolderPath() {
  HMODULE shell = LoadLibraryExA("shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!shell) return nullptr;
  return reinterpret_cast<KNOWNFOLDERPATH>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetKnownFolderPath")));
}

void AddShellPlace(const SHELLPLACE& place, KNOWNFOLDERPATH known, STRINGARRAY& folders) {
  PWSTR wide = nullptr;
  if (known && std::memcmp(&place.Known, &NO_ID, sizeof(GUID)) != 0 &&
      SUCCEEDED(known(place.Known, KNOWN_FOLDER_UNVERIFIED, nullptr, &wide)) && wide && wide[0])
    folders.Add(NarrowText(wide));
  if (wide) CoTaskMemFree(wide);
  char path[MAX_PATH] = {0};
  if (place.Csidl >= 0 && SUCCEEDED(SHGetFolderPathA(nullptr, place.Csidl, nullptr, SHGFP_TYPE_CURRENT, path)) &&
      path[0])
    folders.Add(STRING(path));
}

}  // namespace

// The folders whose trees belong to the system or the user, never to a product.
STRINGARRAY SystemFolders() {
  STRINGARRAY folders;
  const KNOWNFOLDERPATH known = KnownFolderPath();
  for (const SHELLPLACE& place : SHELL_PLACES) AddShellPlace(place, known, folders);
  for (const char* name : ENVIRONMENT_PLACES) {
    const STRING path = OSYS::GetEnvironment(name);
    if (path.NotEmpty()) folders.Add(path);
  }
  folders.Add(OSYS::GetSystemPath(2));
  return folders;
}

}  // namespace SETUP
