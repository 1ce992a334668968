// Small ZIP archives made by the tests themselves.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "unzip/decoder.h"

// One member of a made archive, with the oddities some archives have.
struct STOREDMEMBER {
  std::string Name;  // in the central directory
  std::string Data;
  const char* LocalName = nullptr;  // in the local header, when other than Name
  bool BadCrc = false;
  uint32_t MadeBy = (3u << 8) | 20u;        // host in the high byte: 3 Unix, 0 MS-DOS
  uint32_t Attributes = 0100644u << 16;     // external; 0x08 with an MS-DOS host: a volume label
  int LocalOf = -1;  // >= 0: no local header of its own, the central entry points at that member's
};

// A stored-method archive laid out as the ZIP format note says. before
// lies in front of the archive, with the offsets not moved for it (as a
// self-extracting stub leaves them); between lies after the central directory,
// counted in its size (as a signature block would be). moved: the offsets
// count from the start of before, as in an archive appended to a program.
inline std::string StoredZipOf(const std::vector<STOREDMEMBER>& members, const std::string& before = "",
                               const std::string& between = "", bool moved = false) {
  auto u16 = [](std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& s, uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  const uint32_t dosTime = 12 << 11, dosDate = (41 << 9) | (6 << 5) | 10;
  std::string out, central;
  std::vector<uint32_t> offsets;
  const uint32_t base = moved ? uint32_t(before.size()) : 0;
  for (const STOREDMEMBER& m : members) {
    uint32_t crc = UNZIP::Crc32Update(0, reinterpret_cast<const uint8_t*>(m.Data.data()), m.Data.size());
    if (m.BadCrc) crc ^= 1;  // a damaged member for the failure paths
    const uint32_t size = uint32_t(m.Data.size());
    const uint32_t offset = m.LocalOf >= 0 ? offsets[size_t(m.LocalOf)] : base + uint32_t(out.size());
    offsets.push_back(offset);
    if (m.LocalOf < 0) {
      const std::string local = m.LocalName ? m.LocalName : m.Name;
      u32(out, 0x04034B50);
      for (uint32_t v : {20u, 0u, 0u, dosTime, dosDate}) u16(out, v);
      for (uint32_t v : {crc, size, size}) u32(out, v);
      u16(out, uint32_t(local.size()));
      u16(out, 0);
      out += local + m.Data;
    }
    u32(central, 0x02014B50);
    for (uint32_t v : {m.MadeBy, 20u, 0u, 0u, dosTime, dosDate}) u16(central, v);
    for (uint32_t v : {crc, size, size}) u32(central, v);
    for (uint32_t v : {uint32_t(m.Name.size()), 0u, 0u, 0u, 0u}) u16(central, v);
    u32(central, m.Attributes);
    u32(central, offset);
    central += m.Name;
  }
  const uint32_t count = uint32_t(members.size()), centralOffset = base + uint32_t(out.size());
  out = before + out + central + between;
  u32(out, 0x06054B50);
  for (uint32_t v : {0u, 0u, count, count}) u16(out, v);
  u32(out, uint32_t(central.size() + between.size()));
  u32(out, centralOffset);
  u16(out, 0);
  return out;
}

// A stored-method archive, Unix host; the member named badCrcMember carries a wrong CRC.
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members,
                             const std::string& badCrcMember = "") {
  std::vector<STOREDMEMBER> stored;
  for (const auto& m : members) {
    STOREDMEMBER member;
    member.Name = m.first;
    member.Data = m.second;
    member.BadCrc = m.first == badCrcMember;
    stored.push_back(member);
  }
  return StoredZipOf(stored);
}
