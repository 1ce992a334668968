// The pictures setup.exe carries, read back as the program reads them: every
// icon group at the sizes it holds as the system loads it, and the finish
// page's picture as the finish page maps it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "finishpicture.h"
#include "setup/finishpicture.h"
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

  // The icon as DrawIconEx shows it at its size on a grey of the given
  // level: 32-bit BGRA, top row first.
  static std::vector<uint32_t> Drawn(HICON icon, int size, int background) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<uint32_t> pixels;
    if (target) {
      HGDIOBJ old = SelectObject(dc, target);
      const uint32_t grey = uint32_t(background) * 0x010101u;
      std::fill_n(static_cast<uint32_t*>(bits), size_t(size) * size_t(size), grey);
      if (DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL)) {
        GdiFlush();
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        pixels.assign(p, p + size_t(size) * size_t(size));
      }
      SelectObject(dc, old);
      DeleteObject(target);
    }
    DeleteDC(dc);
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

// The icon images as the system shows them match the drawing: each image,
// loaded at its size and drawn with DrawIconEx on black and on white, shows
// the drawing's pixels within the limits the artwork script keeps palette
// images to (plus a step of rounding). A decoder that lost the palette's
// per-entry alpha would show the transparent background and the soft edges
// opaque; one that lost the palette would not show the picture at all.
TEST_F(ArtworkTest, EveryIconShowsItsDrawing) {
  const int kMaxError = 16 + 2;   // PALETTE_MAX_ERROR in make_artwork.py
  const double kMeanError = 1.0 + 0.5;   // PALETTE_MEAN_ERROR
  const struct {
    int Id;
    std::vector<int> Sizes;
  } icons[] = {{1, {16, 24, 32, 48, 64, 256}}, {2, {16, 32, 48, 64}},   {3, {16, 32, 48, 64}},
               {100, {16, 32, 48, 64}},         {250, {16, 32, 48, 64}}, {251, {16, 32, 48, 64}},
               {260, {16, 32, 48, 64}},         {270, {16, 32, 48, 64}}, {280, {16, 32, 48, 64}},
               {290, {16, 32, 48, 64}},         {500, {16, 32, 48, 64}}, {510, {16, 32, 48, 64}},
               {520, {16, 32, 48, 64}},         {521, {16, 32, 48, 64}}, {550, {16, 32, 48, 64}},
               {551, {16, 32, 48, 64}}};
  const std::string reference = Folder(Folder(ModuleFolder())) + "\\artwork\\reference\\";
  for (const auto& icon : icons) {
    for (int size : icon.Sizes) {
      SCOPED_TRACE("icon " + std::to_string(icon.Id) + " at " + std::to_string(size));
      std::ifstream file(reference + "icon_" + std::to_string(icon.Id) + "_" + std::to_string(size) + ".rgba",
                         std::ios::binary);
      const std::vector<uint8_t> drawing{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      ASSERT_EQ(drawing.size(), size_t(size) * size_t(size) * 4) << reference;
      HICON shown = static_cast<HICON>(LoadImageW(setup_, MAKEINTRESOURCEW(icon.Id), IMAGE_ICON, size, size, 0));
      ASSERT_NE(shown, nullptr);
      for (int background : {0, 255}) {
        SCOPED_TRACE("on " + std::to_string(background));
        const std::vector<uint32_t> pixels = Drawn(shown, size, background);
        ASSERT_EQ(pixels.size(), size_t(size) * size_t(size));
        int worst = 0;
        long total = 0, opaque = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
          const uint8_t* rgba = &drawing[4 * i];
          const int alpha = rgba[3];
          const int got[3] = {int(pixels[i] >> 16 & 0xFF), int(pixels[i] >> 8 & 0xFF), int(pixels[i] & 0xFF)};
          for (int ch = 0; ch < 3; ++ch) {
            const int want = (rgba[ch] * alpha + background * (255 - alpha) + 127) / 255;
            const int error = std::abs(got[ch] - want);
            worst = std::max(worst, error);
            if (alpha == 255) total += error;
          }
          opaque += alpha == 255;
        }
        EXPECT_LE(worst, kMaxError);
        ASSERT_GT(opaque, 0);
        EXPECT_LE(double(total) / double(3 * opaque), kMeanError);
      }
      DestroyIcon(shown);
    }
  }
}

// The finish page's picture at each scale: its size, pure red around the
// emblem (the corners and the bottom lie outside it) but not only red, and
// once mapped, the chosen face colour where red was and no red left.
TEST_F(ArtworkTest, FinishPictureShowsThePageWhereItIsRed) {
  const COLORREF face = RGB(10, 200, 30);
  for (const FINISHPICTURE& scale : FINISH_PICTURES) {
    SCOPED_TRACE("picture " + std::to_string(scale.Id));
    HBITMAP artwork = ArtworkBitmap(setup_, scale.Id);
    ASSERT_NE(artwork, nullptr) << "missing in setup.exe";
    BITMAP shape = {};
    GetObjectW(artwork, sizeof(shape), &shape);
    EXPECT_EQ(shape.bmWidth, scale.Width);
    EXPECT_EQ(shape.bmHeight, scale.Height);
    EXPECT_EQ(shape.bmBitsPixel, 8) << "an indexed bitmap";
    const std::vector<uint32_t> original = BitmapPixels(artwork);
    DeleteObject(artwork);
    ASSERT_EQ(original.size(), size_t(scale.Width) * size_t(scale.Height));
    const size_t w = size_t(scale.Width);
    for (uint32_t corner : {original.front(), original[w - 1], original[original.size() - w], original.back()})
      EXPECT_EQ(corner, PAGE_RED) << std::hex << corner;
    const size_t red = size_t(std::count(original.begin(), original.end(), PAGE_RED));
    EXPECT_GT(red, original.size() / 4);
    EXPECT_LT(red, original.size() * 9 / 10);

    HBITMAP mapped = MappedBitmap(setup_, scale.Id, face);
    ASSERT_NE(mapped, nullptr);
    const std::vector<uint32_t> shown = BitmapPixels(mapped);
    DeleteObject(mapped);
    ASSERT_EQ(shown.size(), original.size());
    const uint32_t faceRgb = uint32_t(GetRValue(face)) << 16 | uint32_t(GetGValue(face)) << 8 | GetBValue(face);
    size_t wrong = 0;
    for (size_t i = 0; i < shown.size(); ++i)
      wrong += original[i] == PAGE_RED ? shown[i] != faceRgb : shown[i] != original[i];
    EXPECT_EQ(wrong, 0u);
  }
}

// The picture the finish page shows at each DPI, as the page loads it: the
// one drawn for that DPI or the next smaller one, the larger one reduced to
// three quarters at 144 DPI; the page's colour where the artwork is red and
// no red left, whatever the scale.
TEST_F(ArtworkTest, FinishPictureForEachDpi) {
  const COLORREF face = RGB(10, 200, 30);
  const uint32_t faceRgb = 0x0AC81E;
  const struct {
    int Dpi;
    int Width;
    int Height;
  } cases[] = {{96, 112, 216}, {120, 112, 216}, {144, 168, 324}, {168, 168, 324}, {192, 224, 432}, {288, 224, 432}};
  for (const auto& c : cases) {
    SCOPED_TRACE("at " + std::to_string(c.Dpi) + " DPI");
    HBITMAP picture = SETUP::FinishPicture(setup_, c.Dpi, face);
    ASSERT_NE(picture, nullptr);
    BITMAP shape = {};
    GetObjectW(picture, sizeof(shape), &shape);
    EXPECT_EQ(shape.bmWidth, c.Width);
    EXPECT_EQ(shape.bmHeight, c.Height);
    const std::vector<uint32_t> pixels = BitmapPixels(picture);
    DeleteObject(picture);
    ASSERT_EQ(pixels.size(), size_t(c.Width) * size_t(c.Height));
    const size_t w = size_t(c.Width);
    for (uint32_t corner : {pixels.front(), pixels[w - 1], pixels[pixels.size() - w], pixels.back()})
      EXPECT_EQ(corner, faceRgb) << std::hex << corner;
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), PAGE_RED), 0);
    // The emblem is there: its own colours on a good part of the picture.
    EXPECT_GT(pixels.size() - size_t(std::count(pixels.begin(), pixels.end(), faceRgb)), pixels.size() / 10);
  }
}

}  // namespace
