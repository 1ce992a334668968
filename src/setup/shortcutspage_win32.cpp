// Shortcuts page: the program group in the user's or everybody's start menu,
// file and internet shortcuts, the desktop icon and the uninstall shortcut;
// the firewall exceptions; or, for a product that goes onto a device, the
// ActiveSync manager.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <intshcut.h>

#include <cstring>

#include "base/arvex.h"
#include "base/journal.h"
#include "base/filename.h"
#include "base/osys_win32.h"
#include "base/registry.h"
#include "firewall.h"
#include "hooks.h"
#include "installstate.h"
#include "integration.h"
#include "pages.h"
#include "resourceids.h"
#include "setupconfig.h"
#include "setupdialog.h"
#include "unattended.h"
#include "waitlimit.h"

namespace SETUP {

namespace {

// Control ids of the page's three start-menu radio buttons and its desktop check box;
// CheckRadioButton below relies on IDC_MENU_USER to IDC_MENU_NONE being one consecutive range.
constexpr int IDC_MENU_USER = 401;
constexpr int IDC_MENU_ALL_USERS = 402;
constexpr int IDC_MENU_NONE = 403;
constexpr int IDC_DESKTOP_ICON = 301;
// Folder numbers handed to OSYS::GetSystemPath.
constexpr int USER_PROGRAMS = 0;
constexpr int DESKTOP_FOLDER = 8;
constexpr int ALL_USERS_PROGRAMS = 10;

// Drops at most one trailing backslash, so "C:\Menu\" becomes "C:\Menu"; an empty folder comes
// back empty.
STRING WithoutTrailingBackslash(STRING folder) {
  if (folder.Length() > 0 && folder.Buffer[folder.StrLen - 1] == '\\') folder.Truncate(folder.StrLen - 1);
  return folder;
}

bool StartsWithIgnoringCase(const STRING& text, const char* prefix) {
  return StrICmp(text.Left(int(std::strlen(prefix))).Text(), prefix) == 0;
}

// One element more than the conversion may fill, and zero-initialized in Wide, so the text ends
// with a zero.
struct WIDEPATH {
  wchar_t Text[MAX_PATH + 1];
};

// Converts with the system ANSI code page.
WIDEPATH Wide(const STRING& text) {
  WIDEPATH wide = {};
  MultiByteToWideChar(CP_ACP, 0, text.Text(), -1, wide.Text, MAX_PATH);
  return wide;
}

// Removes every leading and trailing "|", so the names collected as "A|B|" are stored as "A|B".
STRING StripBars(const STRING& list) {
  STRING result(list.Text());
  while (result.Length() > 0 && result.Buffer[0] == '|') result.DeleteLeft(1);
  while (result.Length() > 0 && result.Buffer[result.StrLen - 1] == '|') result.Truncate(result.StrLen - 1);
  return result;
}

// The file a "%PATH%\" target names, as the system's search would find it,
// without loading (and so running) it.
STRING Located(const STRING& name) {
  return OSYS::WholeText(
      [&name](char* buffer, DWORD size) { return SearchPathA(nullptr, name.Text(), nullptr, size, buffer, nullptr); });
}

// Both ways of writing ask JOURNAL::FileReplacing first; when it refuses, the shell object path
// yields E_ACCESSDENIED and falls through to the plain file, which then returns false.
bool SaveInternetShortcut(const STRING& address, const STRING& file) {
  IUniformResourceLocatorA* locator = nullptr;
  HRESULT result = CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER, IID_IUniformResourceLocatorA,
                                    reinterpret_cast<void**>(&locator));
  if (SUCCEEDED(result)) {
    IPersistFile* persist = nullptr;
    result = locator->SetURL(address.Text(), IURL_SETURL_FL_GUESS_PROTOCOL);
    if (SUCCEEDED(result)) result = locator->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
    if (SUCCEEDED(result)) {
      result = JOURNAL::FileReplacing(file.Text()) ? persist->Save(Wide(file).Text, TRUE) : E_ACCESSDENIED;
      persist->Release();
    }
    locator->Release();
    if (SUCCEEDED(result)) return true;
  }
  // Without the shell's object the file is written as it would have written it.
  Logit("SETUP::ShortcutsPage internet shortcut object failed (%08lx): writing %s\n", long(result), file.Text());
  FILE* out = JOURNAL::FileReplacing(file.Text()) ? FILENAME::fsopen(file.Text(), "wb") : nullptr;
  if (!out) return false;
  std::fputs("[InternetShortcut]\r\nURL=", out);
  std::fputs(address.Text(), out);
  std::fputs("\r\n", out);
  // Success is judged by fclose, so an error that shows only when the file is flushed counts as a
  // failure.
  return std::fclose(out) == 0;
}

// IconFile is relative to the install folder; IconIndex picks the icon inside it.
struct LINK {
  STRING Name, Target, Arguments, IconFile;
  int IconIndex = 0;
};

// Every link starts in the install folder; its icon is set only when the record names an icon
// file.
bool SaveLink(const LINK& link, const STRING& file) {
  IShellLinkA* shell = nullptr;
  HRESULT result =
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, reinterpret_cast<void**>(&shell));
  ARVEXASSERT(SUCCEEDED(result), "SUCCEEDED(hres)");
  if (FAILED(result)) return false;
  const STRING& folder = Install().InstallFolder;
  shell->SetDescription(link.Name.Text());
  shell->SetPath(link.Target.Text());
  shell->SetArguments(link.Arguments.Text());
  shell->SetWorkingDirectory(folder.Text());
  if (link.IconFile.NotEmpty()) shell->SetIconLocation((folder || "\\" || link.IconFile).Text(), link.IconIndex);
  IPersistFile* persist = nullptr;
  result = shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  ARVEXASSERTINFO(SUCCEEDED(result), "SUCCEEDED(hres)", "Programgroup entry or desktop icon");
  bool saved = false;
  // Nothing is saved when the link lacks IPersistFile or the journal refuses the file; both give
  // false.
  if (SUCCEEDED(result) && JOURNAL::FileReplacing(file.Text())) {
    saved = SUCCEEDED(persist->Save(Wide(file).Text, TRUE));
    persist->Release();
  }
  shell->Release();
  Logit("SETUP::ShortcutsPage %s %s\n", file.Text(), saved ? "saved" : "not saved");
  return saved;
}

// Each list holds the names of the files made, each followed by "|", e.g. "App|Help|".
struct SHORTCUTS {
  STRING StartMenu{""};
  STRING Desktop{""};
};

// Creates the shortcuts of the records; the names go to the two lists.
SHORTCUTS CreateShortcuts(const STRINGARRAY& records, bool startMenu, const STRING& group,
                          const STRING& desktop) {
  // Each record is "name;target;arguments;iconfile:index". An http(s) target becomes a .URL in the
  // group, only with a start menu; a target starting with "#" goes to the desktop. Example:
  // "Help;#help.chm;;app.exe:2" gives desktop\Help.LNK pointing at installFolder\help.chm with
  // icon 2 of installFolder\app.exe.
  SHORTCUTS made;
  const STRING& installFolder = Install().InstallFolder;
  // Paired with the CoUninitialize after the loop, so the shell objects of both savers are created
  // in between.
  CoInitialize(nullptr);
  for (const STRING& record : records) {
    if (record.IsEmpty()) continue;
    LINK link;
    link.Name = CONFIG::Field(record, 0);
    link.Target = CONFIG::Field(record, 1);
    link.Arguments = CONFIG::Field(record, 2);
    const STRING icon = CONFIG::Field(record, 3);
    if (StartsWithIgnoringCase(link.Target, "http://") || StartsWithIgnoringCase(link.Target, "https://")) {
      if (startMenu && SaveInternetShortcut(link.Target, group || "\\" || link.Name || ".URL"))
        made.StartMenu.Append(link.Name || "|");
      continue;
    }
    if (icon.NotEmpty()) {
      link.IconFile = icon.Token(0, ":", TOKEN_EMPTYNOTNULL);
      link.IconIndex = CONFIG::IntegerOf(icon.Token(1, ":", TOKEN_EMPTYNOTNULL));
    }
    const bool onDesktop = link.Target.Length() > 0 && link.Target.Buffer[0] == '#';
    STRING found("");
    // "%PATH%\" is seven characters, so "%PATH%\notepad.exe" is searched as "notepad.exe"; when it
    // is not found, the target falls back to the install folder below.
    if (!onDesktop && StartsWithIgnoringCase(link.Target, "%PATH%\\")) {
      found = Located(link.Target.Mid(7));
      if (found.IsEmpty()) Logit("SETUP::ShortcutsPage %s not found on the search path\n", link.Target.Text());
    }
    // Every leading "*" or "#" is removed; "#" was read above, and "*" only marks the desktop
    // candidate.
    while (link.Target.Length() > 0 && (link.Target.Buffer[0] == '*' || link.Target.Buffer[0] == '#'))
      link.Target.DeleteLeft(1);
    // Without a start menu only desktop records go on.
    if (!onDesktop && !startMenu) continue;
    link.Target = found.NotEmpty() ? found : installFolder || "\\" || link.Target;
    const STRING folder = onDesktop ? desktop : group;
    if (SaveLink(link, folder || "\\" || link.Name || ".LNK"))
      (onDesktop ? made.Desktop : made.StartMenu).Append(link.Name || "|");
  }
  CoUninitialize();
  return made;
}

// Firewall exceptions for the AddToFirewall programs, each named after the
// shortcut that starts it, else after the product.
void AddFirewallExceptions() {
  // Does nothing unless the AddToFirewall key is present and the firewall reports itself running.
  if (!CONFIG::Present(SetupConfig(), "AddToFirewall")) return;
  FIREWALL firewall;
  if (!firewall.boolUpAndRunning) return;
  const STRINGARRAY shortcuts = CONFIG::List("StartmenuOpts");
  const STRING& folder = Install().InstallFolder;
  for (const STRING& item : CONFIG::List("AddToFirewall")) {
    const STRING program = FIREWALL::ProgramPath(folder, item);
    STRING name = CONFIG::Text("AppName");
    // The first StartmenuOpts record whose target, without its "*", resolves to the same program
    // path (case ignored) gives the exception its name.
    for (const STRING& raw : shortcuts) {
      const STRING record = CONFIG::Trimmed(raw);
      STRING target = CONFIG::Field(record, 1);
      if (target.Length() > 0 && target.Buffer[0] == '*') target.DeleteLeft(1);
      if (target.NotEmpty() && StrICmp(FIREWALL::ProgramPath(folder, target).Text(), program.Text()) == 0) {
        name = CONFIG::Field(record, 0);
        break;
      }
    }
    firewall.AddApplication(program.Text(), name.Text());
  }
}

// The options of the command line preset the choices, as a person would click them.
void ApplyUnattendedChoices(HWND window) {
  // Later options win: NoStartMenu overrides any scope, and all users is taken only when its
  // button is enabled, which is why this runs after the enabling below. Choice 0 leaves the
  // presets; the desktop box is only ever unchecked here.
  const UNATTENDED& options = Unattended();
  int choice = 0;
  if (options.MenuScope == MENU_CURRENT_USER) choice = IDC_MENU_USER;
  if (options.MenuScope == MENU_ALL_USERS && IsWindowEnabled(GetDlgItem(window, IDC_MENU_ALL_USERS)))
    choice = IDC_MENU_ALL_USERS;
  if (options.NoStartMenu) choice = IDC_MENU_NONE;
  if (choice) CheckRadioButton(window, IDC_MENU_USER, IDC_MENU_NONE, choice);
  if (options.NoDesktopIcon) CheckDlgButton(window, IDC_DESKTOP_ICON, BST_UNCHECKED);
}

}  // namespace

INT_PTR WINAPI ShortcutsPage(void* wizardObject, void* pageObject) {
  SETUPDIALOGBOX& wizard = *static_cast<SETUPDIALOGBOX*>(wizardObject);
  DATADIALOG& page = *static_cast<DATADIALOG*>(pageObject);
  INSTALLSTATE& install = Install();
  // A device product only starts the ActiveSync manager with the quoted pcinstall.ini of the
  // install folder; the page is never run and goes on as Next.
  if (CONFIG::Integer("ActiveSyncInstall") != 0) {
    const STRING argument = "\"" || install.InstallFolder || "\\pcinstall.ini\"";
    RunWithinWaitLimit(install.ActiveSyncPath, argument.Text(), nullptr,
                       OSYS::GetStringFromResource(IDS_SETUP_CAPTION).Text(), nullptr);
    return IDC_NEXT;
  }

  // The desktop candidate: the last record whose target is marked with "*".
  int desktopSetting = 0;
  STRING desktopRecord("");
  for (const STRING& raw : CONFIG::List("StartmenuOpts")) {
    const STRING record = CONFIG::Trimmed(raw);
    const STRING target = CONFIG::Field(record, 1);
    if (target.IsEmpty() || target.Buffer[0] != '*') continue;
    desktopSetting = CONFIG::Integer("DesktopIcon");
    desktopRecord = CONFIG::Field(record, 0) || ";#" || target.Mid(1) || ";" || CONFIG::Field(record, 2);
  }

  const STRING userFolder = WithoutTrailingBackslash(OSYS::GetSystemPath(USER_PROGRAMS));
  STRING allUsersFolder = WithoutTrailingBackslash(OSYS::GetSystemPath(ALL_USERS_PROGRAMS));
  HWND window = page.Hwnd();
  // When InstallMode is "1", the presets are no start menu and an unchecked desktop icon.
  const bool repeat = install.InstallMode == "1";
  const int preset = repeat ? IDC_MENU_NONE : IDC_MENU_USER;
  CheckRadioButton(window, IDC_MENU_USER, IDC_MENU_NONE, preset);
  ::SetFocus(GetDlgItem(window, preset));
  // DesktopIcon 1 shows the box unchecked; 2 or more also checks it, except in the "1" mode.
  // Without a starred record the box stays hidden.
  ShowWindow(GetDlgItem(window, IDC_DESKTOP_ICON), desktopSetting != 0 ? SW_SHOW : SW_HIDE);
  CheckDlgButton(window, IDC_DESKTOP_ICON, desktopSetting >= 2 && !repeat ? BST_CHECKED : BST_UNCHECKED);
  // Without an all-users programs folder the choice is disabled and its folder becomes the user's,
  // so any group path is still inside a folder that exists.
  if (allUsersFolder.IsEmpty() || GetFileAttributesA(allUsersFolder.Text()) == INVALID_FILE_ATTRIBUTES) {
    EnableWindow(GetDlgItem(window, IDC_MENU_ALL_USERS), FALSE);
    allUsersFolder = userFolder;
  }

  ApplyUnattendedChoices(window);
  // Unattended, RunPage passes the page at once; Back or Cancel return here before anything is
  // created.
  const INT_PTR result = wizard.RunPage();
  if (result != IDC_NEXT) return result;

  const bool startMenu = IsDlgButtonChecked(window, IDC_MENU_NONE) != BST_CHECKED;
  const bool allUsers = IsDlgButtonChecked(window, IDC_MENU_USER) != BST_CHECKED &&
                        IsDlgButtonChecked(window, IDC_MENU_ALL_USERS) == BST_CHECKED;
  if (allUsers) install.AllUsers = true;
  // The group is the chosen programs folder plus StartmenuName; hook code 9 gets the address of
  // ProgramGroup before the folder is made and filled.
  install.ProgramGroup = FILENAME(allUsers ? allUsersFolder : userFolder, CONFIG::Text("StartmenuName"));
  if (fpNewSetupHook) fpNewSetupHook(9, 0, nullptr, 0, nullptr, LPARAM(&install.ProgramGroup));
  const STRING desktop = WithoutTrailingBackslash(OSYS::GetSystemPath(DESKTOP_FOLDER));

  STRINGARRAY records;
  if (startMenu) {
    FILESYSTEM::MakeDir(install.ProgramGroup.Text());
    for (const STRING& raw : CONFIG::List("StartmenuOpts")) records.Add(CONFIG::Trimmed(raw));
    if (CONFIG::Integer("StartmenuUninstall") != 0) {
      STRING name = OSYS::GetStringFromResource(IDS_UNINSTALL_SHORTCUT_NAME);
      name.Replace("$PROGRAM", CONFIG::Text("AppName").Text(), true);
      // Quoted as in UninstallString: a key with a blank stays one argument.
      records.Add(name || ";setup.exe;-remove \"" || CONFIG::Text("IniKey") || "\";setup.exe:1");
    }
  }
  // The box must be checked and visible; hidden means no starred record, and an empty
  // desktopRecord would be skipped anyway.
  if (IsDlgButtonChecked(window, IDC_DESKTOP_ICON) == BST_CHECKED && (GetWindowLongPtrA(GetDlgItem(window, IDC_DESKTOP_ICON), GWL_STYLE) & WS_VISIBLE))
    records.Add(desktopRecord);
  const SHORTCUTS made = CreateShortcuts(records, startMenu, install.ProgramGroup, desktop);

  const STRING key = CONFIG::Text("IniKey");
  // Written only with an IniKey, and each list only when something was made; the group path goes
  // with the start-menu list, and hook code 10 gets the key even when empty.
  if (key.NotEmpty()) {
    REGISTRY entry(key.Text(), UNINSTALL_BASE, REGISTRY_LOCALMACHINE);
    const STRING startList = StripBars(made.StartMenu);
    const STRING desktopList = StripBars(made.Desktop);
    if (startList.NotEmpty()) {
      entry.Write("UninstallStartmenu", install.ProgramGroup.Text());
      entry.Write("UninstallStartmenuFiles", startList.Text());
    }
    if (desktopList.NotEmpty()) entry.Write("UninstallDesktopFiles", desktopList.Text());
  }
  if (fpNewSetupHook) fpNewSetupHook(10, 0, nullptr, 0, nullptr, LPARAM(key.Text()));
  AddFirewallExceptions();
  return IDC_NEXT;
}

}  // namespace SETUP
