// The PNG decoder of the program's pictures: small images assembled here with
// stored deflate blocks (no compressor needed), every row filter against
// pixels worked out beforehand, damaged files of every kind, and the pictures
// the build draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testfiles.h"
#include "unzip/decoder.h"
#include "unzip/pngimage.h"

namespace {

using BYTES = std::vector<uint8_t>;

void Put32(BYTES& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// Byte by byte, as RFC 1950 defines it.
uint32_t Adler32(const BYTES& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// Sets the check bits of a zlib header for its other bits.
void FixCheckBits(BYTES& stream) {
  stream[1] &= 0xE0;
  stream[1] |= uint8_t((31 - (stream[0] * 256 + stream[1]) % 31) % 31);
}

// A zlib stream of stored blocks: header, blocks of at most 65535 bytes, Adler-32.
BYTES ZlibStream(const BYTES& data) {
  BYTES out = {0x78, 0x01};
  size_t pos = 0;
  do {
    const size_t n = std::min<size_t>(data.size() - pos, 65535);
    out.push_back(pos + n == data.size() ? 1 : 0);  // BFINAL, type stored
    for (size_t v : {n, ~n}) {
      out.push_back(uint8_t(v));
      out.push_back(uint8_t(v >> 8));
    }
    out.insert(out.end(), data.begin() + pos, data.begin() + pos + n);
    pos += n;
  } while (pos < data.size());
  Put32(out, Adler32(data));
  return out;
}

struct CHUNK {
  std::string Type;
  BYTES Body;
};

void PutChunk(BYTES& out, const std::string& type, const BYTES& body) {
  Put32(out, uint32_t(body.size()));
  BYTES typed(type.begin(), type.end());
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  Put32(out, UNZIP::Crc32Update(0, typed.data(), typed.size()));
}

// How a test PNG is laid out; the cases below change one field at a time.
struct PNGLAYOUT {
  uint32_t Width = 3, Height = 3;
  uint8_t Depth = 8, ColourType = 2, Compression = 0, FilterMethod = 0, Interlace = 0;
  BYTES Rows;                   // each row's filter type and filtered bytes, as inflated
  std::optional<BYTES> Stream;  // the IDAT data; unset: ZlibStream(Rows)
  size_t IdatPiece = 0;         // at most this many bytes an IDAT chunk; 0: one chunk
  std::vector<CHUNK> Leading;   // before IHDR
  std::vector<CHUNK> Before;    // between IHDR and IDAT
  std::vector<CHUNK> Between;   // after the first IDAT chunk
  std::vector<CHUNK> After;     // between the last IDAT chunk and IEND
  bool WithIhdr = true, WithIdat = true, WithIend = true;
  BYTES IendBody;
  BYTES Trailer;  // after IEND
};

BYTES Build(const PNGLAYOUT& p) {
  BYTES out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto put = [&out](const std::vector<CHUNK>& chunks) {
    for (const CHUNK& c : chunks) PutChunk(out, c.Type, c.Body);
  };
  put(p.Leading);
  if (p.WithIhdr) {
    BYTES header;
    Put32(header, p.Width);
    Put32(header, p.Height);
    header.insert(header.end(), {p.Depth, p.ColourType, p.Compression, p.FilterMethod, p.Interlace});
    PutChunk(out, "IHDR", header);
  }
  put(p.Before);
  if (p.WithIdat) {
    const BYTES stream = p.Stream ? *p.Stream : ZlibStream(p.Rows);
    const size_t piece = p.IdatPiece ? p.IdatPiece : std::max<size_t>(stream.size(), 1);
    for (size_t pos = 0; pos < stream.size() || pos == 0; pos += piece) {
      const size_t end = std::min(stream.size(), pos + piece);
      PutChunk(out, "IDAT", BYTES(stream.begin() + pos, stream.begin() + end));
      if (pos == 0) put(p.Between);
    }
  }
  put(p.After);
  if (p.WithIend) PutChunk(out, "IEND", p.IendBody);
  out.insert(out.end(), p.Trailer.begin(), p.Trailer.end());
  return out;
}

// Two 3x3 images whose values make every filter wrap around, Average sum
// past 255 and Paeth break ties both ways (left before above-left, above
// before above-left).
const BYTES RGB_PIXELS = {
    1, 1, 4, 4, 1, 4, 3, 3, 254,
    2, 1, 1, 0, 0, 3, 3, 255, 1,
    1, 3, 4, 1, 3, 1, 2, 0, 3,
};
const BYTES RGBA_PIXELS = {
    255, 3, 2, 4, 1, 3, 3, 1, 4, 4, 1, 3,
    3, 0, 255, 2, 3, 1, 4, 254, 254, 1, 254, 4,
    254, 254, 254, 0, 2, 254, 0, 254, 1, 2, 255, 2,
};

// The rows of those images with one filter type throughout, filtered beforehand.
struct FILTERCASE {
  const char* Name;
  uint8_t ColourType;
  BYTES Rows;
};

const FILTERCASE FILTER_CASES[] = {
    {"RGB, None", 2, {
        0, 1, 1, 4, 4, 1, 4, 3, 3, 254,
        0, 2, 1, 1, 0, 0, 3, 3, 255, 1,
        0, 1, 3, 4, 1, 3, 1, 2, 0, 3,
    }},
    {"RGB, Sub", 2, {
        1, 1, 1, 4, 3, 0, 0, 255, 2, 250,
        1, 2, 1, 1, 254, 255, 2, 3, 255, 254,
        1, 1, 3, 4, 0, 0, 253, 1, 253, 2,
    }},
    {"RGB, Up", 2, {
        2, 1, 1, 4, 4, 1, 4, 3, 3, 254,
        2, 1, 0, 253, 252, 255, 255, 0, 252, 3,
        2, 255, 2, 3, 1, 3, 254, 255, 1, 2,
    }},
    {"RGB, Average", 2, {
        3, 1, 1, 4, 4, 1, 2, 1, 3, 252,
        3, 2, 1, 255, 253, 255, 1, 2, 254, 129,
        3, 0, 3, 4, 1, 2, 254, 0, 127, 2,
    }},
    {"RGB, Paeth", 2, {
        4, 1, 1, 4, 3, 0, 0, 255, 2, 250,
        4, 1, 0, 253, 252, 255, 2, 3, 252, 3,
        4, 255, 2, 3, 1, 0, 253, 255, 1, 2,
    }},
    {"RGBA, None", 6, {
        0, 255, 3, 2, 4, 1, 3, 3, 1, 4, 4, 1, 3,
        0, 3, 0, 255, 2, 3, 1, 4, 254, 254, 1, 254, 4,
        0, 254, 254, 254, 0, 2, 254, 0, 254, 1, 2, 255, 2,
    }},
    {"RGBA, Sub", 6, {
        1, 255, 3, 2, 4, 2, 0, 1, 253, 3, 1, 254, 2,
        1, 3, 0, 255, 2, 0, 1, 5, 252, 251, 0, 250, 6,
        1, 254, 254, 254, 0, 4, 0, 2, 254, 255, 4, 255, 4,
    }},
    {"RGBA, Up", 6, {
        2, 255, 3, 2, 4, 1, 3, 3, 1, 4, 4, 1, 3,
        2, 4, 253, 253, 254, 2, 254, 1, 253, 250, 253, 253, 1,
        2, 251, 254, 255, 254, 255, 253, 252, 0, 3, 1, 1, 254,
    }},
    {"RGBA, Average", 6, {
        3, 255, 3, 2, 4, 130, 2, 2, 255, 4, 3, 0, 3,
        3, 132, 255, 254, 0, 1, 0, 131, 253, 251, 255, 252, 132,
        3, 253, 254, 127, 255, 130, 127, 127, 127, 129, 131, 128, 129,
    }},
    {"RGBA, Paeth", 6, {
        4, 255, 3, 2, 4, 2, 0, 1, 253, 3, 1, 254, 2,
        4, 4, 253, 253, 254, 2, 1, 5, 253, 250, 0, 253, 6,
        4, 251, 254, 255, 254, 4, 0, 252, 0, 3, 4, 1, 254,
    }},
};

// 0xAARRGGBB from RGB or RGBA bytes.
std::vector<uint32_t> Expected(const BYTES& bytes, size_t channels) {
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i < bytes.size(); i += channels) {
    const uint32_t alpha = channels == 4 ? bytes[i + 3] : 0xFF;
    pixels.push_back(alpha << 24 | uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
  }
  return pixels;
}

const FILTERCASE& Case(const char* name) {
  for (const FILTERCASE& c : FILTER_CASES)
    if (std::string(c.Name) == name) return c;
  return FILTER_CASES[0];
}

// The RGB image with Paeth throughout: the file the damaged cases start from.
PNGLAYOUT Valid() {
  PNGLAYOUT layout;
  layout.Rows = Case("RGB, Paeth").Rows;
  return layout;
}

bool Decodes(const BYTES& png, UNZIP::PNGIMAGE& image) { return UNZIP::DecodePng(png.data(), png.size(), image); }

// A refused file leaves the image empty, whatever it held before.
void ExpectRefused(const BYTES& png) {
  UNZIP::PNGIMAGE image;
  ASSERT_TRUE(Decodes(Build(Valid()), image));
  EXPECT_FALSE(Decodes(png, image));
  EXPECT_EQ(image.Width, 0);
  EXPECT_EQ(image.Height, 0);
  EXPECT_TRUE(image.Pixels.empty());
}

TEST(PngImage, EveryFilterTypeRestoresThePixels) {
  for (const FILTERCASE& c : FILTER_CASES) {
    SCOPED_TRACE(c.Name);
    PNGLAYOUT layout;
    layout.ColourType = c.ColourType;
    layout.Rows = c.Rows;
    UNZIP::PNGIMAGE image;
    ASSERT_TRUE(Decodes(Build(layout), image));
    EXPECT_EQ(image.Width, 3);
    EXPECT_EQ(image.Height, 3);
    EXPECT_EQ(image.Pixels, c.ColourType == 6 ? Expected(RGBA_PIXELS, 4) : Expected(RGB_PIXELS, 3));
  }
}

// A row's filtered bytes depend on the row above as it was: rows of different
// filters fit together.
TEST(PngImage, EachRowHasItsOwnFilter) {
  const char* rgb[] = {"RGB, Average", "RGB, Paeth", "RGB, Sub"};
  const char* rgba[] = {"RGBA, Up", "RGBA, Average", "RGBA, Paeth"};
  for (const auto& names : {rgb, rgba}) {
    PNGLAYOUT layout;
    layout.ColourType = Case(names[0]).ColourType;
    const size_t line = Case(names[0]).Rows.size() / 3;
    for (size_t y = 0; y < 3; ++y) {
      const BYTES& rows = Case(names[y]).Rows;
      layout.Rows.insert(layout.Rows.end(), rows.begin() + y * line, rows.begin() + (y + 1) * line);
    }
    UNZIP::PNGIMAGE image;
    ASSERT_TRUE(Decodes(Build(layout), image)) << names[0];
    EXPECT_EQ(image.Pixels, layout.ColourType == 6 ? Expected(RGBA_PIXELS, 4) : Expected(RGB_PIXELS, 3));
  }
}

// Layouts a well-formed file may have besides the plain one.
TEST(PngImage, AcceptsEveryLayoutOfTheChunks) {
  const struct {
    const char* Name;
    std::function<void(PNGLAYOUT&)> Change;
  } cases[] = {
      {"the zlib stream in IDAT chunks of one byte", [](PNGLAYOUT& p) { p.IdatPiece = 1; }},
      {"an empty IDAT chunk among them", [](PNGLAYOUT& p) { p.IdatPiece = 7, p.Between = {{"IDAT", {}}}; }},
      {"ancillary chunks before and after the image data",
       [](PNGLAYOUT& p) {
         p.Before = {{"gAMA", {0, 0, 0xB1, 0x8F}}};
         p.After = {{"tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'}}};
       }},
      {"a suggested palette", [](PNGLAYOUT& p) { p.Before = {{"PLTE", {0, 0, 0, 255, 255, 255}}}; }},
      {"bytes after IEND", [](PNGLAYOUT& p) { p.Trailer = {0, 0, 0, 0, 'I', 'E', 'N', 'D'}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PNGLAYOUT layout = Valid();
    c.Change(layout);
    UNZIP::PNGIMAGE image;
    ASSERT_TRUE(Decodes(Build(layout), image));
    EXPECT_EQ(image.Pixels, Expected(RGB_PIXELS, 3));
  }
}

TEST(PngImage, RefusesWhatThePicturesNeverAre) {
  const struct {
    const char* Name;
    std::function<void(PNGLAYOUT&)> Change;
  } cases[] = {
      {"bit depth 16", [](PNGLAYOUT& p) { p.Depth = 16; }},
      {"bit depth 4", [](PNGLAYOUT& p) { p.Depth = 4; }},
      {"palette colours", [](PNGLAYOUT& p) { p.ColourType = 3; }},
      {"grey", [](PNGLAYOUT& p) { p.ColourType = 0; }},
      {"grey with alpha", [](PNGLAYOUT& p) { p.ColourType = 4; }},
      {"interlaced", [](PNGLAYOUT& p) { p.Interlace = 1; }},
      {"compression method 1", [](PNGLAYOUT& p) { p.Compression = 1; }},
      {"filter method 1", [](PNGLAYOUT& p) { p.FilterMethod = 1; }},
      {"width 0", [](PNGLAYOUT& p) { p.Width = 0; }},
      {"height 0", [](PNGLAYOUT& p) { p.Height = 0; }},
      {"width past the limit", [](PNGLAYOUT& p) { p.Width = UNZIP::PNG_MAX_SIDE + 1; }},
      {"huge height", [](PNGLAYOUT& p) { p.Height = 0xFFFFFFFF; }},
      {"no IHDR", [](PNGLAYOUT& p) { p.WithIhdr = false; }},
      {"a chunk before IHDR", [](PNGLAYOUT& p) { p.Leading = {{"tEXt", {'a', 0, 'b'}}}; }},
      {"a second IHDR", [](PNGLAYOUT& p) { p.Before = {{"IHDR", {0, 0, 0, 3, 0, 0, 0, 3, 8, 2, 0, 0, 0}}}; }},
      {"an unknown critical chunk", [](PNGLAYOUT& p) { p.Before = {{"ZZZZ", {}}}; }},
      {"a palette after the image data", [](PNGLAYOUT& p) { p.After = {{"PLTE", {0, 0, 0}}}; }},
      {"a chunk between IDAT chunks", [](PNGLAYOUT& p) { p.IdatPiece = 7, p.Between = {{"tEXt", {'a', 0}}}; }},
      {"no IDAT", [](PNGLAYOUT& p) { p.WithIdat = false; }},
      {"no IEND", [](PNGLAYOUT& p) { p.WithIend = false; }},
      {"IEND with data", [](PNGLAYOUT& p) { p.IendBody = {0}; }},
      {"rows a byte short", [](PNGLAYOUT& p) { p.Rows.pop_back(); }},
      {"rows a byte over", [](PNGLAYOUT& p) { p.Rows.push_back(0); }},
      {"a row over", [](PNGLAYOUT& p) { p.Height = 2; }},
      {"no rows", [](PNGLAYOUT& p) { p.Rows.clear(); }},
      {"filter type 5 in the first row", [](PNGLAYOUT& p) { p.Rows[0] = 5; }},
      {"filter type 5 in the last row", [](PNGLAYOUT& p) { p.Rows[20] = 5; }},
      {"filter type 255", [](PNGLAYOUT& p) { p.Rows[10] = 255; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PNGLAYOUT layout = Valid();
    c.Change(layout);
    ExpectRefused(Build(layout));
  }
}

TEST(PngImage, RefusesABrokenZlibStream) {
  const struct {
    const char* Name;
    std::function<void(BYTES&)> Change;
  } cases[] = {
      {"empty", [](BYTES& s) { s.clear(); }},
      {"the header alone", [](BYTES& s) { s.resize(2); }},
      {"method 7", [](BYTES& s) { s[0] = 0x77, FixCheckBits(s); }},
      {"a window over 32 KB", [](BYTES& s) { s[0] = 0x88, FixCheckBits(s); }},
      {"wrong check bits", [](BYTES& s) { s[1] ^= 1; }},
      {"a preset dictionary", [](BYTES& s) { s[1] |= 0x20, FixCheckBits(s); }},
      {"the Adler-32's low half", [](BYTES& s) { s.back() ^= 1; }},
      {"the Adler-32's high half", [](BYTES& s) { s[s.size() - 4] ^= 1; }},
      {"no Adler-32", [](BYTES& s) { s.resize(s.size() - 4); }},
      {"the deflate data a byte short", [](BYTES& s) { s.erase(s.end() - 5); }},
      {"a stored length its complement contradicts", [](BYTES& s) { s[5] ^= 1; }},
      {"block type 3", [](BYTES& s) { s.erase(s.begin() + 2, s.end() - 4), s.insert(s.begin() + 2, 0x07); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PNGLAYOUT layout = Valid();
    layout.Stream = ZlibStream(layout.Rows);
    c.Change(*layout.Stream);
    ExpectRefused(Build(layout));
  }
}

// Single bytes of a valid file changed: every chunk's CRC covers its type and
// data, and no length may reach past the end.
TEST(PngImage, RefusesDamagedBytes) {
  const BYTES valid = Build(Valid());
  const size_t idat = 8 + 25;  // the signature and IHDR before it
  const struct {
    const char* Name;
    size_t Offset;
    uint8_t Flip;
  } cases[] = {
      {"the signature's first byte", 0, 0x01},
      {"the signature's last byte", 7, 0x01},
      {"IHDR's length", 11, 0x01},
      {"IHDR's type", 12, 0x20},
      {"IHDR's width", 19, 0x01},
      {"IHDR's CRC", 29, 0x80},
      {"IDAT's length past the end", idat, 0x40},
      {"IDAT's length past 2^31", idat, 0x80},
      {"IDAT's data", idat + 12, 0x01},
      {"IDAT's CRC", valid.size() - 13, 0x01},
      {"IEND's type", valid.size() - 8, 0x01},
      {"IEND's CRC", valid.size() - 1, 0x01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    BYTES damaged = valid;
    damaged[c.Offset] ^= c.Flip;
    ExpectRefused(damaged);
  }
}

// Each prefix in a buffer of its own size: under the sanitizers a read past
// the end shows.
TEST(PngImage, RefusesEveryTruncation) {
  PNGLAYOUT layout = Valid();
  layout.IdatPiece = 9;
  const BYTES valid = Build(layout);
  UNZIP::PNGIMAGE image;
  ASSERT_TRUE(Decodes(valid, image));
  for (size_t size = 0; size < valid.size(); ++size) {
    const BYTES cut(valid.begin(), valid.begin() + size);
    EXPECT_FALSE(UNZIP::DecodePng(size ? cut.data() : nullptr, size, image)) << size << " bytes";
  }
}

// Rows over several stored blocks and output windows, and a side at the limit.
TEST(PngImage, DecodesLargeImages) {
  const std::pair<uint32_t, uint32_t> sizes[] = {{300, 100}, {UNZIP::PNG_MAX_SIDE, 2}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    PNGLAYOUT layout;
    layout.Width = size.first;
    layout.Height = size.second;
    layout.ColourType = 6;
    BYTES pixels;
    for (uint32_t y = 0; y < layout.Height; ++y) {
      layout.Rows.push_back(0);
      for (uint32_t x = 0; x < layout.Width; ++x)
        for (uint32_t c = 0; c < 4; ++c) {
          pixels.push_back(uint8_t(x * 7 + y * 13 + c * 61));
          layout.Rows.push_back(pixels.back());
        }
    }
    UNZIP::PNGIMAGE image;
    ASSERT_TRUE(Decodes(Build(layout), image));
    EXPECT_EQ(image.Width, int(size.first));
    EXPECT_EQ(image.Height, int(size.second));
    EXPECT_EQ(image.Pixels, Expected(pixels, 4));
    layout.Rows.push_back(0);
    ExpectRefused(Build(layout));
  }
}

// ---- the pictures the build draws (resources/artwork/make_artwork.py) ----

BYTES ReadArtwork(const std::string& name) {
  const std::string bytes = testfiles::ReadFile(std::string(ARVEX_ARTWORK_DIR) + "/" + name);
  return BYTES(bytes.begin(), bytes.end());
}

uint32_t Little32(const BYTES& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The finish page's picture: opaque, blue from top to bottom.
TEST(PngImage, DecodesTheFinishPicture) {
  const BYTES png = ReadArtwork("picture_2070.png");
  UNZIP::PNGIMAGE image;
  ASSERT_TRUE(Decodes(png, image)) << png.size() << " bytes";
  EXPECT_EQ(image.Width, 112);
  EXPECT_EQ(image.Height, 216);
  EXPECT_TRUE(std::all_of(image.Pixels.begin(), image.Pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; }));
  for (uint32_t corner : {image.Pixels.front(), image.Pixels[111], image.Pixels[215 * 112], image.Pixels.back()}) {
    const uint32_t blue = corner & 0xFF, green = (corner >> 8) & 0xFF, red = (corner >> 16) & 0xFF;
    EXPECT_GT(blue, red) << std::hex << corner;
    EXPECT_GT(blue, green) << std::hex << corner;
  }
}

// Every image of every icon group, filtered row by row as the writer chose:
// at its size, transparent around opaque shapes.
TEST(PngImage, DecodesEveryIconImage) {
  for (int id : {1, 2, 3, 100, 250, 251, 260, 270, 280, 290, 500, 510, 520, 521, 550, 551}) {
    const BYTES ico = ReadArtwork("icon_" + std::to_string(id) + ".ico");
    ASSERT_GE(ico.size(), 6u) << id;
    const size_t count = size_t(ico[4]) | size_t(ico[5]) << 8;
    ASSERT_GE(ico.size(), 6 + 16 * count) << id;
    for (size_t i = 0; i < count; ++i) {
      const size_t entry = 6 + 16 * i;
      const int side = ico[entry] ? ico[entry] : 256;
      SCOPED_TRACE("icon " + std::to_string(id) + " at " + std::to_string(side));
      const uint32_t length = Little32(ico, entry + 8), offset = Little32(ico, entry + 12);
      ASSERT_LE(size_t(offset) + length, ico.size());
      UNZIP::PNGIMAGE image;
      ASSERT_TRUE(UNZIP::DecodePng(ico.data() + offset, length, image));
      EXPECT_EQ(image.Width, side);
      EXPECT_EQ(image.Height, side);
      EXPECT_TRUE(std::any_of(image.Pixels.begin(), image.Pixels.end(), [](uint32_t p) { return p >> 24 == 0; }));
      EXPECT_TRUE(std::any_of(image.Pixels.begin(), image.Pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; }));
    }
  }
}

}  // namespace
