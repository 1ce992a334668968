// The QRX product's two pages: the default configuration (step 16) and the
// folder for the user's data (step 15), which writes admin.ini, records the
// folder, creates it and migrates an older generation's configuration.
#include <windows.h>


#include "base/arvex.h"
#include "base/filename.h"
#include "base/format.h"
#include "base/journal.h"
#include "base/osys_win32.h"
#include "base/registry.h"
#include "base/stringarray.h"
#include "installstate.h"
#include "integration.h"
#include "producthook.h"
#include "resourceids.h"
#include "setupconfig.h"
#include "setupdialog.h"
#include "win/datadialog.h"

namespace SETUP {

namespace {

constexpr int IDC_CHOICE_FIRST = 401;
constexpr int IDC_CHOICE_INSTALL_FOLDER = 403;
constexpr int IDC_CHOICE_ALL_USERS = 404;
constexpr int IDC_CHOICE_CUSTOM = 405;
constexpr int IDC_SUBSYSTEMS = 501;
constexpr int IDC_CUSTOM_FOLDER = 201;
constexpr int IDC_CUSTOM_BROWSE = 101;
constexpr int CUSTOM_FOLDER_LIMIT = 64;
constexpr int QUESTION_LIMIT = 400;
constexpr int VISTA = 5;

FILENAME AdminIni() { return FILENAME(Install().InstallFolder, "admin.ini"); }

// Updates keep their configuration: the pages are for a first installation only.
bool PagesSkipped() {
  return CONFIG::IntegerOf(Install().InstallMode) != 0 || ProductState().ExistingInstallation != 0 ||
         AdminIni().Exists();
}

// Part of the installation: a cancelled one takes it back.
void WriteAdminIni(const STRING& text) {
  if (!JOURNAL::FileReplacing(AdminIni().Text())) return;
  BINARY bytes(text.Text(), text.Length());
  bytes.Save(AdminIni().Text(), "wb");
}

// Written only where the key already exists: the fifth generation's own entries.
void WriteExisting(HKEY root, const char* base, const char* key, const char* name, const STRING* text,
                   uint32_t number) {
  REGISTRY registry(root, base, key, REGISTRY_WRITE);
  if (!registry.IsOpen()) return;
  if (text) registry.Write(name, text->Text());
  else registry.Write(name, number);
}

void SetForceWorkdir(uint32_t value) { WriteExisting(HKEY_CURRENT_USER, MAKER_KEY, "QRX5", "SetupForceWorkdir", nullptr, value); }

bool HoldsOldConfiguration(const STRING& home) {
  return home.NotEmpty() && FILENAME(home).IsDirectory() && !(StrICmp(home.Text(), Install().InstallFolder.Text()) == 0) &&
         FILENAME(home, "Script").IsDirectory() && FILENAME(home, "Options").IsDirectory();
}

// Rewrites the lines of a migrated file that name the old home folder.
void RewriteFile(const FILENAME& file, const char* key, const STRING& home) {
  STRING text;
  if (!text.Load(file.Text(), "rt")) return;
  RewriteHomePrefix(text, key, home).Save(file.Text(), "wt");
}

void Migrate(const FILENAME& data, const STRING& home, bool agreed) {
  if (agreed) {
    const FILENAME options(home, "Options");
    FILENAME::CopyTree(options, FILENAME(home, "OptionsV4.bak"), "*.*", true, false);
    FILENAME::CopyTree(options, FILENAME(data, "Options"), "*.*", true, false);
    FILENAME::CopyTree(FILENAME(home, "Script"), FILENAME(data, "Script"), "*.*", true, false);
    const FILENAME newOptions(data, "Options");
    FILENAME(home, "Colortable.cfg").Copy(FILENAME(newOptions, "Colortable.ini"), true);
    if (!FILENAME(options, "QRXHOSTS.INI").Copy(FILENAME(newOptions, "QrxHosts.ini"), true))
      FILENAME(home, "PHONEBK").Copy(FILENAME(newOptions, "QRXHOSTS.INI"), true);
    RewriteFile(FILENAME(newOptions, "standard.cfg"), "Path=\"", home);
    RewriteFile(FILENAME(newOptions, "qrxhosts.ini"), "script=\"", home);
  }
  SetRexxOption();
}

}  // namespace

INT_PTR WINAPI DefaultConfigPage(void* wizardObject, void* pageObject) {
  if (PagesSkipped()) return PAGE_REPEATPREVIOUS;
  SETUPDIALOGBOX& wizard = *static_cast<SETUPDIALOGBOX*>(wizardObject);
  DATADIALOG& page = *static_cast<DATADIALOG*>(pageObject);
  QRXSTATE& state = ProductState();
  for (int value = 1; value <= 5; ++value)
    page.AddItem(new RADIODATADIALOGITEM(IDC_CHOICE_FIRST + value - 1, &state.DefaultConfig, value));
  STRING selection("2");
  STRINGARRAY items(OSYS::GetStringFromResource(IDS_SUBSYSTEM_ITEMS), "|");
  page.AddItem(new LISTDATADIALOGITEM(IDC_SUBSYSTEMS, &selection, &items));
  const INT_PTR result = wizard.RunPage();
  if (result != PAGE_CANCELLED) state.Subsystems = SubsystemsFor(state.DefaultConfig.atoi(), selection.atoi());
  Logit("SETUP::DefaultConfigPage %s, subsystems %s %s\n", state.DefaultConfig.Text(), state.Subsystems.A.Text(),
        state.Subsystems.B.Text());
  return result;
}

INT_PTR WINAPI DataFolderPage(void* wizardObject, void* pageObject) {
  QRXSTATE& state = ProductState();
  const STRING& installFolder = Install().InstallFolder;
  if (PagesSkipped()) {
    if (!AdminIni().Exists()) {
      WriteAdminIni(MinimalAdminIniText());
      SetForceWorkdir(1);
    }
    return PAGE_REPEATPREVIOUS;
  }
  SETUPDIALOGBOX& wizard = *static_cast<SETUPDIALOGBOX*>(wizardObject);
  DATADIALOG& page = *static_cast<DATADIALOG*>(pageObject);
  HWND window = page.Hwnd();

  const STRING caption = WINARVEX::DialogItemText(window, IDC_CHOICE_INSTALL_FOLDER);
  const STRING userFiles = installFolder || "\\" || UserFilesFolderName(state.Language);
  SetDlgItemTextA(window, IDC_CHOICE_INSTALL_FOLDER, (caption || " (" || userFiles || ")").Text());
  EnableWindow(GetDlgItem(window, IDC_CHOICE_ALL_USERS), Install().AllUsers);

  STRING choice("1");
  FILENAME custom("%USERPROFILE%");
  STRING customFolder(custom.Text());
  STRING browseTitle = OSYS::GetStringFromResource(IDS_DATAFOLDER_TITLE) || "|*";
  for (int value = 1; value <= 5; ++value)
    page.AddItem(new RADIODATADIALOGITEM(IDC_CHOICE_FIRST + value - 1, &choice, value));
  page.AddItem(new ENTRYDATADIALOGITEM(IDC_CUSTOM_FOLDER, &customFolder, CUSTOM_FOLDER_LIMIT));
  page.AddItem(new PUSHDATADIALOGITEM(IDC_CUSTOM_BROWSE, &browseTitle, BrowseFolderAction, IDC_CUSTOM_FOLDER));
  for (int target : {IDC_CUSTOM_FOLDER, IDC_CUSTOM_BROWSE})
    page.AddDependency(nullptr, target, nullptr, IDC_CHOICE_CUSTOM, DEPEND_NOTSET, nullptr);
  // Since Vista the program-files folder is not writable for the user's data.
  if (OSYS::GetOSType() >= VISTA)
    page.AddDependency(nullptr, IDC_CHOICE_INSTALL_FOLDER, nullptr, IDC_CHOICE_INSTALL_FOLDER, DEPEND_ALWAYS, nullptr);

  const INT_PTR result = wizard.RunPage();
  if (result == PAGE_CANCELLED) return PAGE_CANCELLED;

  const int chosen = choice.atoi();
  const STRING dataFolder = DataFolderFor(chosen, installFolder, state.Language, customFolder);
  if (chosen != 5) WriteExisting(HKEY_LOCAL_MACHINE, UNINSTALL_BASE, "QRX5", "%QRXFILES%", &dataFolder, 0);
  ADMININI admin;
  admin.DataFolder = dataFolder;
  admin.InstallFolder = installFolder;
  admin.ScriptFolderExists = FILENAME(installFolder, "Script").IsDirectory();
  admin.Choice = chosen;
  admin.DefaultConfig = state.DefaultConfig;
  admin.Subsystems = state.Subsystems;
  WriteAdminIni(AdminIniText(admin));
  const FILENAME expanded(dataFolder);
  FILENAME::MakeDirectories(expanded);
  {
    REGISTRY settings(CONFIG::Text("IniKey").Text(), MAKER_KEY, REGISTRY_CURRENTUSER);
    settings.DeleteValue("UserConfigFolder");
  }
  Logit("SETUP::DataFolderPage %s into %s\n", dataFolder.Text(), expanded.Text());

  bool migrated = false;
  const STRING& home = state.OldHomePath5;
  if (HoldsOldConfiguration(home)) {
    char question[QUESTION_LIMIT] = {0};
    FormatText(question, sizeof(question), OSYS::GetStringFromResource(IDS_MIGRATE_CONFIG_QUESTION).Text(),
               home.Text());
    migrated = WINARVEX::YesNoMsgBox(wizard.Hwnd(), OSYS::GetStringFromResource(IDS_SETUP_CAPTION).Text(), question);
  }
  Migrate(expanded, home, migrated);
  SetForceWorkdir(migrated ? 1 : 2);
  return result;
}

}  // namespace SETUP
