// PNG decoding for the program's own pictures: the chunks checked one by one,
// the IDAT data inflated in one piece, the rows unfiltered in place.
#include "unzip/pngimage.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "unzip/decoder.h"

namespace UNZIP {

namespace {

constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t CHUNK_FRAME = 12;  // length, type and CRC around the data
constexpr uint32_t MAX_CHUNK_LENGTH = 0x7FFFFFFF;
constexpr size_t ZLIB_HEADER = 2, ADLER_SIZE = 4;
constexpr uint32_t ADLER_BASE = 65521;
// Bytes summed before the Adler-32 sums are reduced: b stays below 2^32.
constexpr size_t ADLER_RUN = 4096;

constexpr uint32_t ChunkType(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
         uint32_t(uint8_t(name[3]));
}
constexpr uint32_t IHDR = ChunkType("IHDR");
constexpr uint32_t PLTE = ChunkType("PLTE");
constexpr uint32_t IDAT = ChunkType("IDAT");
constexpr uint32_t IEND = ChunkType("IEND");
constexpr uint32_t ANCILLARY = 0x20000000;  // lower-case first letter: safe to skip

inline uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The colour types the pictures use, with their bytes per pixel.
struct COLOURTYPE {
  uint8_t Type;
  uint8_t Channels;
};
constexpr COLOURTYPE COLOUR_TYPES[] = {{2, 3}, {6, 4}};

struct HEADER {
  uint32_t Width = 0;
  uint32_t Height = 0;
  size_t Channels = 0;
};

bool ReadHeader(const uint8_t* body, uint32_t length, HEADER& header) {
  if (length != 13) return false;
  header.Width = BigEndian32(body);
  header.Height = BigEndian32(body + 4);
  if (header.Width == 0 || header.Height == 0 || header.Width > PNG_MAX_SIDE || header.Height > PNG_MAX_SIDE)
    return false;
  // Bit depth 8; compression method, filter method and interlacing all 0.
  if (body[8] != 8 || body[10] != 0 || body[11] != 0 || body[12] != 0) return false;
  for (const COLOURTYPE& colour : COLOUR_TYPES)
    if (colour.Type == body[9]) header.Channels = colour.Channels;
  return header.Channels != 0;
}

// The header first, the IDAT chunks in one run, IEND last; every CRC checked.
// A suggested palette and ancillary chunks are skipped; bytes after IEND too.
bool ReadChunks(const uint8_t* data, size_t size, HEADER& header, std::vector<uint8_t>& zlibData) {
  if (size < sizeof(SIGNATURE) || std::memcmp(data, SIGNATURE, sizeof(SIGNATURE)) != 0) return false;
  enum { BEFORE_IDAT, IN_IDAT, AFTER_IDAT } state = BEFORE_IDAT;
  size_t pos = sizeof(SIGNATURE);
  for (bool first = true;; first = false) {
    if (size - pos < CHUNK_FRAME) return false;
    const uint32_t length = BigEndian32(data + pos);
    if (length > MAX_CHUNK_LENGTH || length > size - pos - CHUNK_FRAME) return false;
    const uint8_t* type = data + pos + 4;
    const uint8_t* body = type + 4;
    if (Crc32Update(0, type, 4 + size_t(length)) != BigEndian32(body + length)) return false;
    pos += CHUNK_FRAME + length;
    const uint32_t kind = BigEndian32(type);
    if (first) {
      if (kind != IHDR || !ReadHeader(body, length, header)) return false;
    } else if (kind == IDAT) {
      if (state == AFTER_IDAT) return false;
      state = IN_IDAT;
      zlibData.insert(zlibData.end(), body, body + length);
    } else if (kind == IEND) {
      return length == 0 && state != BEFORE_IDAT;
    } else if (kind == PLTE) {
      if (state != BEFORE_IDAT) return false;
    } else if (kind & ANCILLARY) {
      if (state == IN_IDAT) state = AFTER_IDAT;
    } else {
      return false;  // a second header or a critical chunk these images never have
    }
  }
}

// Collects the inflated rows; a byte past the image's size fails the write.
class ROWSINK : public OUTPUTSINK {
 public:
  ROWSINK(std::vector<uint8_t>& bytes, size_t limit) : Bytes(bytes), Limit(limit) {}
  bool Write(const uint8_t* data, size_t length) override {
    if (length > Limit - Bytes.size()) return false;
    Bytes.insert(Bytes.end(), data, data + length);
    return true;
  }

 private:
  std::vector<uint8_t>& Bytes;
  size_t Limit;
};

uint32_t Adler32(const uint8_t* data, size_t length) {
  uint32_t a = 1, b = 0;
  while (length > 0) {
    size_t run = length < ADLER_RUN ? length : ADLER_RUN;
    length -= run;
    for (; run > 0; --run) {
      a += *data++;
      b += a;
    }
    a %= ADLER_BASE;
    b %= ADLER_BASE;
  }
  return b << 16 | a;
}

// The zlib stream: its header, raw deflate data, the Adler-32 of what that
// inflates to, which must be exactly size bytes.
bool InflateZlib(const std::vector<uint8_t>& stream, size_t size, std::vector<uint8_t>& out) {
  if (stream.size() < ZLIB_HEADER + ADLER_SIZE) return false;
  const uint32_t method = stream[0], flags = stream[1];
  // Deflate with at most a 32 KB window, the check bits right, no preset dictionary.
  if ((method & 0x0F) != 8 || (method >> 4) > 7 || (method << 8 | flags) % 31 != 0 || (flags & 0x20) != 0)
    return false;
  MEMORYINPUT input(stream.data() + ZLIB_HEADER, stream.size() - ZLIB_HEADER - ADLER_SIZE);
  ROWSINK sink(out, size);
  std::unique_ptr<OUTPUTWINDOW> window(new (std::nothrow) OUTPUTWINDOW(sink));
  if (!window || Inflate(input, *window) != DECODE_OK || out.size() != size) return false;
  return Adler32(out.data(), out.size()) == BigEndian32(stream.data() + stream.size() - ADLER_SIZE);
}

// The five row filters undone in place. prior is the row above, already
// restored (zeros above the first row); bpp bytes make a pixel.
using UNFILTER = void (*)(uint8_t* row, const uint8_t* prior, size_t length, size_t bpp);

void UnfilterNone(uint8_t*, const uint8_t*, size_t, size_t) {}

void UnfilterSub(uint8_t* row, const uint8_t*, size_t length, size_t bpp) {
  for (size_t i = bpp; i < length; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
}

void UnfilterUp(uint8_t* row, const uint8_t* prior, size_t length, size_t) {
  for (size_t i = 0; i < length; ++i) row[i] = uint8_t(row[i] + prior[i]);
}

void UnfilterAverage(uint8_t* row, const uint8_t* prior, size_t length, size_t bpp) {
  for (size_t i = 0; i < bpp; ++i) row[i] = uint8_t(row[i] + (prior[i] >> 1));
  for (size_t i = bpp; i < length; ++i) row[i] = uint8_t(row[i] + ((row[i - bpp] + prior[i]) >> 1));
}

// Of left, above and above-left, the one nearest to left + above - above-left.
inline int PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

void UnfilterPaeth(uint8_t* row, const uint8_t* prior, size_t length, size_t bpp) {
  // At the left edge the predictor is the byte above.
  for (size_t i = 0; i < bpp; ++i) row[i] = uint8_t(row[i] + prior[i]);
  for (size_t i = bpp; i < length; ++i)
    row[i] = uint8_t(row[i] + PaethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
}

constexpr UNFILTER UNFILTERS[] = {UnfilterNone, UnfilterSub, UnfilterUp, UnfilterAverage, UnfilterPaeth};
constexpr size_t FILTER_TYPES = sizeof(UNFILTERS) / sizeof(UNFILTERS[0]);

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, PNGIMAGE& image) {
  image = PNGIMAGE();
  HEADER header;
  std::vector<uint8_t> zlibData;
  if (data == nullptr || !ReadChunks(data, size, header, zlibData)) return false;
  const size_t stride = size_t(header.Width) * header.Channels, line = 1 + stride;
  std::vector<uint8_t> rows;
  if (!InflateZlib(zlibData, size_t(header.Height) * line, rows)) return false;
  const std::vector<uint8_t> zeros(stride);
  const uint8_t* prior = zeros.data();
  for (size_t y = 0; y < header.Height; ++y) {
    uint8_t* row = rows.data() + y * line;
    if (row[0] >= FILTER_TYPES) return false;
    UNFILTERS[row[0]](row + 1, prior, stride, header.Channels);
    prior = row + 1;
  }
  std::vector<uint32_t> pixels(size_t(header.Width) * header.Height);
  uint32_t* out = pixels.data();
  for (size_t y = 0; y < header.Height; ++y) {
    const uint8_t* p = rows.data() + y * line + 1;
    for (size_t x = 0; x < header.Width; ++x, p += header.Channels) {
      const uint32_t alpha = header.Channels == 4 ? p[3] : 0xFF;
      *out++ = alpha << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
  }
  image.Width = int(header.Width);
  image.Height = int(header.Height);
  image.Pixels.swap(pixels);
  return true;
}

}  // namespace UNZIP
