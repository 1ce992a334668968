// The finish page's picture as setup.exe carries it, a PNG among the raw data
// (RCDATA 2070), decoded as the finish page decodes it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "unzip/pngimage.h"

constexpr int FINISH_PICTURE_ID = 2070;

inline bool DecodeFinishPicture(HMODULE setup, UNZIP::PNGIMAGE& image) {
  HRSRC found = FindResourceA(setup, MAKEINTRESOURCEA(FINISH_PICTURE_ID), RT_RCDATA);
  HGLOBAL loaded = found ? LoadResource(setup, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  return data && UNZIP::DecodePng(static_cast<const uint8_t*>(data), SizeofResource(setup, found), image);
}

// The image as a top-down 32-bit DIB section; null when it cannot be made.
inline HBITMAP PictureBitmap(const UNZIP::PNGIMAGE& image) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = image.Width;
  info.bmiHeader.biHeight = -image.Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap) CopyMemory(bits, image.Pixels.data(), image.Pixels.size() * sizeof(uint32_t));
  return bitmap;
}
