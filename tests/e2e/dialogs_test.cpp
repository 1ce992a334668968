// The wizards' dialog templates in every language library (installation,
// uninstallation and the page hook libraries fill): the frame and each page
// put together as the wizard engine does it, checked for
// the controls the program relies on, for pages that fit the page area, texts
// that are not clipped, mnemonics that do not clash and controls that do not
// overlap; each page is saved as a PNG screenshot per language. The
// feedback's mail window is checked the same way on its own.
// The same checks run at 150% and 200% (e2etests --dpi=144 or --dpi=192 in a
// Wine prefix of that DPI, see run-at-dpi): dialog units grow with the font,
// and what the program sizes in pixels itself must grow with them.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "finishpicture.h"
#include "setuphook.h"
#include "pngfile.h"
#include "resourceids.h"
#include "uidriver.h"

namespace fs = std::filesystem;

namespace {

const char* const LANGUAGES[] = {"english", "german", "french", "hungarian"};

// Every icon a setup.cfg can put into the banner, and the uninstaller's.
const int BANNER_ICONS[] = {1, 2, 3, 100, 250, 251, 260, 270, 280, 290, 500, 510, 520, 521, 550, 551};
constexpr int BANNER_ICON_PIXELS = 32;  // at 96 DPI

// Stand-ins for what setup.cfg gives the pages at run time.
const wchar_t APP_NAME[] = L"QRX Terminal";
const wchar_t PRODUCT_TITLE[] = L"QRX Terminal 5.1";
const wchar_t ADVERTISED_PRODUCT[] = L"QRX Mail Gateway";

// What the program does with a control, and so what the template must make of it.
// MESSAGE is a multi-line entry the user types into; the HIDDEN kinds are
// shown only once the program has filled them, so the template hides them.
// LIST is what the program's list item can fill: a drop-down list or a list box.
enum KIND {
  TEXT, ICON, PLACEHOLDER, PICTURE, PUSH, CHECK, RADIO, ENTRY, READONLY_ENTRY, LICENSE_TEXT, MESSAGE, HIDDEN_TEXT,
  HIDDEN_CHECK, LIST
};

struct CONTROL {
  int Id;
  KIND Kind;
};

struct PAGE {
  int Template;
  const char* Name;
  int Title;     // heading and subheading the step table gives the page
  int Subtitle;
  std::vector<CONTROL> Controls;
  int Caption = IDS_SETUP_CAPTION;  // the frame's title, and so the wizard the page belongs to
};

const std::vector<CONTROL> FRAME_CONTROLS = {
    {CTL_HEADING, TEXT},          {CTL_SUBHEADING, TEXT}, {CTL_BANNER_ICON, ICON}, {CTL_FRAME_HIDDEN, PLACEHOLDER},
    {CTL_PAGE_AREA, PLACEHOLDER}, {CTL_BANNER_AREA, PLACEHOLDER}, {CTL_BACK, PUSH}, {CTL_NEXT, PUSH},
    {IDCANCEL, PUSH}};

const PAGE PAGES[] = {
    {DLG_WELCOME, "welcome", IDS_WELCOME_TITLE, IDS_WELCOME_SUBTITLE,
     {{CTL_MODE_FRESH, RADIO}, {CTL_MODE_REPEAT, RADIO}, {CTL_MODE_UPDATE, RADIO}}},
    {DLG_LICENSE, "license", IDS_LICENSE_TITLE, IDS_LICENSE_SUBTITLE,
     {{CTL_LICENSE_TEXT, LICENSE_TEXT}, {CTL_LICENSE_ACCEPT, CHECK}, {CTL_LICENSE_PRINT, PUSH}}},
    {DLG_DESTINATION, "destination", IDS_DEST_TITLE, IDS_DEST_SUBTITLE,
     {{CTL_DEST_FOLDER, ENTRY}, {CTL_DEST_BROWSE, PUSH}, {CTL_DEST_NOTE, TEXT}}},
    {DLG_COPY, "copy", IDS_COPY_TITLE, IDS_COPY_SUBTITLE, {{CTL_COPY_STATUS, TEXT}, {CTL_COPY_PROGRESS, PLACEHOLDER}}},
    {DLG_SHORTCUTS, "shortcuts", IDS_SHORTCUTS_TITLE, IDS_SHORTCUTS_SUBTITLE,
     {{CTL_MENU_USER, RADIO}, {CTL_MENU_ALL_USERS, RADIO}, {CTL_MENU_NONE, RADIO}, {CTL_DESKTOP_ICON, CHECK}}},
    // QRX's own pages follow the shortcuts page, the default configuration first.
    {DLG_QRX_DEFCONFIG, "qrx-defconfig", IDS_DEFCONFIG_TITLE, IDS_DEFCONFIG_SUBTITLE,
     {{CTL_DEFCONFIG_1, RADIO}, {CTL_DEFCONFIG_2, RADIO}, {CTL_DEFCONFIG_3, RADIO}, {CTL_DEFCONFIG_4, RADIO},
      {CTL_DEFCONFIG_5, RADIO}, {CTL_DEFCONFIG_SUBSYSTEMS, LIST}}},
    {DLG_QRX_DATAFOLDER, "qrx-datafolder", IDS_DATAFOLDER_TITLE, IDS_DATAFOLDER_SUBTITLE,
     {{CTL_DATAFOLDER_1, RADIO}, {CTL_DATAFOLDER_2, RADIO}, {CTL_DATAFOLDER_3, RADIO}, {CTL_DATAFOLDER_4, RADIO},
      {CTL_DATAFOLDER_5, RADIO}, {CTL_DATAFOLDER_CUSTOM, ENTRY}, {CTL_DATAFOLDER_BROWSE, PUSH}}},
    {DLG_ADVERT, "advert", IDS_ADVERT_TITLE, IDS_ADVERT_SUBTITLE,
     {{CTL_TEASER1, TEXT}, {CTL_TEASER2, TEXT}, {CTL_ADVERT_TEXT, TEXT}, {CTL_ADVERT_LINK, PUSH}}},
    // A hook's page comes between the setup's own.
    {DLG_HOOK_PAGE, "hook", IDS_DATAFOLDER_TITLE, IDS_DATAFOLDER_SUBTITLE,
     {{CTL_HOOK_TEXT, TEXT}, {CTL_HOOK_CHECK, HIDDEN_CHECK}}},
    {DLG_FINISH, "finish", IDS_FINISH_TITLE, IDS_FINISH_SUBTITLE,
     {{CTL_FINISH_PICTURE, PICTURE}, {CTL_FINISH_TEXT, TEXT}, {CTL_FINISH_RESTART, HIDDEN_TEXT}}},
    {DLG_UNINST_FEEDBACK, "uninst-feedback", IDS_UNINST_FEEDBACK_TITLE, IDS_UNINST_FEEDBACK_SUBTITLE,
     {{CTL_FEEDBACK_MESSAGE, MESSAGE}, {CTL_FEEDBACK_SEND, PUSH}}, IDS_UNINSTALL_CAPTION},
    {DLG_UNINST_OPTIONS, "uninst-options", IDS_UNINST_OPTIONS_TITLE, IDS_UNINST_OPTIONS_SUBTITLE,
     {{CTL_UNINST_KEEP, RADIO}, {CTL_UNINST_REMOVE_ALL, RADIO}}, IDS_UNINSTALL_CAPTION},
    {DLG_UNINST_REMOVE, "uninst-remove", IDS_UNINST_REMOVE_TITLE, IDS_UNINST_REMOVE_SUBTITLE,
     {{CTL_REMOVE_STATUS, TEXT}, {CTL_REMOVE_DONE_ALL, HIDDEN_TEXT}, {CTL_REMOVE_RESTART, HIDDEN_TEXT},
      {CTL_REMOVE_PROGRESS, PLACEHOLDER}},
     IDS_UNINSTALL_CAPTION},
};

// Hook libraries ask for their page by the numbers of setuphook.h.
static_assert(DLG_HOOK_PAGE == SETUPHOOK_PAGE_TEMPLATE && CTL_HOOK_TEXT == SETUPHOOK_PAGE_TEXT &&
                  CTL_HOOK_CHECK == SETUPHOOK_PAGE_CHECK,
              "hook page ids differ from setuphook.h");

// Pages of one wizard follow each other in PAGES; the caption tells the wizards apart.
bool FirstOfWizard(size_t index) { return index == 0 || PAGES[index - 1].Caption != PAGES[index].Caption; }
bool LastOfWizard(size_t index) {
  return index + 1 == std::size(PAGES) || PAGES[index + 1].Caption != PAGES[index].Caption;
}

// Room a check box or radio button needs beside its text for the glyph, a
// push button inside its border, and a closed drop-down list around its item.
constexpr int GLYPH_ROOM = 16;
constexpr int BUTTON_ROOM = 6;
constexpr int ITEM_ROOM = 4;

// What the data folder page appends to its installation folder choice: the
// folder for the user's files there, which the program names in German or English.
std::wstring InstallFolderSuffix(const char* language) {
  return std::wstring(L" (C:\\Program Files\\QRX\\") +
         (std::strcmp(language, "german") == 0 ? L"Benutzerdateien" : L"Userfiles") + L")";
}

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

std::string ModuleFolder() {
  wchar_t path[MAX_PATH] = {0};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return Folder(UiUtf8(path));
}

// setup.exe and its language libraries: <build>\src\setup, the tests run from <build>\tests\e2e.
std::string BuildSetupFolder() { return Folder(Folder(ModuleFolder())) + "\\src\\setup"; }

std::wstring LoadText(HMODULE module, int id) {
  const wchar_t* text = nullptr;
  const int length = LoadStringW(module, UINT(id), reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? std::wstring(text, size_t(length)) : L"<STR-ERR>";
}

// A "|"-separated list of items, as the program splits it.
std::vector<std::wstring> Items(const std::wstring& text) {
  std::vector<std::wstring> items;
  for (size_t from = 0;;) {
    const size_t bar = text.find(L'|', from);
    items.push_back(text.substr(from, bar - from));
    if (bar == std::wstring::npos) return items;
    from = bar + 1;
  }
}

std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to) {
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::wstring WindowText(HWND window) {
  std::wstring text(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(size_t(GetWindowTextW(window, &text[0], int(text.size()))));
  return text;
}

std::string ClassOf(HWND window) {
  wchar_t name[64] = {0};
  GetClassNameW(window, name, 64);
  return UiUtf8(name);
}

LONG_PTR StyleOf(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }

bool IsClass(HWND window, const char* name) { return _stricmp(ClassOf(window).c_str(), name) == 0; }

// A control's rectangle in its parent's client coordinates.
RECT RectIn(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::string RectText(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

std::string Describe(HWND control) {
  return "control " + std::to_string(GetDlgCtrlID(control)) + " \"" + UiUtf8(WindowText(control)) + "\" " +
         RectText(RectIn(control));
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

// Whether the template made the control what the program uses it as.
bool HasKind(HWND control, KIND kind) {
  const LONG_PTR style = StyleOf(control);
  const LONG_PTR staticType = style & SS_TYPEMASK;
  const LONG_PTR buttonType = style & BS_TYPEMASK;
  switch (kind) {
    case TEXT:
      return IsClass(control, "Static") && (staticType <= SS_RIGHT || staticType == SS_LEFTNOWORDWRAP);
    case ICON:
      return IsClass(control, "Static") && staticType == SS_ICON;
    case PLACEHOLDER:
      return IsClass(control, "Static");
    case PICTURE:  // the program adds SS_BITMAP to the style, so the type must be SS_LEFT (0)
      return IsClass(control, "Static") && staticType == SS_LEFT;
    case PUSH:
      return IsClass(control, "Button") && (buttonType == BS_PUSHBUTTON || buttonType == BS_DEFPUSHBUTTON);
    case CHECK:
      return IsClass(control, "Button") && (buttonType == BS_CHECKBOX || buttonType == BS_AUTOCHECKBOX);
    case RADIO:
      return IsClass(control, "Button") && (buttonType == BS_RADIOBUTTON || buttonType == BS_AUTORADIOBUTTON);
    case ENTRY:
      return IsClass(control, "Edit") && !(style & ES_MULTILINE) && !(style & ES_READONLY);
    case READONLY_ENTRY:
      return IsClass(control, "Edit") && !(style & ES_MULTILINE) && (style & ES_READONLY);
    case LICENSE_TEXT:
      return IsClass(control, "Edit") && (style & ES_MULTILINE) && (style & ES_READONLY) && (style & WS_VSCROLL);
    case MESSAGE:  // Enter must start a new line rather than press the frame's Next
      return IsClass(control, "Edit") && (style & ES_MULTILINE) && (style & ES_WANTRETURN) && (style & WS_VSCROLL) &&
             (style & WS_TABSTOP) && !(style & ES_READONLY);
    case HIDDEN_TEXT:
      return HasKind(control, TEXT) && !(style & WS_VISIBLE);
    case HIDDEN_CHECK:
      return HasKind(control, CHECK) && !(style & WS_VISIBLE);
    case LIST:  // a combo box the user could type into would hand the program text instead of an index
      return ((IsClass(control, "ComboBox") && (style & 3) == CBS_DROPDOWNLIST) || IsClass(control, "ListBox")) &&
             (style & WS_TABSTOP);
  }
  return false;
}

// Controls whose text the user reads: the text statics and the buttons but group boxes.
bool ShowsText(HWND control) {
  const LONG_PTR style = StyleOf(control);
  if (IsClass(control, "Static")) {
    const LONG_PTR type = style & SS_TYPEMASK;
    return type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
  }
  return IsClass(control, "Button") && (style & BS_TYPEMASK) != BS_GROUPBOX;
}

// Empty when every item of a drop-down list fits its closed box, and every
// item of a list box its width and all of them its height; else what does not fit.
std::string ListClipping(HWND control) {
  const bool combo = IsClass(control, "ComboBox");
  RECT room;
  if (combo) {
    COMBOBOXINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetComboBoxInfo(control, &info)) return Describe(control) + " gives no combo box information";
    room = {0, 0, info.rcItem.right - info.rcItem.left - ITEM_ROOM, info.rcItem.bottom - info.rcItem.top};
  } else {
    GetClientRect(control, &room);
  }
  const int count = int(SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
  std::string result;
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  for (int n = 0; n < count; ++n) {
    std::wstring item(size_t(SendMessageW(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, n, 0)) + 1, L'\0');
    item.resize(size_t(SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, n, LPARAM(&item[0]))));
    RECT needed = {0, 0, 0, 0};
    DrawTextW(dc, item.c_str(), int(item.size()), &needed, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    if (needed.right > room.right || (combo && needed.bottom > room.bottom))
      result += Describe(control) + " item \"" + UiUtf8(item) + "\" needs " + std::to_string(needed.right) + "x" +
                std::to_string(needed.bottom) + " pixels, has " + std::to_string(room.right) + "x" +
                std::to_string(room.bottom) + "; ";
  }
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  if (!combo) {
    const int itemHeight = int(SendMessageW(control, LB_GETITEMHEIGHT, 0, 0));
    if (count * itemHeight > room.bottom)
      result += Describe(control) + " shows " + std::to_string(room.bottom / itemHeight) + " of its " +
                std::to_string(count) + " items";
  }
  return result;
}

// Empty when the control's text fits its client area in the control's own
// font, else what does not fit.
std::string Clipping(HWND control) {
  if (IsClass(control, "ComboBox") || IsClass(control, "ListBox")) return ListClipping(control);
  const std::wstring text = WindowText(control);
  if (text.empty() || !ShowsText(control)) return "";
  const LONG_PTR style = StyleOf(control);
  RECT client;
  GetClientRect(control, &client);
  int room = client.right;
  UINT format = DT_CALCRECT | DT_EXPANDTABS;
  if (IsClass(control, "Static")) {
    const LONG_PTR type = style & SS_TYPEMASK;
    format |= (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) ? DT_SINGLELINE : DT_WORDBREAK;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  } else {
    format |= (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    const LONG_PTR type = style & BS_TYPEMASK;
    room -= (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) ? BUTTON_ROOM : GLYPH_ROOM;
  }
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT needed = {0, 0, room, 0};
  DrawTextW(dc, text.c_str(), int(text.size()), &needed, format);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  if (needed.right <= room && needed.bottom <= client.bottom) return "";
  return Describe(control) + " needs " + std::to_string(needed.right) + "x" + std::to_string(needed.bottom) +
         " pixels, has " + std::to_string(room) + "x" + std::to_string(client.bottom);
}

// The mnemonic character of a control's text, 0 when it has none.
wchar_t Mnemonic(HWND control) {
  if (!ShowsText(control) || (IsClass(control, "Static") && (StyleOf(control) & SS_NOPREFIX))) return 0;
  const std::wstring text = WindowText(control);
  for (size_t n = 0; n + 1 < text.size(); ++n) {
    if (text[n] != L'&') continue;
    wchar_t key = text[++n];
    if (key == L'&') continue;
    CharLowerBuffW(&key, 1);
    return key;
  }
  return 0;
}

bool Overlap(HWND a, HWND b) {
  RECT ra = RectIn(a), rb = RectIn(b), common;
  return IntersectRect(&common, &ra, &rb) != 0;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The frame's colour handler: the banner controls on white, as the engine does it.
INT_PTR CALLBACK FrameProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  static HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  if (message != WM_CTLCOLORSTATIC) return FALSE;
  const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
  if (id != CTL_HEADING && id != CTL_SUBHEADING && id != CTL_BANNER_ICON) return FALSE;
  SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
  return reinterpret_cast<INT_PTR>(white);
}

INT_PTR CALLBACK PageProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The engine's separator: a shadow line over a highlight line.
LRESULT CALLBACK SeparatorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  RECT shadow = {0, 0, client.right, 1}, highlight = {0, 1, client.right, 2};
  FillRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
  FillRect(dc, &highlight, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  EndPaint(window, &paint);
  return 0;
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The DPI the run is meant for (--dpi=), 0 when it was not given.
int RequestedDpi() {
  const char option[] = "--dpi=";
  for (int n = 1; n < __argc; ++n)
    if (std::strncmp(__argv[n], option, std::strlen(option)) == 0) return std::atoi(__argv[n] + std::strlen(option));
  return 0;
}

int BannerIconSize() { return MulDiv(BANNER_ICON_PIXELS, ScreenDpi(), USER_DEFAULT_SCREEN_DPI); }

// The width of the image the system takes from an icon group for a size:
// an image of exactly that size, or a smaller or larger one it would stretch.
int ChosenImageWidth(HMODULE module, int id, int size) {
  HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  if (!group) return 0;
  auto* directory = static_cast<BYTE*>(LockResource(LoadResource(module, group)));
  const int imageId = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
  HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(imageId), MAKEINTRESOURCEW(3));  // RT_ICON
  if (!image || SizeofResource(module, image) < 24) return 0;
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, image)));
  if (std::memcmp(bytes, "\x89PNG", 4) == 0)  // IHDR's width, big-endian
    return bytes[16] << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19];
  return *reinterpret_cast<const LONG*>(bytes + 4);  // BITMAPINFOHEADER's width
}

HFONT ArialFont(int points, bool bold) {
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial");
}

// What the copy and removal routines do with their placeholder.
void ReplaceWithProgressBar(HWND page, int id) {
  HWND placeholder = GetDlgItem(page, id);
  const RECT bar = RectIn(placeholder);
  DestroyWindow(placeholder);
  HWND progress = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, bar.left, bar.top,
                                  bar.right - bar.left, bar.bottom - bar.top, page,
                                  reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
  SendMessageW(progress, PBM_SETPOS, 40, 0);
}

class WizardDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSW separator = {};
    separator.lpfnWndProc = SeparatorProc;
    separator.hInstance = GetModuleHandleW(nullptr);
    separator.lpszClassName = L"DialogsTestHline3D";
    RegisterClassW(&separator);
  }

  void SetUp() override {
    InitCommonControls();
    // A run meant for another DPI than the screen's would check nothing new.
    if (const int dpi = RequestedDpi()) {
      ASSERT_EQ(dpi, ScreenDpi()) << "the screen's DPI is not the one asked for";
    }
    setupExe_ = LoadLibraryExW(UiWide(BuildSetupFolder() + "\\setup.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, setupExe_) << "setup.exe not built in " << BuildSetupFolder();
    headingFont_ = ArialFont(9, true);
  }

  void TearDown() override {
    for (HFONT font : fonts_) DeleteObject(font);
    DeleteObject(headingFont_);
    if (setupExe_) FreeLibrary(setupExe_);
  }

  HFONT Font(int points, bool bold) {
    fonts_.push_back(ArialFont(points, bold));
    return fonts_.back();
  }

  // The frame as the engine builds it: subheading one pixel down, 901 hidden,
  // separators under the banner and above the buttons, heading in Arial 9 bold.
  HWND CreateFrame(HMODULE library) {
    HWND frame = CreateDialogParamW(library, MAKEINTRESOURCEW(DLG_WIZARD_FRAME), nullptr, FrameProc, 0);
    if (!frame) return nullptr;
    HWND subheading = GetDlgItem(frame, CTL_SUBHEADING);
    const RECT sub = RectIn(subheading);
    MoveWindow(subheading, sub.left, sub.top + 1, sub.right - sub.left, sub.bottom - sub.top, TRUE);
    ShowWindow(GetDlgItem(frame, CTL_FRAME_HIDDEN), SW_HIDE);
    const RECT banner = RectIn(GetDlgItem(frame, CTL_BANNER_AREA));
    const RECT pages = RectIn(GetDlgItem(frame, CTL_PAGE_AREA));
    const RECT back = RectIn(GetDlgItem(frame, CTL_BACK));
    const int lines[2] = {banner.bottom - 1, pages.bottom + (back.top - pages.bottom) / 4};
    for (int n = 0; n < 2; ++n)
      CreateWindowExW(0, L"DialogsTestHline3D", L"", WS_CHILD | WS_VISIBLE, 0, lines[n], banner.right, 2, frame,
                      reinterpret_cast<HMENU>(INT_PTR(100 + n)), GetModuleHandleW(nullptr), nullptr);
    SendDlgItemMessageW(frame, CTL_HEADING, WM_SETFONT, WPARAM(headingFont_), TRUE);
    cancelText_ = WindowText(GetDlgItem(frame, IDCANCEL));
    ShowBannerIcon(frame, 1);
    return frame;
  }

  // The executable's icon in the banner, loaded as the wizard loads it.
  void ShowBannerIcon(HWND frame, int id) {
    const int size = BannerIconSize();
    HICON icon = static_cast<HICON>(LoadImageW(setupExe_, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_SHARED));
    if (icon) SendDlgItemMessageW(frame, CTL_BANNER_ICON, STM_SETICON, WPARAM(icon), 0);
  }

  // A page placed onto the page area as the engine places it.
  static HWND CreatePage(HMODULE library, HWND frame, int id) {
    HWND page = CreateDialogParamW(library, MAKEINTRESOURCEW(id), frame, PageProc, 0);
    if (!page) return nullptr;
    const RECT area = RectIn(GetDlgItem(frame, CTL_PAGE_AREA));
    SetWindowLongPtrW(page, GWL_STYLE, StyleOf(page) & ~LONG_PTR(WS_BORDER));
    SetWindowPos(page, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED);
    SetWindowLongPtrW(page, GWL_EXSTYLE, GetWindowLongPtrW(page, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    ShowWindow(page, SW_SHOW);
    return page;
  }

  // What the page routines and the engine set before the page is shown.
  void PreparePage(const PAGE& page, const char* language, HMODULE library, HWND frame, HWND window, bool first,
                   bool last) {
    SetWindowTextW(frame, ReplaceAll(LoadText(library, page.Caption), L"Arvex", APP_NAME).c_str());
    std::wstring heading = LoadText(library, page.Title);
    std::wstring subheading = LoadText(library, page.Subtitle);
    if (page.Template == DLG_WELCOME) heading += PRODUCT_TITLE;
    heading = ReplaceAll(heading, L"$PROG", APP_NAME);
    subheading = ReplaceAll(subheading, L"$PROG", page.Template == DLG_ADVERT ? ADVERTISED_PRODUCT : APP_NAME);
    SetDlgItemTextW(frame, CTL_HEADING, heading.c_str());
    SetDlgItemTextW(frame, CTL_SUBHEADING, subheading.c_str());
    ShowWindow(GetDlgItem(frame, CTL_BACK), first || last ? SW_HIDE : SW_SHOW);
    ShowWindow(GetDlgItem(frame, CTL_NEXT), last ? SW_HIDE : SW_SHOW);
    SetDlgItemTextW(frame, IDCANCEL, last ? LoadText(library, IDS_FINISH_BUTTON).c_str() : cancelText_.c_str());
    ShowBannerIcon(frame, page.Caption == IDS_UNINSTALL_CAPTION ? 2 : 1);  // the uninstaller shows its own
    switch (page.Template) {
      case DLG_WELCOME:
        CheckRadioButton(window, CTL_MODE_FRESH, CTL_MODE_UPDATE, CTL_MODE_FRESH);
        EnableWindow(GetDlgItem(window, CTL_MODE_REPEAT), FALSE);
        EnableWindow(GetDlgItem(window, CTL_MODE_UPDATE), FALSE);
        break;
      case DLG_LICENSE:
        SetDlgItemTextW(window, CTL_LICENSE_TEXT,
                        L"LICENSE AGREEMENT\r\n\r\nQRX Terminal 5.1\r\n\r\n1. Grant of licence. You may install and "
                        L"use the software on any number of computers of your organisation.\r\n\r\n2. Restrictions. "
                        L"You may not rent, lease or lend the software.\r\n\r\n3. No warranty.");
        break;
      case DLG_DESTINATION:
        SetDlgItemTextW(window, CTL_DEST_FOLDER, L"C:\\Program Files\\QRX Terminal");
        break;
      case DLG_COPY:
        ReplaceWithProgressBar(window, CTL_COPY_PROGRESS);
        SetDlgItemTextW(window, CTL_COPY_STATUS, LoadText(library, IDS_COPY_STATUS_RUNNING).c_str());
        for (int id : {CTL_BACK, CTL_NEXT, IDCANCEL}) EnableWindow(GetDlgItem(frame, id), FALSE);
        break;
      case DLG_SHORTCUTS:
        CheckRadioButton(window, CTL_MENU_USER, CTL_MENU_NONE, CTL_MENU_USER);
        CheckDlgButton(window, CTL_DESKTOP_ICON, BST_CHECKED);
        break;
      case DLG_QRX_DEFCONFIG: {
        CheckRadioButton(window, CTL_DEFCONFIG_1, CTL_DEFCONFIG_5, CTL_DEFCONFIG_1);
        HWND list = GetDlgItem(window, CTL_DEFCONFIG_SUBSYSTEMS);
        const bool combo = IsClass(list, "ComboBox");
        for (const std::wstring& item : Items(LoadText(library, IDS_SUBSYSTEM_ITEMS)))
          SendMessageW(list, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, LPARAM(item.c_str()));
        SendMessageW(list, combo ? CB_SETCURSEL : LB_SETCURSEL, 2, 0);  // the program's default
        break;
      }
      case DLG_QRX_DATAFOLDER:
        CheckRadioButton(window, CTL_DATAFOLDER_1, CTL_DATAFOLDER_5, CTL_DATAFOLDER_1);
        SetDlgItemTextW(window, CTL_DATAFOLDER_3,
                        (WindowText(GetDlgItem(window, CTL_DATAFOLDER_3)) + InstallFolderSuffix(language)).c_str());
        SetDlgItemTextW(window, CTL_DATAFOLDER_CUSTOM, L"C:\\Users\\Anna");
        // As the program leaves them for one user's installation since Vista: no
        // installation folder, no shared folder, and the entry waits for its radio button.
        for (int id : {CTL_DATAFOLDER_3, CTL_DATAFOLDER_4, CTL_DATAFOLDER_CUSTOM, CTL_DATAFOLDER_BROWSE})
          EnableWindow(GetDlgItem(window, id), FALSE);
        break;
      case DLG_ADVERT: {
        const int fonts[3][3] = {{CTL_TEASER1, 12, 1}, {CTL_TEASER2, 9, 1}, {CTL_ADVERT_TEXT, 8, 0}};
        for (const auto& f : fonts)
          SendDlgItemMessageW(window, f[0], WM_SETFONT, WPARAM(Font(f[1], f[2] != 0)), TRUE);
        const std::pair<int, const wchar_t*> teasers[] = {{CTL_TEASER1, APP_NAME}, {CTL_TEASER2, ADVERTISED_PRODUCT}};
        for (const auto& teaser : teasers)
          SetDlgItemTextW(window, teaser.first,
                          ReplaceAll(WindowText(GetDlgItem(window, teaser.first)), L"$PROG", teaser.second).c_str());
        SetDlgItemTextW(window, CTL_ADVERT_TEXT,
                        L"QRX Mail Gateway delivers the mail of all your hosts through one secure connection. It "
                        L"queues messages while the network is down and reports every delivery.");
        SetDlgItemTextW(window, CTL_ADVERT_LINK, L"https://www.arvex.example/qrx-mail-gateway");
        break;
      }
      case DLG_HOOK_PAGE:
        SetDlgItemTextW(window, CTL_HOOK_TEXT,
                        L"QRX Terminal keeps your host profiles, scripts and keyboard maps in a data folder of their "
                        L"own, so that an update never touches them.\n\nThe folder lies in your documents unless "
                        L"your administrator has chosen another one for all users.");
        SetDlgItemTextW(window, CTL_HOOK_CHECK, L"&Open the data folder when Setup has finished");
        ShowWindow(GetDlgItem(window, CTL_HOOK_CHECK), SW_SHOW);
        break;
      case DLG_UNINST_FEEDBACK:
        EnableWindow(GetDlgItem(window, CTL_FEEDBACK_SEND), FALSE);  // while the message is empty
        break;
      case DLG_UNINST_OPTIONS:
        CheckRadioButton(window, CTL_UNINST_KEEP, CTL_UNINST_REMOVE_ALL, CTL_UNINST_KEEP);
        break;
      case DLG_UNINST_REMOVE:
        ReplaceWithProgressBar(window, CTL_REMOVE_PROGRESS);
        // Still hidden, but filled now so that their size is checked with the rest.
        SetDlgItemTextW(window, CTL_REMOVE_DONE_ALL, LoadText(library, IDS_UNINST_DONE_ALL).c_str());
        SetDlgItemTextW(window, CTL_REMOVE_RESTART, LoadText(library, IDS_UNINST_RESTART_NOTICE).c_str());
        for (int id : {CTL_BACK, CTL_NEXT, IDCANCEL}) EnableWindow(GetDlgItem(frame, id), FALSE);
        break;
      case DLG_FINISH: {
        HWND picture = GetDlgItem(window, CTL_FINISH_PICTURE);
        SetWindowLongPtrW(picture, GWL_STYLE, StyleOf(picture) | SS_BITMAP);
        HBITMAP bitmap = MappedBitmap(setupExe_, FINISH_PICTURES[0].Id, GetSysColor(COLOR_BTNFACE));
        EXPECT_NE(nullptr, bitmap) << "picture 2070 missing in setup.exe";
        SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bitmap));
        // Hidden unless files in use wait for the restart; filled, so that its size is checked.
        SetDlgItemTextW(window, CTL_FINISH_RESTART,
                        ReplaceAll(LoadText(library, IDS_RESTART_NOTICE), L"$PROGRAM", APP_NAME).c_str());
        break;
      }
    }
  }

  HMODULE setupExe_ = nullptr;
  HFONT headingFont_ = nullptr;
  std::wstring cancelText_;
  std::vector<HFONT> fonts_;
};

// Each control the program names is in every template of every language, of
// the kind it uses it as, and lies inside its page; the page has the size of
// the page area.
TEST_F(WizardDialogsTest, TemplatesHoldTheControlsTheProgramUses) {
  for (const char* language : LANGUAGES) {
    SCOPED_TRACE(language);
    const std::string file = BuildSetupFolder() + "\\setup" + language + ".dll";
    HMODULE library = LoadLibraryExW(UiWide(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, library) << file;
    HWND frame = CreateFrame(library);
    ASSERT_NE(nullptr, frame) << "frame template " << DLG_WIZARD_FRAME;
    RECT frameClient;
    GetClientRect(frame, &frameClient);
    for (const CONTROL& control : FRAME_CONTROLS) {
      HWND window = GetDlgItem(frame, control.Id);
      ASSERT_NE(nullptr, window) << "frame control " << control.Id;
      EXPECT_TRUE(HasKind(window, control.Kind)) << "frame " << Describe(window) << " is a " << ClassOf(window);
      EXPECT_TRUE(Inside(RectIn(window), frameClient)) << "frame " << Describe(window);
    }
    const RECT area = RectIn(GetDlgItem(frame, CTL_PAGE_AREA));
    for (const PAGE& page : PAGES) {
      SCOPED_TRACE(page.Name);
      RECT templateSize = {0, 0, 0, 0};
      HWND window = CreateDialogParamW(library, MAKEINTRESOURCEW(page.Template), frame, PageProc, 0);
      ASSERT_NE(nullptr, window) << "page template " << page.Template;
      GetWindowRect(window, &templateSize);
      EXPECT_EQ(area.right - area.left, templateSize.right - templateSize.left);
      EXPECT_EQ(area.bottom - area.top, templateSize.bottom - templateSize.top);
      EXPECT_EQ(0, StyleOf(window) & (WS_CAPTION | WS_BORDER | WS_POPUP));
      EXPECT_NE(0, StyleOf(window) & WS_CHILD);
      RECT client;
      GetClientRect(window, &client);
      for (const CONTROL& control : page.Controls) {
        HWND item = GetDlgItem(window, control.Id);
        ASSERT_NE(nullptr, item) << "control " << control.Id;
        EXPECT_TRUE(HasKind(item, control.Kind)) << Describe(item) << " is a " << ClassOf(item);
      }
      for (HWND item : ChildrenOf(window)) EXPECT_TRUE(Inside(RectIn(item), client)) << Describe(item);
      DestroyWindow(window);
    }
    DestroyWindow(frame);
    FreeLibrary(library);
  }
}

// The banner shows its icon at the screen's size (32 pixels at 100%, 48 at
// 150%, 64 at 200%), and every icon that can be there has an image of that
// size: a smaller one stretched would be blurred. The banner control, sized
// by the icon, stays inside the banner next to the heading.
TEST_F(WizardDialogsTest, BannerIconsComeAtTheScreensSize) {
  const int size = BannerIconSize();
  for (int id : BANNER_ICONS) EXPECT_EQ(size, ChosenImageWidth(setupExe_, id, size)) << "icon " << id;
  for (const char* language : LANGUAGES) {
    SCOPED_TRACE(language);
    const std::string file = BuildSetupFolder() + "\\setup" + language + ".dll";
    HMODULE library = LoadLibraryExW(UiWide(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, library) << file;
    HWND frame = CreateFrame(library);
    ASSERT_NE(nullptr, frame);
    HWND banner = GetDlgItem(frame, CTL_BANNER_ICON);
    const RECT icon = RectIn(banner), area = RectIn(GetDlgItem(frame, CTL_BANNER_AREA));
    EXPECT_EQ(size, icon.right - icon.left) << Describe(banner);
    EXPECT_EQ(size, icon.bottom - icon.top) << Describe(banner);
    EXPECT_TRUE(Inside(icon, area)) << Describe(banner) << " outside the banner " << RectText(area);
    EXPECT_FALSE(Overlap(banner, GetDlgItem(frame, CTL_HEADING))) << Describe(banner);
    EXPECT_FALSE(Overlap(banner, GetDlgItem(frame, CTL_SUBHEADING))) << Describe(banner);
    DestroyWindow(frame);
    FreeLibrary(library);
  }
}

// Every page shown in the frame as the user sees it: no text clipped (with the
// texts the program puts in at run time), no control over another, no mnemonic
// twice; a screenshot of each.
TEST_F(WizardDialogsTest, PagesShowWithoutClippingOrOverlap) {
  const fs::path artifacts = Artifacts();
  UIDRIVER camera;
  for (const char* language : LANGUAGES) {
    SCOPED_TRACE(language);
    const std::string file = BuildSetupFolder() + "\\setup" + language + ".dll";
    HMODULE library = LoadLibraryExW(UiWide(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, library) << file;
    HWND frame = CreateFrame(library);
    ASSERT_NE(nullptr, frame);

    // The frame's own controls apart; the banner's lie on its white area 915.
    std::vector<HWND> frameControls;
    for (const CONTROL& control : FRAME_CONTROLS) frameControls.push_back(GetDlgItem(frame, control.Id));
    for (size_t a = 0; a < frameControls.size(); ++a)
      for (size_t b = a + 1; b < frameControls.size(); ++b) {
        const int ids[2] = {GetDlgCtrlID(frameControls[a]), GetDlgCtrlID(frameControls[b])};
        const bool onBanner = (ids[0] == CTL_BANNER_AREA || ids[1] == CTL_BANNER_AREA) &&
                              (ids[0] == CTL_HEADING || ids[1] == CTL_HEADING || ids[0] == CTL_SUBHEADING ||
                               ids[1] == CTL_SUBHEADING || ids[0] == CTL_BANNER_ICON || ids[1] == CTL_BANNER_ICON);
        if (!onBanner) {
          EXPECT_FALSE(Overlap(frameControls[a], frameControls[b]))
              << "frame " << Describe(frameControls[a]) << " and " << Describe(frameControls[b]);
        }
      }

    for (size_t index = 0; index < std::size(PAGES); ++index) {
      const PAGE& page = PAGES[index];
      SCOPED_TRACE(page.Name);
      HWND window = CreatePage(library, frame, page.Template);
      ASSERT_NE(nullptr, window) << "page template " << page.Template;
      PreparePage(page, language, library, frame, window, FirstOfWizard(index), LastOfWizard(index));
      ShowWindow(frame, SW_SHOW);

      std::vector<HWND> controls = ChildrenOf(window);
      RECT client;
      GetClientRect(window, &client);
      std::map<wchar_t, std::string> mnemonics;
      for (HWND control : frameControls)
        if (IsWindowVisible(control) && Mnemonic(control)) mnemonics[Mnemonic(control)] = Describe(control);
      for (size_t a = 0; a < controls.size(); ++a) {
        EXPECT_TRUE(Inside(RectIn(controls[a]), client)) << Describe(controls[a]);
        EXPECT_EQ("", Clipping(controls[a]));
        if (const wchar_t key = Mnemonic(controls[a])) {
          EXPECT_EQ(0u, mnemonics.count(key))
              << Describe(controls[a]) << " has the mnemonic of " << mnemonics[key];
          mnemonics[key] = Describe(controls[a]);
        }
        for (size_t b = a + 1; b < controls.size(); ++b)
          EXPECT_FALSE(Overlap(controls[a], controls[b])) << Describe(controls[a]) << " and " << Describe(controls[b]);
      }
      for (HWND control : frameControls)
        if (IsWindowVisible(control)) {
          EXPECT_EQ("", Clipping(control)) << "frame";
        }
      // The copy page's other status text, after the copy.
      if (page.Template == DLG_COPY) {
        SetDlgItemTextW(window, CTL_COPY_STATUS, LoadText(library, IDS_COPY_STATUS_DONE).c_str());
        EXPECT_EQ("", Clipping(GetDlgItem(window, CTL_COPY_STATUS)));
        SetDlgItemTextW(window, CTL_COPY_STATUS, LoadText(library, IDS_COPY_STATUS_RUNNING).c_str());
      }
      // The removal page as the worker leaves it when the user's data went too
      // and files in use wait for the restart; so it is photographed.
      if (page.Template == DLG_UNINST_REMOVE) {
        SetDlgItemTextW(frame, CTL_HEADING, LoadText(library, IDS_UNINST_DONE_TITLE).c_str());
        SetDlgItemTextW(frame, CTL_SUBHEADING, L"");
        ShowWindow(GetDlgItem(window, CTL_REMOVE_STATUS), SW_HIDE);
        ShowWindow(GetDlgItem(window, CTL_REMOVE_DONE_ALL), SW_SHOW);
        ShowWindow(GetDlgItem(window, CTL_REMOVE_RESTART), SW_SHOW);
        SendDlgItemMessageW(window, CTL_REMOVE_PROGRESS, PBM_SETPOS, 100, 0);
        EnableWindow(GetDlgItem(frame, IDCANCEL), TRUE);
        EXPECT_EQ("", Clipping(GetDlgItem(frame, CTL_HEADING))) << "frame";
      }

      RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      Pump();
      const fs::path shot = artifacts / (std::string("dialog-") + language + "-" + page.Name);
      const std::string bmp = UiUtf8(shot.wstring()) + ".bmp";
      EXPECT_TRUE(camera.SaveScreenshot(frame, bmp)) << camera.LastError();
      EXPECT_TRUE(ConvertBmpToPng(bmp, UiUtf8(shot.wstring()) + ".png"));
      DeleteFileW(UiWide(bmp).c_str());
      for (int id : {CTL_BACK, CTL_NEXT, IDCANCEL}) EnableWindow(GetDlgItem(frame, id), TRUE);
      DestroyWindow(window);
    }
    DestroyWindow(frame);
    FreeLibrary(library);
  }
}

// The feedback's mail window, a dialog of its own, with the texts the program
// puts in: the longest status lines and button labels it uses must fit.
TEST_F(WizardDialogsTest, MailWindowShowsWithoutClippingOrOverlap) {
  const std::vector<CONTROL> controls = {{CTL_MAIL_TO, READONLY_ENTRY}, {CTL_MAIL_FROM, ENTRY},  {CTL_MAIL_SUBJECT, ENTRY},
                                         {CTL_MAIL_BODY, MESSAGE},  {CTL_MAIL_STATUS, TEXT}, {CTL_MAIL_SEND, PUSH},
                                         {IDCANCEL, PUSH}};
  const wchar_t* const statuses[] = {L"Fehler: 550 5.1.1 <nobody@qrx-terminal.example>: no such user here",
                                     L"Die eMail wurde verschickt. Vielen Dank!", L"Sende eMail ..."};
  const wchar_t* const cancelLabels[] = {L"Abbruch", L"Fertig", L"Cancel", L"Done"};
  const fs::path artifacts = Artifacts();
  UIDRIVER camera;
  for (const char* language : LANGUAGES) {
    SCOPED_TRACE(language);
    const std::string file = BuildSetupFolder() + "\\setup" + language + ".dll";
    HMODULE library = LoadLibraryExW(UiWide(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, library) << file;
    HWND window = CreateDialogParamW(library, MAKEINTRESOURCEW(DLG_FEEDBACK_MAIL), nullptr, FrameProc, 0);
    ASSERT_NE(nullptr, window) << "template " << DLG_FEEDBACK_MAIL;
    EXPECT_NE(0, StyleOf(window) & WS_CAPTION);
    EXPECT_EQ(0, StyleOf(window) & WS_CHILD);
    for (const CONTROL& control : controls) {
      HWND item = GetDlgItem(window, control.Id);
      ASSERT_NE(nullptr, item) << "control " << control.Id;
      EXPECT_TRUE(HasKind(item, control.Kind)) << Describe(item) << " is a " << ClassOf(item);
    }

    SetWindowTextW(window, Items(LoadText(library, IDS_FEEDBACK_MAIL_TITLE))[0].c_str());
    SetDlgItemTextW(window, CTL_MAIL_TO, L"support@qrx-terminal.example");
    SetDlgItemTextW(window, CTL_MAIL_FROM, L"anonymous@qrx-terminal.example");
    SetDlgItemTextW(window, CTL_MAIL_SUBJECT, L"QRX Terminal V5.1 uninstall");
    SetDlgItemTextW(window, CTL_MAIL_BODY, L"The host profiles did not survive the update.\r\nPlease fix that.");
    ShowWindow(window, SW_SHOW);
    std::vector<HWND> children = ChildrenOf(window);
    RECT client;
    GetClientRect(window, &client);
    std::map<wchar_t, std::string> mnemonics;
    for (size_t a = 0; a < children.size(); ++a) {
      EXPECT_TRUE(Inside(RectIn(children[a]), client)) << Describe(children[a]);
      EXPECT_EQ("", Clipping(children[a]));
      if (const wchar_t key = Mnemonic(children[a])) {
        EXPECT_EQ(0u, mnemonics.count(key)) << Describe(children[a]) << " has the mnemonic of " << mnemonics[key];
        mnemonics[key] = Describe(children[a]);
      }
      for (size_t b = a + 1; b < children.size(); ++b)
        EXPECT_FALSE(Overlap(children[a], children[b])) << Describe(children[a]) << " and " << Describe(children[b]);
    }
    for (const wchar_t* status : statuses) {
      SetDlgItemTextW(window, CTL_MAIL_STATUS, status);
      EXPECT_EQ("", Clipping(GetDlgItem(window, CTL_MAIL_STATUS)));
    }
    for (const wchar_t* label : cancelLabels) {
      SetDlgItemTextW(window, IDCANCEL, label);
      EXPECT_EQ("", Clipping(GetDlgItem(window, IDCANCEL)));
    }
    // Photographed as it looks after a refused mail.
    SetDlgItemTextW(window, CTL_MAIL_STATUS, statuses[0]);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    const fs::path shot = artifacts / (std::string("dialog-") + language + "-mail");
    const std::string bmp = UiUtf8(shot.wstring()) + ".bmp";
    EXPECT_TRUE(camera.SaveScreenshot(window, bmp)) << camera.LastError();
    EXPECT_TRUE(ConvertBmpToPng(bmp, UiUtf8(shot.wstring()) + ".png"));
    DeleteFileW(UiWide(bmp).c_str());
    DestroyWindow(window);
    FreeLibrary(library);
  }
}

}  // namespace
