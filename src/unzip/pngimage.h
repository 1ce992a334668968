// PNG images as the program's own pictures are stored: 8-bit RGB or RGBA, not
// interlaced. The deflated data goes through the archive engine's inflater.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace UNZIP {

struct PNGIMAGE {
  int Width = 0;
  int Height = 0;
  // 0xAARRGGBB, top row first: the rows of a top-down 32-bit DIB. Alpha is
  // 0xFF throughout for an RGB image.
  std::vector<uint32_t> Pixels;
};

// Sides above this are refused: the program's pictures are far smaller.
constexpr uint32_t PNG_MAX_SIDE = 4096;

// False for anything but a complete, undamaged image of those kinds; image is
// then left empty.
bool DecodePng(const uint8_t* data, size_t size, PNGIMAGE& image);

}  // namespace UNZIP
