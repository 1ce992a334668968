// BMP to PNG for screenshots: RGB rows, filter 0, stored deflate blocks.
#include "pngfile.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using BYTES = std::vector<uint8_t>;

// Builds the reflected CRC-32 table once, on the first call, in function statics, then runs the
// data through it. The value is inverted before and after, so passing an earlier result as crc
// continues the same checksum.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static uint32_t table[256];
  static bool built = false;
  if (!built) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    built = true;
  }
  crc = ~crc;
  for (size_t n = 0; n < size; ++n) crc = table[(crc ^ data[n]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Appends big-endian, as PNG and the zlib trailer need: 13 becomes 00 00 00 0D.
void Put32(BYTES& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// The length field counts only the data. The CRC covers the four type letters plus the data, so
// both are gathered in body first.
void Chunk(BYTES& png, const char* type, const BYTES& data) {
  Put32(png, uint32_t(data.size()));
  BYTES body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  Put32(png, Crc32(body.data(), body.size()));
}

// A zlib stream of stored blocks.
BYTES Stored(const BYTES& raw) {
  // Header bytes 0x78 0x01 form a zlib header whose 16-bit value, 30721, is a multiple of 31, as
  // zlib requires.
  BYTES out = {0x78, 0x01};
  size_t at = 0;
  // The do-while emits one final block of length 0 even for empty input. Blocks hold at most 65535
  // bytes, so 70000 bytes give 65535 and then a last block of 4465.
  do {
    const size_t length = std::min<size_t>(raw.size() - at, 65535);
    const bool last = at + length == raw.size();
    // Sets the final-block bit and stored type 00. LEN follows little-endian, then its one's
    // complement NLEN.
    out.push_back(last ? 1 : 0);
    out.push_back(uint8_t(length));
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(~length));
    out.push_back(uint8_t(~length >> 8));
    out.insert(out.end(), raw.begin() + at, raw.begin() + at + length);
    at += length;
  } while (at < raw.size());
  // Adler-32 of the uncompressed bytes closes the zlib stream, stored big-endian.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32(out, (b << 16) | a);
  return out;
}

}  // namespace

bool ConvertBmpToPng(const std::string& bmpFile, const std::string& pngFile) {
  std::ifstream in(bmpFile, std::ios::binary);
  const BYTES bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bmp.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || bmp[0] != 'B' || bmp[1] != 'M') return false;
  const auto* file = reinterpret_cast<const BITMAPFILEHEADER*>(bmp.data());
  const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(bmp.data() + sizeof(BITMAPFILEHEADER));
  // A negative height marks top-down rows.
  if (info->biBitCount != 24 || info->biCompression != BI_RGB || info->biWidth <= 0 || info->biHeight == 0) return false;
  const int width = info->biWidth;
  const int height = info->biHeight > 0 ? info->biHeight : -info->biHeight;
  // BMP rows are padded to four bytes: width 5 gives 15 bytes, padded to 16.
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  if (file->bfOffBits + stride * height > bmp.size()) return false;
  BYTES raw;
  raw.reserve((size_t(width) * 3 + 1) * height);
  for (int y = 0; y < height; ++y) {
    const int row = info->biHeight > 0 ? height - 1 - y : y;  // BMP rows are bottom-up
    const uint8_t* pixel = bmp.data() + file->bfOffBits + stride * row;
    // Each PNG row starts with its filter type, 0 meaning none.
    raw.push_back(0);
    for (int x = 0; x < width; ++x, pixel += 3) {
      // BMP pixels are stored blue, green, red.
      raw.push_back(pixel[2]);
      raw.push_back(pixel[1]);
      raw.push_back(pixel[0]);
    }
  }
  BYTES png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  BYTES header;
  Put32(header, uint32_t(width));
  Put32(header, uint32_t(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, filter 0, no interlace
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", Stored(raw));
  Chunk(png, "IEND", {});
  std::ofstream out(pngFile, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  return out.good();
}

std::filesystem::path Artifacts(const std::string& sub) {
  std::string folder = "e2e-artifacts";
  const char option[] = "--artifacts=";
  // When --artifacts= is given more than once, the last one wins.
  for (int n = 1; n < __argc; ++n)
    if (std::strncmp(__argv[n], option, std::strlen(option)) == 0) folder = __argv[n] + std::strlen(option);
  std::filesystem::path path = std::filesystem::u8path(folder);
  if (!sub.empty()) path /= std::filesystem::u8path(sub);
  // This overload throws on failure instead of returning an error.
  std::filesystem::create_directories(path);
  return path;
}
