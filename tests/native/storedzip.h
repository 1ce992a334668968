// Small ZIP archives made by the tests themselves.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "unzip/decoder.h"

// A stored-method archive, Unix host, laid out as the ZIP format note says;
// the member named badCrcMember carries a wrong CRC.
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members,
                             const std::string& badCrcMember = "") {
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
  for (const auto& m : members) {
    uint32_t crc = UNZIP::Crc32Update(0, reinterpret_cast<const uint8_t*>(m.second.data()), m.second.size());
    if (m.first == badCrcMember) crc ^= 1;  // a damaged member for the failure paths
    const uint32_t offset = uint32_t(out.size()), size = uint32_t(m.second.size());
    const uint32_t nameLength = uint32_t(m.first.size());
    u32(out, 0x04034B50);
    for (uint32_t v : {20u, 0u, 0u, dosTime, dosDate}) u16(out, v);
    for (uint32_t v : {crc, size, size}) u32(out, v);
    u16(out, nameLength);
    u16(out, 0);
    out += m.first + m.second;
    u32(central, 0x02014B50);
    for (uint32_t v : {(3u << 8) | 20u, 20u, 0u, 0u, dosTime, dosDate}) u16(central, v);
    for (uint32_t v : {crc, size, size}) u32(central, v);
    for (uint32_t v : {nameLength, 0u, 0u, 0u, 0u}) u16(central, v);
    u32(central, 0100644u << 16);
    u32(central, offset);
    central += m.first;
  }
  const uint32_t count = uint32_t(members.size()), centralOffset = uint32_t(out.size());
  out += central;
  u32(out, 0x06054B50);
  for (uint32_t v : {0u, 0u, count, count}) u16(out, v);
  u32(out, uint32_t(central.size()));
  u32(out, centralOffset);
  u16(out, 0);
  return out;
}
