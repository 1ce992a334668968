// Licence page: the licence text of the language, printable, and Next only
// while the acceptance box is checked.
#include "base/arvex.h"
#include "base/filename.h"
#include "base/osys_win32.h"
#include "installstate.h"
#include "pages.h"
#include "resourceids.h"
#include "setupconfig.h"
#include "setupdialog.h"
#include "win/printer.h"

namespace SETUP {

namespace {

constexpr int IDC_LICENSE_TEXT = 201;
constexpr int IDC_LICENSE_ACCEPT = 301;
constexpr int IDC_LICENSE_PRINT = 101;

struct LICENSECHOICE {
  int Selector;  // the value of the language's selector string
  const char* File;
  const char* const* Fallback;
};
const LICENSECHOICE CHOICES[] = {
    {49, "LIZENZ.TXT", &LICENSE_GERMAN},
    {12, "LICENSEFR.TXT", &LICENSE_ENGLISH},
};
const LICENSECHOICE DEFAULT_CHOICE = {0, "LICENSE.TXT", &LICENSE_ENGLISH};

// The licence is kept for the print button while the page lives.
STRING LicenseText;

bool ReadTextFile(const char* name, STRING& text) {
  FILE* file = FILENAME::fsopen(name, "r");
  if (!file) return false;
  text = "";
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof(block), file)) > 0) text.Append(block, int(got));
  std::fclose(file);
  return true;
}

bool PrintLicense(INT_PTR, INT_PTR, HWND page, STRING& text) {
  PRINTER printer;
  if (!printer.PrinterDialog(page)) return false;
  printer.SetFont("Courier New", 12, false, false, true, 1252);
  printer.SetMargins(25, 25, 15, 20);
  printer.StartDoc("ORDER", false);
  printer.NewPage();
  printer.WriteText(text.Text());
  printer.EndDoc();
  return true;
}

// Every command on the page re-judges Next from the acceptance box.
LRESULT CALLBACK AcceptanceHook(HWND page, UINT message, WPARAM, LPARAM) {
  if (message == WM_COMMAND)
    EnableWindow(GetDlgItem(GetParent(page), IDC_NEXT), IsDlgButtonChecked(page, IDC_LICENSE_ACCEPT) == BST_CHECKED);
  return 0;
}

}  // namespace

INT_PTR WINAPI LicensePage(void* wizardObject, void* pageObject) {
  SETUPDIALOGBOX& wizard = *static_cast<SETUPDIALOGBOX*>(wizardObject);
  DATADIALOG& page = *static_cast<DATADIALOG*>(pageObject);
  if (Install().InstallMode == "1") return PAGE_REPEATPREVIOUS;

  const int selector = CONFIG::IntegerOf(OSYS::GetStringFromResource(IDS_LICENSE_SELECTOR));
  const LICENSECHOICE* choice = &DEFAULT_CHOICE;
  for (const LICENSECHOICE& candidate : CHOICES)
    if (candidate.Selector == selector) choice = &candidate;
  if (!ReadTextFile(choice->File, LicenseText)) LicenseText = *choice->Fallback;
  Logit("SETUP::LicensePage selector %d, file %s\n", selector, choice->File);
  LicenseText.Replace("$PROGRAM", Install().ProductTitle.Text(), true);
  LicenseText = WithCrLf(LicenseText);

  page.AddItem(new PUSHDATADIALOGITEM(IDC_LICENSE_PRINT, &LicenseText, PrintLicense));
  SetDlgItemTextA(page.Hwnd(), IDC_LICENSE_TEXT, LicenseText.Text());
  SendDlgItemMessageA(page.Hwnd(), IDC_LICENSE_TEXT, EM_SETSEL, 0, 1);
  page.HookProc = AcceptanceHook;

  HWND next = wizard.Control(IDC_NEXT);
  SendMessageA(next, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EnableWindow(next, FALSE);
  const INT_PTR result = wizard.RunPage();
  EnableWindow(next, TRUE);  // the following pages start with Next usable
  return result;
}

}  // namespace SETUP
