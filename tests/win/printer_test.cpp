// The printer's text layout, recorded in an enhanced metafile instead of a
// printer: line breaks, wraps at the right margin, tabs, backspace, page breaks
// at the bottom margin and on form feed, the header; and the print dialog
// cancelled.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkittest.h"
#include "win/printer.h"
#include "win/windraw.h"

namespace {

using toolkit::ANSWERER;
using toolkit::ToolkitTest;

const char PAGEMARK[] = "PAGE";

// Prints into a metafile; each page start leaves a comment record.
class METAFILEPRINTER : public PRINTER {
 public:
  HENHMETAFILE Metafile = nullptr;
  ~METAFILEPRINTER() override {
    if (Metafile) DeleteEnhMetaFile(Metafile);
  }

 protected:
  int DeviceStartDoc(const char*) override { return 1; }
  bool DeviceStartPage() override {
    return GdiComment(DeviceContext(), sizeof(PAGEMARK) - 1, reinterpret_cast<const BYTE*>(PAGEMARK)) != 0;
  }
  bool DeviceEndPage() override { return true; }
  bool DeviceEndDoc() override { return true; }
  void DeviceRelease() override { Metafile = CloseEnhMetaFile(DeviceContext()); }
};

struct OUTPUT {
  int Page;
  int X, Y;
  std::string Text;
  bool operator==(const OUTPUT& o) const { return Page == o.Page && X == o.X && Y == o.Y && Text == o.Text; }
};

std::ostream& operator<<(std::ostream& out, const OUTPUT& o) {
  return out << "{page " << o.Page << " at " << o.X << "," << o.Y << " \"" << o.Text << "\"}";
}

// The text records of a metafile, with their page and position.
std::vector<OUTPUT> TextsOf(HENHMETAFILE metafile) {
  std::vector<OUTPUT> texts;
  const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
  std::vector<BYTE> bytes(size);
  GetEnhMetaFileBits(metafile, size, bytes.data());
  int page = 0;
  bool moved = false;
  POINTL at{};
  for (UINT offset = 0; offset + 8 <= size;) {
    const ENHMETARECORD* record = reinterpret_cast<const ENHMETARECORD*>(&bytes[offset]);
    if (record->nSize < 8) break;
    if (record->iType == EMR_GDICOMMENT) {
      const EMRGDICOMMENT* comment = reinterpret_cast<const EMRGDICOMMENT*>(record);
      if (comment->cbData == 4 && memcmp(comment->Data, PAGEMARK, 4) == 0) ++page;
    } else if (record->iType == EMR_MOVETOEX) {
      at = reinterpret_cast<const EMRMOVETOEX*>(record)->ptl;
      moved = true;
    } else if (record->iType == EMR_EXTTEXTOUTW || record->iType == EMR_EXTTEXTOUTA) {
      const EMREXTTEXTOUTW* text = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
      const BYTE* chars = reinterpret_cast<const BYTE*>(record) + text->emrtext.offString;
      std::string s;
      for (DWORD n = 0; n < text->emrtext.nChars; ++n)
        s += record->iType == EMR_EXTTEXTOUTW ? char(reinterpret_cast<const WCHAR*>(chars)[n]) : char(chars[n]);
      const POINTL where = moved ? at : text->emrtext.ptlReference;
      texts.push_back({page, int(where.x), int(where.y), s});
      moved = false;
    }
    offset += record->nSize;
  }
  return texts;
}

// A page laid out on the screen's metafile: its margins and character cell.
struct LAYOUT {
  RECT Margins;
  SIZE Cell;
  int Columns() const { return (Margins.right - Margins.left) / Cell.cx; }
  int Rows() const { return (Margins.bottom - Margins.top) / Cell.cy; }
  OUTPUT At(int page, int column, int row, const std::string& text) const {
    return {page, int(Margins.left + column * Cell.cx), int(Margins.top + row * Cell.cy), text};
  }
};

// Prints the text as the licence page does and returns what was drawn.
std::vector<OUTPUT> Print(const std::string& text, bool lineFeedOnly, LAYOUT* layout, int* pages,
                          const char* header = nullptr) {
  METAFILEPRINTER printer;
  printer.SetDeviceContext(CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(printer.SetFont("Courier New", 12, false, false, true, 1252));
  EXPECT_TRUE(printer.SetMargins(25, 25, 15, 20));
  EXPECT_EQ(1, printer.StartDoc("ORDER", lineFeedOnly));
  if (header) printer.SetHeader(header, "", "");
  EXPECT_TRUE(printer.NewPage());
  layout->Margins = printer.GetMargins();
  layout->Cell = printer.CellSize();
  EXPECT_TRUE(printer.WriteText(text.c_str(), -1));
  *pages = printer.PageNumber();
  printer.EndDoc();
  EXPECT_EQ(nullptr, printer.DeviceContext());
  return TextsOf(printer.Metafile);
}

struct PRINTCASE {
  const char* Name;
  bool LineFeedOnly;
  std::function<std::string(const LAYOUT&)> Text;
  std::function<std::vector<OUTPUT>(const LAYOUT&)> Expected;
};

TEST_F(ToolkitTest, PrinterLaysOutLinesTabsWrapsAndPages) {
  const PRINTCASE cases[] = {
      {"CR LF", false, [](const LAYOUT&) { return "ab\r\ncd"; },
       [](const LAYOUT& l) { return std::vector<OUTPUT>{l.At(1, 0, 0, "ab"), l.At(1, 0, 1, "cd")}; }},
      {"LF alone", false, [](const LAYOUT&) { return "ab\ncd"; },
       [](const LAYOUT& l) { return std::vector<OUTPUT>{l.At(1, 0, 0, "ab"), l.At(1, 0, 1, "cd")}; }},
      {"LF alone, line-feed-only", true, [](const LAYOUT&) { return "ab\ncd"; },
       [](const LAYOUT& l) { return std::vector<OUTPUT>{l.At(1, 0, 0, "ab"), l.At(1, 2, 1, "cd")}; }},
      {"CR LF, line-feed-only", true, [](const LAYOUT&) { return "ab\r\ncd"; },
       [](const LAYOUT& l) { return std::vector<OUTPUT>{l.At(1, 0, 0, "ab"), l.At(1, 0, 1, "cd")}; }},
      {"tabs", false, [](const LAYOUT&) { return "\tA\n12345678\tB\n1234567\tC"; },
       [](const LAYOUT& l) {
         return std::vector<OUTPUT>{l.At(1, 8, 0, "A"), l.At(1, 0, 1, "12345678"), l.At(1, 16, 1, "B"),
                                    l.At(1, 0, 2, "1234567"), l.At(1, 8, 2, "C")};
       }},
      {"backspace", false, [](const LAYOUT&) { return "AB\bC\n\bD"; },
       [](const LAYOUT& l) { return std::vector<OUTPUT>{l.At(1, 0, 0, "AB"), l.At(1, 1, 0, "C"), l.At(1, 0, 1, "D")}; }},
      {"long line wraps at the right margin", false,
       [](const LAYOUT& l) { return std::string(l.Columns() + 5, 'x'); },
       [](const LAYOUT& l) {
         return std::vector<OUTPUT>{l.At(1, 0, 0, std::string(l.Columns(), 'x')), l.At(1, 0, 1, "xxxxx")};
       }},
      {"a line as wide as the page does not wrap", false,
       [](const LAYOUT& l) { return std::string(l.Columns(), 'y') + "\nz"; },
       [](const LAYOUT& l) {
         return std::vector<OUTPUT>{l.At(1, 0, 0, std::string(l.Columns(), 'y')), l.At(1, 0, 1, "z")};
       }},
      {"full page", false,
       [](const LAYOUT& l) {
         std::string text;
         for (int row = 0; row < l.Rows(); ++row) text += "L" + std::to_string(row) + "\n";
         return text + "next";
       },
       [](const LAYOUT& l) {
         std::vector<OUTPUT> out;
         for (int row = 0; row < l.Rows(); ++row) out.push_back(l.At(1, 0, row, "L" + std::to_string(row)));
         out.push_back(l.At(2, 0, 0, "next"));
         return out;
       }},
      {"wrap across the page end", false,
       [](const LAYOUT& l) { return std::string(l.Rows() - 1, '\n') + std::string(l.Columns() + 3, 'w'); },
       [](const LAYOUT& l) {
         return std::vector<OUTPUT>{l.At(1, 0, l.Rows() - 1, std::string(l.Columns(), 'w')), l.At(2, 0, 0, "www")};
       }},
      {"form feed", false, [](const LAYOUT&) { return "A\fB"; },
       [](const LAYOUT& l) { return std::vector<OUTPUT>{l.At(1, 0, 0, "A"), l.At(2, 0, 0, "B")}; }},
  };
  LAYOUT layout{};
  int pages = 0;
  Print("", false, &layout, &pages);
  ASSERT_GT(layout.Cell.cx, 0);
  ASSERT_GT(layout.Cell.cy, 0);
  ASSERT_GT(layout.Columns(), 16);
  for (const PRINTCASE& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<OUTPUT> printed = Print(c.Text(layout), c.LineFeedOnly, &layout, &pages);
    const std::vector<OUTPUT> expected = c.Expected(layout);
    EXPECT_EQ(expected, printed);
    EXPECT_EQ(expected.back().Page, pages);
  }
}

TEST_F(ToolkitTest, PrinterMarginsAndFontFollowTheDevice) {
  HDC screen = GetDC(nullptr);
  const int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
  const int width = GetDeviceCaps(screen, HORZRES), height = GetDeviceCaps(screen, VERTRES);
  ReleaseDC(nullptr, screen);
  LAYOUT layout{};
  int pages = 0;
  Print("x", false, &layout, &pages);
  EXPECT_EQ(25 * dpiX * 10 / 254, layout.Margins.left);
  EXPECT_EQ(25 * dpiY * 10 / 254, layout.Margins.top);
  EXPECT_EQ(width - 15 * dpiX * 10 / 254, layout.Margins.right);
  EXPECT_EQ(height - 20 * dpiY * 10 / 254, layout.Margins.bottom);
  EXPECT_EQ(12 * dpiY / 72, layout.Cell.cy) << "a positive height is the cell height";
}

TEST_F(ToolkitTest, PrinterHeaderShowsThePageNumberOnEveryPage) {
  LAYOUT layout{};
  int pages = 0;
  const std::vector<OUTPUT> printed = Print("one\ftwo", false, &layout, &pages, "Page %PAGE%");
  HDC screen = GetDC(nullptr);
  const int headerY = GetDeviceCaps(screen, LOGPIXELSY) * 80 / 254;
  ReleaseDC(nullptr, screen);
  const OUTPUT expected[] = {{1, int(layout.Margins.left), headerY, "Page 1"},
                             layout.At(1, 0, 0, "one"),
                             {2, int(layout.Margins.left), headerY, "Page 2"},
                             layout.At(2, 0, 0, "two")};
  EXPECT_EQ(std::vector<OUTPUT>(std::begin(expected), std::end(expected)), printed);
}

// Wine here has no printer: the dialog's "install a printer" box is what gets cancelled.
TEST_F(ToolkitTest, CancelledPrintDialogLeavesNoDeviceContext) {
  WINDOW owner(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Owner", 0, 0, 300, 200, nullptr, 1);
  PRINTER printer;
  int from = 1, to = 3, copies = 1;
  bool printed = true;
  {
    ANSWERER answerer(nullptr, IDCANCEL);
    printed = printer.PrinterDialog(owner.Hwnd(), &from, &to, -1, &copies);
  }
  EXPECT_FALSE(printed);
  EXPECT_EQ(nullptr, printer.DeviceContext());
  EXPECT_EQ(1, from) << "the outputs stay as they were";
  EXPECT_EQ(3, to);
}

TEST_F(ToolkitTest, ScreenFontHasTheCharacterHeightOfItsPoints) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const struct {
    int Points, CodePage, Charset;
    bool Bold, Fixed;
  } cases[] = {{8, 1252, ANSI_CHARSET, false, false}, {12, 1251, RUSSIAN_CHARSET, true, true},
               {10, 437, OEM_CHARSET, false, true},   {9, 4711, ANSI_CHARSET, false, false},
               {11, -1, DEFAULT_CHARSET, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Points);
    HFONT font = CreateScreenFont("Arial", c.Points, c.Bold, false, c.Fixed, c.CodePage);
    ASSERT_NE(nullptr, font);
    LOGFONTA described{};
    GetObjectA(font, sizeof(described), &described);
    EXPECT_EQ(-MulDiv(c.Points, dpi, 72), described.lfHeight);
    EXPECT_EQ(c.Charset, described.lfCharSet);
    EXPECT_EQ(c.Bold ? FW_BOLD : FW_NORMAL, described.lfWeight);
    EXPECT_EQ(c.Fixed ? 49 : 0, described.lfPitchAndFamily);
    DeleteObject(font);
  }
}

}  // namespace
