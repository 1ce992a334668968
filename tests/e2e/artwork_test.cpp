// The pictures setup.exe carries, read back as the program reads them: every
// icon group at the sizes it holds as the system loads it, and the finish
// page's picture as the finish page decodes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "finishpicture.h"
#include "setuprun.h"
#include "uidriver.h"

namespace {

class ArtworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_ = LoadLibraryExW(UiWide(BuildSetupFolder() + "\\setup.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(setup_, nullptr) << BuildSetupFolder();
  }
  void TearDown() override {
    if (setup_) FreeLibrary(setup_);
  }

  // The pixels of a bitmap as 32-bit BGRA rows, top row first.
  static std::vector<uint32_t> Pixels(HBITMAP bitmap, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != height) pixels.clear();
    return pixels;
  }

  HMODULE setup_ = nullptr;
};

// Each image comes out at its own size with its alpha channel intact: a
// transparent background around opaque shapes.
TEST_F(ArtworkTest, EveryIconAtEverySizeKeepsItsTransparency) {
  const int ids[] = {1, 2, 3, 100, 250, 251, 260, 270, 280, 290, 500, 510, 520, 521, 550, 551};
  const int sizes[] = {16, 32, 48, 64};
  for (int id : ids) {
    for (int size : sizes) {
      SCOPED_TRACE("icon " + std::to_string(id) + " at " + std::to_string(size));
      HICON icon = static_cast<HICON>(LoadImageW(setup_, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
      ASSERT_NE(icon, nullptr);
      ICONINFO parts = {};
      ASSERT_TRUE(GetIconInfo(icon, &parts));
      BITMAP colour = {};
      ASSERT_NE(parts.hbmColor, nullptr);
      GetObjectW(parts.hbmColor, sizeof(colour), &colour);
      EXPECT_EQ(colour.bmWidth, size);
      EXPECT_EQ(colour.bmHeight, size);
      const std::vector<uint32_t> pixels = Pixels(parts.hbmColor, size, size);
      ASSERT_EQ(pixels.size(), size_t(size) * size_t(size));
      EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24 == 0x00; }));
      EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; }));
      DeleteObject(parts.hbmColor);
      DeleteObject(parts.hbmMask);
      DestroyIcon(icon);
    }
  }
}

// The finish page's picture: 112 by 216 pixels, opaque blue from top to bottom.
TEST_F(ArtworkTest, FinishPictureIsTheOpaqueSidePicture) {
  UNZIP::PNGIMAGE picture;
  ASSERT_TRUE(DecodeFinishPicture(setup_, picture)) << "picture 2070 missing or damaged in setup.exe";
  EXPECT_EQ(picture.Width, 112);
  EXPECT_EQ(picture.Height, 216);
  const std::vector<uint32_t>& pixels = picture.Pixels;
  ASSERT_EQ(pixels.size(), size_t(112 * 216));
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; }));
  for (uint32_t corner : {pixels.front(), pixels[111], pixels[size_t(215) * 112], pixels.back()}) {
    const int blue = corner & 0xFF, green = (corner >> 8) & 0xFF, red = (corner >> 16) & 0xFF;
    EXPECT_GT(blue, red) << std::hex << corner;
    EXPECT_GT(blue, green) << std::hex << corner;
  }
}

}  // namespace
