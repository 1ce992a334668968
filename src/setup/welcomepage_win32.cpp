// Welcome page: the product, the earlier installation (which decides the
// install mode) and an optional warning.
#include <ctime>

#include "base/arvex.h"
#include "base/osys_win32.h"
#include "base/registry.h"
#include "installstate.h"
#include "integration.h"
#include "pages.h"
#include "setupconfig.h"
#include "setupdialog.h"

namespace SETUP {

namespace {

constexpr int IDC_MODE_FRESH = 401;
constexpr int IDC_MODE_REPEAT = 402;
constexpr int IDC_MODE_UPDATE = 403;

STRING Today() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  STRING text;
  text.Format("%04d-%02d-%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
  return text;
}

void SetBannerIcon(SETUPDIALOGBOX& wizard) {
  const STRING id = CONFIG::Text("IdIcon");
  if (id.IsEmpty()) return;
  wizard.SetBannerIcon(CONFIG::IntegerOf(id));
}

}  // namespace

INT_PTR WINAPI WelcomePage(void* wizardObject, void* pageObject) {
  SETUPDIALOGBOX& wizard = *static_cast<SETUPDIALOGBOX*>(wizardObject);
  DATADIALOG& page = *static_cast<DATADIALOG*>(pageObject);
  INSTALLSTATE& install = Install();
  const STRING warning = CONFIG::Text("WelcomeWarning");
  STRING welcome = CONFIG::Text("WelcomeMsg");
  const STRING version = CONFIG::Text("AppVersion");
  SetBannerIcon(wizard);

  bool repeatEnabled = false;
  bool updateEnabled = false;
  {
    // Read only: looking for an earlier installation must not create its entry.
    REGISTRY entry(HKEY_LOCAL_MACHINE, UNINSTALL_BASE, CONFIG::Text("IniKey").Text(), REGISTRY_READ);
    STRING installedPath, installedVersion;
    const bool earlier = entry.Read("UninstallPath", installedPath) && installedPath.NotEmpty();
    if (!entry.Read("DisplayVersion", installedVersion)) installedVersion = "";
    if (earlier) {
      install.InstallMode = InstallModeFor(installedVersion, version, install.InstallMode);
      // An older version installed: no repeat; the same one: no update.
      const int order = StrICmp(installedVersion.Text(), version.Text());
      repeatEnabled = order >= 0;
      updateEnabled = order != 0;
      Logit("SETUP::WelcomePage installed %s, offered %s: mode %s\n", installedVersion.Text(), version.Text(),
            install.InstallMode.Text());
    }
  }

  const STRING shown = WelcomeWarningToShow(warning, Today());
  if (shown.NotEmpty()) WINARVEX::InfoMsgBox(page.Hwnd(), CONFIG::Text("AppName").Text(), shown.Text());

  welcome.Replace("\r", "\n", true);
  int lineEnd = -1;
  if (welcome.Find("\n", &lineEnd)) welcome.Truncate(lineEnd);
  const STRING heading = WINARVEX::DialogItemText(wizard.Hwnd(), IDC_HEADING);
  SetDlgItemTextA(wizard.Hwnd(), IDC_HEADING, (heading || install.ProductTitle).Text());
  SetDlgItemTextA(wizard.Hwnd(), IDC_SUBHEADING, welcome.Text());

  page.AddItem(new RADIODATADIALOGITEM(IDC_MODE_FRESH, &install.InstallMode, 0));
  page.AddItem(new RADIODATADIALOGITEM(IDC_MODE_REPEAT, &install.InstallMode, 1));
  page.AddItem(new RADIODATADIALOGITEM(IDC_MODE_UPDATE, &install.InstallMode, 2));
  EnableWindow(GetDlgItem(page.Hwnd(), IDC_MODE_REPEAT), repeatEnabled);
  EnableWindow(GetDlgItem(page.Hwnd(), IDC_MODE_UPDATE), updateEnabled);
  EnableWindow(wizard.Control(IDC_NEXT), TRUE);
  return wizard.RunPage();
}

}  // namespace SETUP
