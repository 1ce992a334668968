// ZIP64 archives made by the tests themselves: stored members whose sizes,
// offsets and count live in the ZIP64 records, each record optional, so that
// a test can take one away or damage it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "unzip/decoder.h"

// Which values go to the ZIP64 records (their 32-bit fields then hold 0xFFFFFFFF or 0xFFFF).
struct ZIP64LAYOUT {
  bool CentralSizes = true;   // both sizes in the central entry's extra field
  bool CentralOffset = true;  // the local header's offset there too
  bool LocalSizes = true;     // both sizes in the local header's extra field
  bool EndRecord = true;      // a ZIP64 end record and its locator
  bool SaturatedEnd = true;   // the end record's own fields saturated (else they hold the values too)
  uint64_t Gap = 0;           // bytes of zeros after the members' data, before the central directory
  uint64_t ClaimedSize = 0;   // when not 0, the uncompressed size the central entries claim
};

// Where the parts of a made archive lie.
struct ZIP64PARTS {
  std::string Head;     // local headers and data, then the central directory and the end records
  uint64_t Gap = 0;     // zeros that belong after the local part (not in Head: the file may leave them sparse)
  size_t LocalEnd = 0;  // where in Head the gap goes
  std::vector<size_t> Central;  // each central entry's place in the archive (gap included)
  uint64_t Zip64End = 0;        // the ZIP64 end record's place; 0: none
  uint64_t Locator = 0;
  uint64_t End = 0;
  // The archive as one string (the gap written out).
  std::string Bytes() const { return Head.substr(0, LocalEnd) + std::string(size_t(Gap), '\0') + Head.substr(LocalEnd); }
};

namespace zip64 {

inline void U16(std::string& s, uint64_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
inline void U32(std::string& s, uint64_t v) {
  U16(s, v & 0xFFFF);
  U16(s, (v >> 16) & 0xFFFF);
}
inline void U64(std::string& s, uint64_t v) {
  U32(s, v & 0xFFFFFFFFu);
  U32(s, v >> 32);
}

}  // namespace zip64

inline ZIP64PARTS Zip64Parts(const std::vector<std::pair<std::string, std::string>>& members,
                             const ZIP64LAYOUT& layout = {}) {
  using namespace zip64;
  const uint64_t dosTime = 12 << 11, dosDate = (41 << 9) | (6 << 5) | 10;
  const uint64_t full32 = 0xFFFFFFFFu;
  ZIP64PARTS parts;
  std::string& out = parts.Head;
  std::string central;
  std::vector<uint64_t> offsets;
  for (const auto& m : members) {
    const uint32_t crc = UNZIP::Crc32Update(0, reinterpret_cast<const uint8_t*>(m.second.data()), m.second.size());
    const uint64_t size = m.second.size();
    const uint64_t offset = out.size();
    offsets.push_back(offset);
    std::string localExtra;
    if (layout.LocalSizes) {
      U16(localExtra, 1);
      U16(localExtra, 16);
      U64(localExtra, size);
      U64(localExtra, size);
    }
    U32(out, 0x04034B50);
    for (uint64_t v : std::initializer_list<uint64_t>{45ull, 0ull, 0ull, dosTime, dosDate}) U16(out, v);
    U32(out, crc);
    U32(out, layout.LocalSizes ? full32 : size);
    U32(out, layout.LocalSizes ? full32 : size);
    U16(out, m.first.size());
    U16(out, localExtra.size());
    out += m.first + localExtra + m.second;
  }
  parts.LocalEnd = out.size();
  parts.Gap = layout.Gap;
  for (size_t i = 0; i < members.size(); ++i) {
    const auto& m = members[i];
    const uint32_t crc = UNZIP::Crc32Update(0, reinterpret_cast<const uint8_t*>(m.second.data()), m.second.size());
    const uint64_t size = m.second.size();
    const uint64_t claimed = layout.ClaimedSize ? layout.ClaimedSize : size;
    std::string extra;
    if (layout.CentralSizes || layout.CentralOffset) {
      std::string values;
      if (layout.CentralSizes) {
        U64(values, claimed);
        U64(values, size);
      }
      if (layout.CentralOffset) U64(values, offsets[i]);
      U16(extra, 1);
      U16(extra, values.size());
      extra += values;
    }
    parts.Central.push_back(size_t(parts.LocalEnd + parts.Gap + central.size()));
    U32(central, 0x02014B50);
    for (uint64_t v : std::initializer_list<uint64_t>{(3ull << 8) | 45ull, 45ull, 0ull, 0ull, dosTime, dosDate}) U16(central, v);
    U32(central, crc);
    U32(central, layout.CentralSizes ? full32 : size);
    U32(central, layout.CentralSizes ? full32 : claimed);
    for (uint64_t v : std::initializer_list<uint64_t>{uint64_t(m.first.size()), uint64_t(extra.size()), 0ull, 0ull, 0ull}) U16(central, v);
    U32(central, 0100644u << 16);
    U32(central, layout.CentralOffset ? full32 : offsets[i]);
    central += m.first + extra;
  }
  const uint64_t centralOffset = parts.LocalEnd + parts.Gap;
  const uint64_t count = members.size();
  out += central;
  uint64_t at = centralOffset + central.size();
  if (layout.EndRecord) {
    parts.Zip64End = at;
    U32(out, 0x06064B50);
    U64(out, 44);  // what follows this field
    U16(out, (3u << 8) | 45u);
    U16(out, 45);
    U32(out, 0);
    U32(out, 0);
    U64(out, count);
    U64(out, count);
    U64(out, central.size());
    U64(out, centralOffset);
    parts.Locator = at + 56;
    U32(out, 0x07064B50);
    U32(out, 0);
    U64(out, parts.Zip64End);
    U32(out, 1);
    at += 56 + 20;
  }
  parts.End = at;
  const bool saturated = layout.EndRecord && layout.SaturatedEnd;
  U32(out, 0x06054B50);
  U16(out, 0);
  U16(out, 0);
  U16(out, saturated ? 0xFFFF : count);
  U16(out, saturated ? 0xFFFF : count);
  U32(out, saturated ? full32 : central.size());
  U32(out, saturated ? full32 : centralOffset);
  U16(out, 0);
  return parts;
}

inline std::string Zip64Archive(const std::vector<std::pair<std::string, std::string>>& members,
                                const ZIP64LAYOUT& layout = {}) {
  return Zip64Parts(members, layout).Bytes();
}
