// PRINTER: the print dialog, the document font and margins, pages with their
// header, and the line layout of plain text.
#include "win/printer.h"

#include <commdlg.h>

#include <cstring>

#include "base/arvex.h"
#include "base/osys_win32.h"
#include "win/windraw.h"

namespace {

constexpr BYTE FIXED_MODERN = FIXED_PITCH | FF_MODERN;  // 49
// Millimetres are turned into device pixels as mm * 10 * dpi / 254; for example 20 mm at 600 dpi
// gives 120000 / 254 = 472 pixels.
constexpr int TENTHS_MM_PER_INCH = 254;
// The header offsets are in tenths of a millimetre and, unlike the text, are measured from the
// page edge, not from a margin.
constexpr int HEADER_TOP_TENTHS = 80;     // 8 mm
constexpr int HEADER_CENTRE_TENTHS = 30;  // 3 mm
constexpr int HEADER_RIGHT_TENTHS = 80;   // 8 mm

// Handles are cut to unsigned so the logs can print them with %08x.
unsigned Hex(const void* handle) { return unsigned(reinterpret_cast<uintptr_t>(handle)); }

// Holds Lock for one scope, so it is released on every return path of the public methods.
class LOCKED {
 public:
  explicit LOCKED(MUTEXSEM& lock) : lock_(lock) { lock_.Obtain(-1); }
  ~LOCKED() { lock_.Release(); }
  LOCKED(const LOCKED&) = delete;
  LOCKED& operator=(const LOCKED&) = delete;

 private:
  MUTEXSEM& lock_;
};

// A header token and the function that makes its text for a given page number.
struct PLACEHOLDER {
  const char* Name;
  STRING (*Value)(int page);
};

// DrawHeader replaces these on each page, so %PAGE% always shows the page being started.
const PLACEHOLDER HEADERPLACEHOLDERS[] = {
    {"%USERNAME%", [](int) { return OSYS::GetUserName(); }},
    {"%COMPUTERNAME%", [](int) { return OSYS::GetComputerName(); }},
    {"%DATE%", [](int) { return OSYS::GetDateString(); }},
    {"%TIME%", [](int) { return OSYS::GetTimeString(); }},
    {"%PAGE%", [](int page) { return STRING(page); }},
};

}  // namespace

PRINTER::PRINTER() : Lock(false, nullptr, false) {}

// EndDoc clears hDC and hFont, so the destructor frees only what a job left behind.
PRINTER::~PRINTER() {
  if (hDC) DeleteDC(hDC);
  if (hFont) DeleteObject(hFont);
  if (hDevMode) GlobalFree(hDevMode);
}

bool PRINTER::PrinterDialog(HWND owner, int* fromPage, int* toPage, int currentPage, int* copies,
                            bool defaultPrinter, bool setupOnly, bool* selectionChosen) {
  ARVEXASSERT(!hDC, "!this->hDC");
  ARVEXASSERT(!hFont, "!this->hFont");
  Logit("PRINTER::PrinterDialog\n");
  // Margins stay zero until SetMargins, and WriteText asserts a positive bottom margin, so
  // SetMargins must follow the dialog.
  Margins = RECT{};
  LineFeedOnly = false;
  PRINTDLGA dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.Flags = PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE;
  // The default printer is asked for without settings of an earlier dialog.
  HGLOBAL earlier = hDevMode;
  if (defaultPrinter) dialog.Flags |= PD_RETURNDEFAULT;
  else dialog.hDevMode = hDevMode;
  if (setupOnly) dialog.Flags |= PD_PRINTSETUP;
  if (fromPage && toPage) {
    dialog.nFromPage = dialog.nMinPage = static_cast<WORD>(*fromPage);
    dialog.nToPage = dialog.nMaxPage = static_cast<WORD>(*toPage);
  }
  // Missing or non-positive copies are asked for as one.
  dialog.nCopies = static_cast<WORD>(copies && *copies > 0 ? *copies : 1);
  const BOOL ok = PrintDlgA(&dialog);
  // The settings block the dialog returns is kept for the next dialog; with defaultPrinter the
  // earlier block was not handed over, so it is freed here when a different one came back.
  if (dialog.hDevMode) {
    if (defaultPrinter && earlier && earlier != dialog.hDevMode) GlobalFree(earlier);
    hDevMode = dialog.hDevMode;
  }
  if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
  // Only a confirmed dialog keeps its device context; a cancelled one that still made a context
  // has it deleted.
  if (ok && dialog.hDC) {
    hDC = dialog.hDC;
    FirstPage = true;
    // When the user chose the selection, both page bounds become currentPage.
    const bool selection = (dialog.Flags & PD_SELECTION) != 0;
    if (selection) ARVEXASSERT(currentPage != -1, "current != -1");
    if (fromPage) *fromPage = selection ? currentPage : dialog.nFromPage;
    if (toPage) *toPage = selection ? currentPage : dialog.nToPage;
    if (selectionChosen) *selectionChosen = selection;
    if (copies) *copies = dialog.nCopies;
  } else if (dialog.hDC) {
    DeleteDC(dialog.hDC);
  }
  Logit("PRINTER::PrinterDialog returns %d\n", int(hDC != nullptr));
  return hDC != nullptr;
}

// The context is then released by EndDoc through DeviceRelease, or deleted by the destructor if
// still held.
void PRINTER::SetDeviceContext(HDC dc) {
  ARVEXASSERT(!hDC, "!this->hDC");
  Logit("PRINTER::SetDeviceContext hdc= %08x\n", Hex(dc));
  hDC = dc;
  FirstPage = true;
  Margins = RECT{};
  LineFeedOnly = false;
}

bool PRINTER::SetFont(const char* face, int points, bool bold, bool italic, bool fixedPitch, int codePage) {
  LOCKED locked(Lock);
  ARVEXASSERT(hDC != nullptr, "this->hDC");
  LOGFONTA font{};
  // Points become device pixels at 72 points per inch; 10 points at 600 dpi gives a height of 83.
  font.lfHeight = points * GetDeviceCaps(hDC, LOGPIXELSY) / 72;
  font.lfCharSet = static_cast<BYTE>(CharsetOfCodePage(codePage));
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfItalic = italic ? TRUE : FALSE;
  font.lfPitchAndFamily = fixedPitch ? FIXED_MODERN : 0;
  // At most LF_FACESIZE - 1 characters are copied, so the zeroed last byte keeps the face name
  // terminated.
  if (face) strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  HFONT created = CreateFontIndirectA(&font);
  ARVEXASSERT(created != nullptr, "this->hFont");
  if (!created) return false;
  // The new font is selected before the old one is deleted, so the device context never holds a
  // deleted font.
  if (hDC) SelectObject(hDC, created);
  if (hFont) DeleteObject(hFont);
  hFont = created;
  return true;
}

bool PRINTER::SetMargins(int left, int top, int right, int bottom) {
  Logit("PRINTER::SetMargins hdc= %08x, hdirect= %08x\n", Hex(hDC), Hex(hDirect));
  LOCKED locked(Lock);
  ARVEXASSERT(hDC != nullptr, "this->hDC");
  if (!hDC) return false;
  const int dx = GetDeviceCaps(hDC, LOGPIXELSX);
  const int dy = GetDeviceCaps(hDC, LOGPIXELSY);
  const int width = GetDeviceCaps(hDC, HORZRES);
  const int height = GetDeviceCaps(hDC, VERTRES);
  Margins.left = left * dx * 10 / TENTHS_MM_PER_INCH;
  Margins.top = top * dy * 10 / TENTHS_MM_PER_INCH;
  // Right and bottom margins are measured inward from the printable width and height.
  Margins.right = width - right * dx * 10 / TENTHS_MM_PER_INCH;
  Margins.bottom = height - bottom * dy * 10 / TENTHS_MM_PER_INCH;
  Logit("PRINTER::SetMargins done\n");
  return true;
}

int PRINTER::StartDoc(const char* name, bool lineFeedOnly) {
  Logit("PRINTER::StartDoc %s hdc= %08x, hdirect= %08x\n", name ? name : "", Hex(hDC), Hex(hDirect));
  LOCKED locked(Lock);
  FirstPage = true;
  Page = 0;
  LineFeedOnly = lineFeedOnly;
  // Headers are cleared for each job, so SetHeader has to be called after StartDoc.
  for (STRING& text : Header) text = "";
  ARVEXASSERT(hDC != nullptr, "this->hDC");
  const int job = hDC ? DeviceStartDoc(name ? name : "") : 0;
  Logit("PRINTER::StartDoc done\n");
  return job;
}

void PRINTER::SetHeader(const char* left, const char* centre, const char* right) {
  LOCKED locked(Lock);
  Header[0] = left ? left : "";
  Header[1] = centre ? centre : "";
  Header[2] = right ? right : "";
}

// Ends the running page unless none was started yet, then starts another; only a page that started
// gets a number, its header, the font and a cursor at the top left margin.
bool PRINTER::NewPage() {
  Logit("PRINTER::NewPage hdc= %08x, hdirect= %08x\n", Hex(hDC), Hex(hDirect));
  LOCKED locked(Lock);
  ARVEXASSERT(hDC != nullptr, "this->hDC");
  bool started = false;
  if (hDC) {
    if (!FirstPage) DeviceEndPage();
    started = DeviceStartPage();
  }
  if (started) {
    ++Page;
    SetMapMode(hDC, MM_TEXT);
    SetTextColor(hDC, RGB(0, 0, 0));
    SetBkMode(hDC, TRANSPARENT);
    DrawHeader();
    // The header is drawn with explicit alignment first; from here on text is drawn at the current
    // position, which Out moves before each call.
    SetTextAlign(hDC, TA_UPDATECP);
    HGDIOBJ previous = hFont ? SelectObject(hDC, hFont) : nullptr;
    if (previous && previous != hFont) DeleteObject(previous);
    // The width and height of "X" become the fixed cell for all layout, so text is placed on a
    // grid even in a proportional font.
    GetTextExtentPoint32A(hDC, "X", 1, &Cell);
    Pos.x = Margins.left;
    Pos.y = Margins.top;
    Logit("PRINTER::NewPage for page #%d done\n", Page);
  }
  FirstPage = false;
  Logit("PRINTER::NewPage done, ok= %d\n", int(started));
  return started;
}

void PRINTER::DrawHeader() {
  if (Header[0].IsEmpty() && Header[1].IsEmpty() && Header[2].IsEmpty()) return;
  if (hFont) SelectObject(hDC, hFont);
  TEXTMETRICA metrics{};
  GetTextMetricsA(hDC, &metrics);
  LOGFONTA font{};
  // The header font is four fifths of the document font's height; a tmHeight of 83 gives 66.
  font.lfHeight = metrics.tmHeight * 8 / 10;
  font.lfPitchAndFamily = FF_SWISS;
  font.lfCharSet = ANSI_CHARSET;
  strcpy(font.lfFaceName, "Arial");
  HFONT hfont = CreateFontIndirectA(&font);
  ARVEXASSERT(hfont != nullptr, "hfont");
  HGDIOBJ previous = SelectObject(hDC, hfont);
  const int dx = GetDeviceCaps(hDC, LOGPIXELSX);
  const int dy = GetDeviceCaps(hDC, LOGPIXELSY);
  const int y = dy * HEADER_TOP_TENTHS / TENTHS_MM_PER_INCH;
  // The left text starts at the left margin, the centre text is centred 3 mm left of the middle,
  // and the right text ends 8 mm inside the right margin.
  const struct {
    UINT Align;
    int X;
  } places[3] = {
      {TA_LEFT | TA_TOP, static_cast<int>(Margins.left)},
      {TA_CENTER | TA_TOP, static_cast<int>((Margins.left + Margins.right) / 2 - dx * HEADER_CENTRE_TENTHS / TENTHS_MM_PER_INCH)},
      {TA_RIGHT | TA_TOP, static_cast<int>(Margins.right - dx * HEADER_RIGHT_TENTHS / TENTHS_MM_PER_INCH)},
  };
  for (int n = 0; n < 3; ++n) {
    if (Header[n].IsEmpty()) continue;
    STRING text(Header[n]);
    for (const PLACEHOLDER& placeholder : HEADERPLACEHOLDERS)
      if (text.Find(placeholder.Name)) text.Replace(placeholder.Name, placeholder.Value(Page).Text(), true);
    SetTextAlign(hDC, places[n].Align);
    TextOutA(hDC, places[n].X, y, text.Text(), text.Length());
  }
  // The font in use before the header is selected back before the header font is deleted.
  SelectObject(hDC, previous);
  DeleteObject(hfont);
}

bool PRINTER::WriteText(const char* text, int length) {
  if (!text) text = "";
  if (length < 0) length = static_cast<int>(strlen(text));
  Logit("PRINTER::WriteText %d bytes hdc= %08x, hdirect= %08x\n", length, Hex(hDC), Hex(hDirect));
  LOCKED locked(Lock);
  ARVEXASSERT(hDC != nullptr, "this->hDC");
  ARVEXASSERT(Margins.bottom > 0, "this->Margins.bottom>0");
  if (!hDC) return false;
  int runStart = -1;
  // Printable bytes gather into runs and control bytes act one by one; the loop goes one past the
  // end to flush the last run, so "ab\tc" writes "ab", moves to a tab stop, then writes "c".
  for (int n = 0; n <= length; ++n) {
    const unsigned char byte = n < length ? static_cast<unsigned char>(text[n]) : 0;
    // Bytes from 0x20 up, those above 0x7F included, are text; a zero inside the length falls to
    // ControlByte and is ignored.
    if (n < length && byte >= 0x20) {
      if (runStart < 0) runStart = n;
      continue;
    }
    if (runStart >= 0) {
      WriteRun(text + runStart, n - runStart);
      runStart = -1;
      BreakPageIfFull();
    }
    if (n == length) break;
    ControlByte(byte);
    BreakPageIfFull();
  }
  Logit("PRINTER::WriteText %d bytes done, ok= %d\n", length, 1);
  return true;
}

void PRINTER::ControlByte(unsigned char byte) {
  const int cell = CellWidth();
  switch (byte) {
    case 8:  // back one cell, never left of the margin
      if (Pos.x - cell >= Margins.left) Pos.x -= cell;
      break;
    case 9: {
      // Tab stops lie every TabWidth cells from the left margin; with a cell of 50 the stop is
      // 400, and an x of margin + 450 moves to margin + 800, while an x already on a stop moves to
      // the next one.
      const int stop = TabWidth * cell;
      Pos.x = Margins.left + ((Pos.x - Margins.left) / stop + 1) * stop;
      break;
    }
    case 10:
      Pos.y += CellHeight();
      // With lineFeedOnly a line feed only moves down, and a carriage return is needed to go back
      // to the margin.
      if (!LineFeedOnly) Pos.x = Margins.left;
      break;
    case 12:
      // A form feed starts a new page at once.
      NewPage();
      break;
    case 13:
      Pos.x = Margins.left;
      break;
    default:
      break;
  }
}

// Writes a run, breaking lines at the right margin; a word longer than a line is split.
void PRINTER::WriteRun(const char* text, int count) {
  const int cell = CellWidth();
  while (count > 0) {
    // A run that fits ends here; otherwise as many whole cells as fit are written before a line
    // break, so with right 1000, x 900 and cell 50 a five-byte run puts two bytes on this line and
    // three on the next.
    if (Pos.x + count * cell <= Margins.right) {
      Out(text, count);
      return;
    }
    int fit = (Margins.right - Pos.x) / cell;
    if (fit < 0) fit = 0;
    if (fit == 0 && Pos.x <= Margins.left) fit = 1;  // narrower than a cell: still make progress
    if (fit > 0) Out(text, fit);
    text += fit;
    count -= fit;
    LineBreak();
  }
}

void PRINTER::Out(const char* text, int count) {
  // TextOutA draws at the current position under TA_UPDATECP, so the position is moved first; x
  // then advances by whole cells, not by the measured text.
  MoveToEx(hDC, Pos.x, Pos.y, nullptr);
  TextOutA(hDC, Pos.x, Pos.y, text, count);
  Pos.x += count * CellWidth();
}

void PRINTER::LineBreak() {
  Pos.x = Margins.left;
  Pos.y += CellHeight();
  // A line break can start a new page.
  BreakPageIfFull();
}

// A line that would not fit above the bottom margin goes to the next page.
void PRINTER::BreakPageIfFull() {
  if (Pos.y + CellHeight() > Margins.bottom) NewPage();
}

// Ends an open page and the job, then gives up the device context; clearing hDC and hFont lets the
// next PrinterDialog pass its assertions.
void PRINTER::EndDoc() {
  Logit("PRINTER::EndDoc hdc= %08x, hdirect= %08x\n", Hex(hDC), Hex(hDirect));
  LOCKED locked(Lock);
  if (hDC) {
    if (!FirstPage) DeviceEndPage();
    DeviceEndDoc();
    DeviceRelease();
    hDC = nullptr;
  }
  // The next job starts from the print dialog, which wants no font left over.
  if (hFont) DeleteObject(hFont);
  hFont = nullptr;
  FirstPage = true;
  Logit("PRINTER::EndDoc done\n");
}

int PRINTER::DeviceStartDoc(const char* name) {
  DOCINFOA document{};
  document.cbSize = sizeof(document);
  document.lpszDocName = name;
  // StartDocA answers the job identifier, or a value of 0 or less on failure.
  return ::StartDocA(hDC, &document);
}

// The spooler calls report success with a positive value.
bool PRINTER::DeviceStartPage() { return ::StartPage(hDC) > 0; }
bool PRINTER::DeviceEndPage() { return ::EndPage(hDC) > 0; }
bool PRINTER::DeviceEndDoc() { return ::EndDoc(hDC) > 0; }
void PRINTER::DeviceRelease() { DeleteDC(hDC); }
