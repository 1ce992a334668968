// The finish page's picture as setup.exe carries it: an indexed bitmap for
// 96 DPI and one for 192 DPI, pure red where the page shows through.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <vector>

// The pictures and the DPI each is drawn for.
struct FINISHPICTURE {
  int Id;
  int Dpi;
  int Width;
  int Height;
};
inline constexpr FINISHPICTURE FINISH_PICTURES[] = {
    {2070, 96, 112, 216}, {2071, 192, 224, 432}};
inline constexpr uint32_t PAGE_RED = 0xFF0000;  // 0xRRGGBB

// A bitmap's pixels as 0xRRGGBB, top row first; empty when they cannot be read.
inline std::vector<uint32_t> BitmapPixels(HBITMAP bitmap) {
  BITMAP shape = {};
  if (!bitmap || !GetObjectW(bitmap, sizeof(shape), &shape)) return {};
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = shape.bmWidth;
  info.bmiHeader.biHeight = -shape.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(size_t(shape.bmWidth) * size_t(shape.bmHeight));
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, UINT(shape.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != shape.bmHeight) return {};
  for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

// The picture's own colours, as the system decodes the resource.
inline HBITMAP ArtworkBitmap(HMODULE setup, int id) {
  return static_cast<HBITMAP>(LoadImageW(setup, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// The picture as the finish page loads it: pure red becomes face.
inline HBITMAP MappedBitmap(HMODULE setup, int id, COLORREF face) {
  COLORMAP page = {RGB(255, 0, 0), face};
  return CreateMappedBitmap(setup, id, 0, &page, 1);
}
