// Throughput of the PKZIP 1.x decoders (explode, unshrink, unreduce) on the
// only such data at hand: the members of the legacy test archives, each
// decoded over and over through the 32 KB window (CRC included).
//   legacy_bench FIXTURES_DIR [--seconds S]
// FIXTURES_DIR is tests/fixtures/legacy-zip; EXPECTED.tsv there lists the
// members (method, flags, sizes, CRC), found in each archive by local header.
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "benchutil.h"
#include "unzip/decoder.h"

namespace {

struct MEMBER {
  std::string Archive, Name;
  int Method;
  uint16_t Flags;
  uint32_t Crc;
  std::vector<uint8_t> Packed;
  uint64_t Size;
};

class NULLSINK : public UNZIP::OUTPUTSINK {
 public:
  bool Write(const uint8_t*, size_t) override { return true; }
};

uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The member's data: after the local header whose method, CRC and sizes match.
bool FindData(const std::vector<uint8_t>& zip, MEMBER& m, uint32_t csize) {
  for (size_t at = 0; at + 30 <= zip.size(); ++at) {
    const uint8_t* h = zip.data() + at;
    if (Le(h, 4) != 0x04034b50 || int(Le(h + 8, 2)) != m.Method || Le(h + 14, 4) != m.Crc ||
        Le(h + 18, 4) != csize || Le(h + 22, 4) != m.Size)
      continue;
    const size_t data = at + 30 + Le(h + 26, 2) + Le(h + 28, 2);
    if (data + csize > zip.size()) return false;
    m.Packed.assign(zip.begin() + data, zip.begin() + data + csize);
    return true;
  }
  return false;
}

int Decode(const MEMBER& m, uint32_t* crc) {
  UNZIP::MEMORYINPUT source(m.Packed.data(), m.Packed.size());
  NULLSINK sink;
  UNZIP::OUTPUTWINDOW window(sink);
  int r;
  if (m.Method == 1) {
    r = UNZIP::Unshrink(source, window, m.Size);
  } else if (m.Method >= 2 && m.Method <= 5) {
    r = UNZIP::Unreduce(source, window, m.Method - 1, m.Size);
  } else {
    uint64_t consumed = 0;
    r = UNZIP::Explode(source, window, m.Flags, m.Packed.size(), m.Size, &consumed);
    if (r == UNZIP::DECODE_WARNING) r = UNZIP::DECODE_OK;
  }
  if (r == UNZIP::DECODE_OK && !window.Flush()) r = UNZIP::DECODE_WRITEERROR;
  *crc = window.Crc();
  return r;
}

std::string Group(const MEMBER& m) {
  if (m.Method == 1) return "unshrink";
  if (m.Method <= 5) return "unreduce, factor " + std::to_string(m.Method - 1);
  return std::string("explode, ") + ((m.Flags & 2) ? "8K" : "4K") + " dictionary, " +
         ((m.Flags & 4) ? "3 trees" : "2 trees");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: legacy_bench FIXTURES_DIR [--seconds S]\n");
    return 2;
  }
  const std::string dir = argv[1];
  double seconds = 0.5;
  if (argc >= 4 && !std::strcmp(argv[2], "--seconds")) seconds = std::atof(argv[3]);

  std::ifstream tsv(dir + "/EXPECTED.tsv");
  std::string line;
  std::getline(tsv, line);  // column names
  std::vector<MEMBER> members;
  std::set<std::tuple<int, int, uint32_t, uint32_t>> seen;  // the same data in several archives
  while (std::getline(tsv, line)) {
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
    if (f.size() < 9) continue;
    MEMBER m;
    m.Archive = f[0] + "/" + f[1];
    m.Name = f[2];
    m.Method = std::stoi(f[3]);
    m.Flags = uint16_t(std::stoul(f[4], nullptr, 16));
    const uint32_t csize = uint32_t(std::stoul(f[6]));
    m.Size = std::stoull(f[7]);
    m.Crc = uint32_t(std::stoul(f[8], nullptr, 16));
    if (m.Method < 1 || m.Method > 6) continue;  // stored members: not a legacy method
    if (!seen.insert({m.Method, m.Flags, m.Crc, csize}).second) continue;
    if (!FindData(BENCH::LoadFile(dir + "/" + m.Archive), m, csize)) {
      std::fprintf(stderr, "%s: member %s not found\n", m.Archive.c_str(), m.Name.c_str());
      return 1;
    }
    members.push_back(std::move(m));
  }

  std::printf("Legacy methods: fixture members decoded repeatedly through the window (CRC included)\n\n");
  std::printf("%-36s %-42s %7s %7s %8s\n", "method", "member", "csize", "usize", "MB/s");
  std::map<std::string, std::pair<double, double>> groups;  // bytes, seconds
  for (const MEMBER& m : members) {
    uint32_t crc = 0;
    if (Decode(m, &crc) != UNZIP::DECODE_OK || crc != m.Crc) {
      std::fprintf(stderr, "%s %s: wrong output\n", m.Archive.c_str(), m.Name.c_str());
      return 1;
    }
    // One pass decodes about 4 MB, so the clock's resolution does not matter.
    const int repeats = int(4000000 / m.Size) + 1;
    const double t = BENCH::BestSeconds(
        [&] {
          for (int i = 0; i < repeats; ++i) Decode(m, &crc);
        },
        3, seconds);
    const double bytes = double(m.Size) * repeats;
    const std::string group = Group(m);
    groups[group].first += bytes;
    groups[group].second += t;
    std::printf("%-36s %-42s %7zu %7llu %8.1f\n", group.c_str(),
                (m.Archive.substr(m.Archive.find('/') + 1) + ":" + m.Name).c_str(), m.Packed.size(),
                (unsigned long long)m.Size, BENCH::MBps(bytes, t));
  }
  std::printf("\n%-36s %8s\n", "per method (all its members)", "MB/s");
  for (const auto& g : groups)
    std::printf("%-36s %8.1f\n", g.first.c_str(), BENCH::MBps(g.second.first, g.second.second));
  return 0;
}
