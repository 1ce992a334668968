// Inflate throughput: UNZIP::Inflate through the 32 KB OUTPUTWINDOW against
// zlib's and libdeflate's raw inflaters, on the same deflate streams (each
// corpus file cut into 1 MiB pieces, each piece compressed by zlib at level 6).
//   inflate_bench [--passes N] [--only NAME] FILE...
// Each piece is decoded N times by every decoder in turn; the fastest run counts.
// Figures are MB/s of decompressed output (1 MB = 10^6 bytes).
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchutil.h"
#include "unzip/crc32.h"
#include "unzip/decoder.h"

namespace {

constexpr size_t PIECE = 1 << 20;

struct STREAM {
  const uint8_t* Original;
  size_t Size;
  std::vector<uint8_t> Packed;
  uint32_t Crc;
};

struct CATEGORY {
  std::string Name;
  std::vector<uint8_t> Data;
  std::vector<STREAM> Streams;
  size_t PackedBytes = 0;
};

// Discards the output; the window still adds every byte to the CRC.
class NULLSINK : public UNZIP::OUTPUTSINK {
 public:
  bool Write(const uint8_t*, size_t) override { return true; }
};

std::vector<uint8_t> RawDeflate(const uint8_t* data, size_t size) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::vector<uint8_t> out(deflateBound(&z, size));
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = unsigned(size);
  z.next_out = out.data();
  z.avail_out = unsigned(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void Prepare(CATEGORY& c) {
  for (size_t at = 0; at < c.Data.size(); at += PIECE) {
    STREAM s;
    s.Original = c.Data.data() + at;
    s.Size = std::min(PIECE, c.Data.size() - at);
    s.Packed = RawDeflate(s.Original, s.Size);
    s.Crc = UNZIP::Crc32Update(0, s.Original, s.Size);
    c.PackedBytes += s.Packed.size();
    c.Streams.push_back(std::move(s));
  }
}

// Each decoder decodes one stream and returns the CRC of what it produced
// (or, for the runs without CRC, 0 after checking nothing).
struct DECODER {
  const char* Name;
  bool Crc;  // whether the run includes the CRC-32 of the output
  uint32_t (*Decode)(const STREAM&, uint8_t* scratch);
  bool (*Available)() = nullptr;  // for decoders this processor may lack
  // Run untimed first: a CRC alone would otherwise read its bytes from
  // memory after the decoders, where the window's CRC reads them from cache.
  bool Warm = false;
};
// One run was not enough: the first CRC row after the decoders still came
// out at half the speed of the same code in the next row.
constexpr int WARM_RUNS = 2;

uint32_t OursDecode(const STREAM& s, uint8_t*) {
  UNZIP::MEMORYINPUT source(s.Packed.data(), s.Packed.size());
  NULLSINK sink;
  UNZIP::OUTPUTWINDOW window(sink);
  if (UNZIP::Inflate(source, window) != UNZIP::DECODE_OK || window.Total() != s.Size) std::abort();
  return window.Crc();
}

z_stream* ZlibStream() {
  static z_stream z{};
  static bool ready = false;
  if (!ready) {
    if (inflateInit2(&z, -15) != Z_OK) std::abort();
    ready = true;
  }
  return &z;
}

void ZlibInflate(const STREAM& s, uint8_t* out) {
  z_stream* z = ZlibStream();
  inflateReset(z);
  z->next_in = const_cast<uint8_t*>(s.Packed.data());
  z->avail_in = unsigned(s.Packed.size());
  z->next_out = out;
  z->avail_out = unsigned(PIECE);
  if (inflate(z, Z_FINISH) != Z_STREAM_END || z->total_out != s.Size) std::abort();
}

uint32_t ZlibDecode(const STREAM& s, uint8_t* out) {
  ZlibInflate(s, out);
  return 0;
}

uint32_t ZlibCrcDecode(const STREAM& s, uint8_t* out) {
  ZlibInflate(s, out);
  return uint32_t(crc32(0, out, unsigned(s.Size)));
}

libdeflate_decompressor* Libdeflate() {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  return d;
}

void LibdeflateInflate(const STREAM& s, uint8_t* out) {
  size_t produced = 0;
  if (libdeflate_deflate_decompress(Libdeflate(), s.Packed.data(), s.Packed.size(), out, PIECE,
                                    &produced) != LIBDEFLATE_SUCCESS ||
      produced != s.Size)
    std::abort();
}

uint32_t LibdeflateDecode(const STREAM& s, uint8_t* out) {
  LibdeflateInflate(s, out);
  return 0;
}

uint32_t LibdeflateCrcDecode(const STREAM& s, uint8_t* out) {
  LibdeflateInflate(s, out);
  return libdeflate_crc32(0, out, s.Size);
}

// libdeflate's CRC-32 alone: what a faster CRC would leave of the window's cost.
uint32_t LibdeflateCrcOnly(const STREAM& s, uint8_t*) {
  uint32_t crc = 0;
  for (size_t at = 0; at < s.Size; at += UNZIP::WINDOW_SIZE)
    crc = libdeflate_crc32(crc, s.Original + at, std::min<size_t>(UNZIP::WINDOW_SIZE, s.Size - at));
  return crc;
}

// Our CRC-32 alone, in window-sized steps as the window flushes: the path
// the window takes, and each path by name.
template <uint32_t (*CRC)(uint32_t, const uint8_t*, size_t)>
uint32_t CrcOnly(const STREAM& s, uint8_t*) {
  uint32_t crc = 0;
  for (size_t at = 0; at < s.Size; at += UNZIP::WINDOW_SIZE)
    crc = CRC(crc, s.Original + at, std::min<size_t>(UNZIP::WINDOW_SIZE, s.Size - at));
  return crc;
}

#ifdef UNZIP_CRC32_CLMUL
constexpr auto CRC32_CLMUL_ONLY = CrcOnly<UNZIP::Crc32Clmul>;
bool ClmulAvailable() { return UNZIP::Crc32PathAvailable(UNZIP::CRC32_CLMUL); }
#else
constexpr auto CRC32_CLMUL_ONLY = CrcOnly<UNZIP::Crc32Tables>;
bool ClmulAvailable() { return false; }
#endif

const DECODER DECODERS[] = {
    {"arvex Inflate (window + CRC)", true, OursDecode},
    {"zlib raw inflate", false, ZlibDecode},
    {"zlib raw inflate + crc32", true, ZlibCrcDecode},
    {"libdeflate", false, LibdeflateDecode},
    {"libdeflate + crc32", true, LibdeflateCrcDecode},
    {"arvex Crc32Update alone", true, CrcOnly<UNZIP::Crc32Update>, nullptr, true},
    {"  tables (slicing by 16)", true, CrcOnly<UNZIP::Crc32Tables>, nullptr, true},
    {"  PCLMULQDQ folding", true, CRC32_CLMUL_ONLY, ClmulAvailable, true},
    {"libdeflate_crc32 alone", true, LibdeflateCrcOnly, nullptr, true},
};
constexpr int OURS = 0, ZLIB = 1, CRC_ONLY = 5;
constexpr int DECODER_COUNT = sizeof DECODERS / sizeof DECODERS[0];

bool Available(int d) { return !DECODERS[d].Available || DECODERS[d].Available(); }

}  // namespace

int main(int argc, char** argv) {
  int passes = 7;
  const char* only = nullptr;  // for profiling: only the decoders whose name contains this
  std::vector<CATEGORY> categories;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--passes") && i + 1 < argc) {
      passes = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
      only = argv[++i];
    } else {
      CATEGORY c;
      c.Name = argv[i];
      const size_t slash = c.Name.rfind('/');
      if (slash != std::string::npos) c.Name = c.Name.substr(slash + 1);
      c.Data = BENCH::LoadFile(argv[i]);
      categories.push_back(std::move(c));
    }
  }
  if (categories.empty()) {
    std::fprintf(stderr, "usage: inflate_bench [--passes N] [--only NAME] FILE...\n");
    return 2;
  }

  std::printf("Inflate: 1 MiB pieces, zlib level 6 raw deflate; MB/s of output (thread CPU time), best of %d runs per piece\n\n",
              passes);
  std::vector<uint8_t> scratch(PIECE);
  // seconds[category][decoder]
  std::vector<std::vector<double>> best(categories.size(), std::vector<double>(DECODER_COUNT));
  size_t totalBytes = 0, totalPacked = 0;
  for (size_t ci = 0; ci < categories.size(); ++ci) {
    CATEGORY& c = categories[ci];
    Prepare(c);
    totalBytes += c.Data.size();
    totalPacked += c.PackedBytes;
    // Every decoder must reproduce the data before it is timed.
    for (int d = 0; d < DECODER_COUNT; ++d)
      for (const STREAM& s : c.Streams) {
        if (!Available(d)) continue;
        const uint32_t crc = DECODERS[d].Decode(s, scratch.data());
        const bool ok = DECODERS[d].Crc ? crc == s.Crc
                                        : std::memcmp(scratch.data(), s.Original, s.Size) == 0;
        if (!ok) {
          std::fprintf(stderr, "%s: wrong output on %s\n", DECODERS[d].Name, c.Name.c_str());
          return 1;
        }
      }
  }

  // Every piece is decoded `passes` times by each decoder in turn and only its
  // fastest time counts: a few milliseconds each, most runs see a quiet
  // machine even when other work shares it.
  for (size_t ci = 0; ci < categories.size(); ++ci)
    for (const STREAM& s : categories[ci].Streams) {
      std::vector<double> fastest(DECODER_COUNT, 1e30);
      for (int round = 0; round < passes; ++round)
        for (int d = 0; d < DECODER_COUNT; ++d) {
          if (!Available(d) || (only && !std::strstr(DECODERS[d].Name, only))) continue;
          for (int w = 0; w < WARM_RUNS && DECODERS[d].Warm; ++w) DECODERS[d].Decode(s, scratch.data());
          const double start = BENCH::CpuNow();
          DECODERS[d].Decode(s, scratch.data());
          fastest[d] = std::min(fastest[d], BENCH::CpuNow() - start);
        }
      for (int d = 0; d < DECODER_COUNT; ++d) best[ci][d] += fastest[d];
    }

  std::printf("%-30s", "decoder");
  for (const CATEGORY& c : categories) std::printf(" %11s", c.Name.c_str());
  std::printf(" %11s %9s\n", "all", "vs zlib");
  std::printf("%-30s", "  (size MB, deflate ratio)");
  for (const CATEGORY& c : categories)
    std::printf(" %5.1f %4.1f%%", c.Data.size() / 1e6, 100.0 * c.PackedBytes / c.Data.size());
  std::printf(" %5.1f %4.1f%%\n", totalBytes / 1e6, 100.0 * totalPacked / totalBytes);
  auto row = [&](const char* name, auto secondsOf) {
    std::printf("%-30s", name);
    double all = 0, zlibAll = 0;
    for (size_t ci = 0; ci < categories.size(); ++ci) {
      const double t = secondsOf(ci);
      all += t;
      zlibAll += best[ci][ZLIB];
      std::printf(" %11.1f", BENCH::MBps(categories[ci].Data.size(), t));
    }
    std::printf(" %11.1f %8.2fx\n", BENCH::MBps(totalBytes, all), zlibAll / all);
  };
  for (int d = 0; d < DECODER_COUNT; ++d)
    if (Available(d)) row(DECODERS[d].Name, [&](size_t ci) { return best[ci][d]; });
  // What the window's CRC costs, taken out again: the decoder's own speed.
  row("arvex Inflate, CRC subtracted",
      [&](size_t ci) { return best[ci][OURS] - best[ci][CRC_ONLY]; });
  return 0;
}
