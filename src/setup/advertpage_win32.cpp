// Advertisement page: another product of the maker, from a key file of its
// own with language variants; passed over when there is none.
#include "base/arvex.h"
#include "base/osys_win32.h"
#include "installstate.h"
#include "pages.h"
#include "resourceids.h"
#include "setupconfig.h"
#include "setupdialog.h"
#include "win/windraw.h"

namespace SETUP {

namespace {

constexpr int IDC_TEASER1 = 650;
constexpr int IDC_TEASER2 = 651;
constexpr int IDC_DESCRIPTION = 201;
constexpr int IDC_LINK = 101;

STRING Url;  // opened by the link button

void ReplaceProg(HWND window, int id, const STRING& name) {
  STRING text = WINARVEX::DialogItemText(window, id);
  text.Replace("$PROG", name.Text(), true);
  SetDlgItemTextA(window, id, text.Text());
}

}  // namespace

INT_PTR WINAPI AdvertisementPage(void* wizardObject, void* pageObject) {
  SETUPDIALOGBOX& wizard = *static_cast<SETUPDIALOGBOX*>(wizardObject);
  DATADIALOG& page = *static_cast<DATADIALOG*>(pageObject);
  const STRING file = CONFIG::Text("Advertise");
  HASH advert;
  if (file.IsEmpty() || !advert.Load(file.Text())) return IDC_NEXT;
  ApplyLanguageAndContinuations(advert, OSYS::GetStringFromResource(IDS_LANGUAGE_SUFFIX));
  const STRING appName = CONFIG::Text("AppName");
  const STRING product = CONFIG::Text(advert, "Product");
  HWND frame = wizard.Hwnd();
  HWND window = page.Hwnd();
  ReplaceProg(frame, IDC_HEADING, appName);
  ReplaceProg(frame, IDC_SUBHEADING, product);

  HFONT fonts[3] = {CreateScreenFont("Arial", 12, true, false, false, 1252),
                    CreateScreenFont("Arial", 9, true, false, false, 1252),
                    CreateScreenFont("Arial", 8, false, false, false, 1252)};
  const int ids[3] = {IDC_TEASER1, IDC_TEASER2, IDC_DESCRIPTION};
  HFONT previous[2] = {HFONT(SendDlgItemMessageA(window, IDC_TEASER1, WM_GETFONT, 0, 0)),
                       HFONT(SendDlgItemMessageA(window, IDC_TEASER2, WM_GETFONT, 0, 0))};
  for (int i = 0; i < 3; ++i) SendDlgItemMessageA(window, ids[i], WM_SETFONT, WPARAM(fonts[i]), TRUE);

  const STRING teaser1 = CONFIG::Text(advert, "Teaser1");
  const STRING teaser2 = CONFIG::Text(advert, "Teaser2");
  if (teaser1.NotEmpty()) SetDlgItemTextA(window, IDC_TEASER1, teaser1.Text());
  else ReplaceProg(window, IDC_TEASER1, appName);
  if (teaser2.NotEmpty()) SetDlgItemTextA(window, IDC_TEASER2, teaser2.Text());
  else ReplaceProg(window, IDC_TEASER2, product);
  SetDlgItemTextA(window, IDC_DESCRIPTION, CONFIG::Text(advert, "Description").Text());
  Url = CONFIG::Text(advert, "Url");
  SetDlgItemTextA(window, IDC_LINK, Url.Text());
  page.AddItem(new PUSHDATADIALOGITEM(IDC_LINK, &Url, OpenDocumentAction));

  const INT_PTR result = wizard.RunPage();
  for (int i = 0; i < 2; ++i) SendDlgItemMessageA(window, ids[i], WM_SETFONT, WPARAM(previous[i]), FALSE);
  SendDlgItemMessageA(window, IDC_DESCRIPTION, WM_SETFONT, 0, FALSE);
  for (HFONT font : fonts) DeleteObject(font);
  return result;
}

}  // namespace SETUP
