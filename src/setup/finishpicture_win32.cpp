// The finish page's picture: bitmap 2070 drawn for 96 DPI, bitmap 2071 for
// 192 DPI; at 144 DPI the larger one is shown at three quarters of its size.
// Reducing keeps the detail, where enlarging the smaller one would blur it,
// and one bitmap fewer keeps setup.exe small.
#include "finishpicture.h"

#include <commctrl.h>

#include "base/arvex.h"

namespace SETUP {

namespace {

constexpr COLORREF PAGE_RED = RGB(255, 0, 0);

// Largest first: the first whose DPI the screen reaches.
const struct {
  int Dpi;
  int Id;
  int Numerator;
  int Denominator;
} PICTURES[] = {{192, 2071, 1, 1}, {144, 2071, 3, 4}, {0, 2070, 1, 1}};

// The bitmap at numerator/denominator of its size, averaged (HALFTONE) so
// that the edges stay smooth; the original is deleted.
HBITMAP Reduced(HBITMAP original, int numerator, int denominator) {
  BITMAP shape = {};
  GetObjectA(original, sizeof(shape), &shape);
  const int width = shape.bmWidth * numerator / denominator;
  const int height = shape.bmHeight * numerator / denominator;
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  HBITMAP reduced = CreateCompatibleBitmap(screen, width, height);
  if (from && to && reduced) {
    HGDIOBJ oldFrom = SelectObject(from, original);
    HGDIOBJ oldTo = SelectObject(to, reduced);
    SetStretchBltMode(to, HALFTONE);
    SetBrushOrgEx(to, 0, 0, nullptr);
    StretchBlt(to, 0, 0, width, height, from, 0, 0, shape.bmWidth, shape.bmHeight, SRCCOPY);
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
  } else {
    Logit("SETUP::FinishPicture cannot reduce the picture to %dx%d, error %lu\n", width, height, GetLastError());
    if (reduced) DeleteObject(reduced);
    reduced = nullptr;
  }
  if (from) DeleteDC(from);
  if (to) DeleteDC(to);
  ReleaseDC(nullptr, screen);
  DeleteObject(original);
  return reduced;
}

}  // namespace

HBITMAP FinishPicture(HMODULE module, int dpi, COLORREF face) {
  for (const auto& picture : PICTURES) {
    if (dpi < picture.Dpi) continue;
    // The colours are mapped before any reduction: edges then blend with the page.
    COLORMAP page = {PAGE_RED, face};
    HBITMAP bitmap = CreateMappedBitmap(module, picture.Id, 0, &page, 1);
    if (!bitmap) {
      Logit("SETUP::FinishPicture picture %d for %d DPI missing, error %lu\n", picture.Id, dpi, GetLastError());
      return nullptr;
    }
    if (picture.Numerator == picture.Denominator) return bitmap;
    return Reduced(bitmap, picture.Numerator, picture.Denominator);
  }
  return nullptr;
}

}  // namespace SETUP
