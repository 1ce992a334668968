// Programs with an archive appended, as the one-file form of a distribution
// is made: a minimal PE image for the portable tests (the Windows tests take
// the real setup.exe), the archive after it, and a certificate table after
// that where the security directory says, as a signing tool leaves it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storedzip.h"

namespace appended {

inline void Put16(std::string& bytes, size_t at, uint32_t value) {
  bytes[at] = char(value & 0xFF);
  bytes[at + 1] = char((value >> 8) & 0xFF);
}
inline void Put32(std::string& bytes, size_t at, uint32_t value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}
inline uint32_t Get32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
         uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// A PE32 image: headers, one section of 0x200 bytes at 0x200; symbols: a COFF
// symbol table and its names after the section, as an unstripped build has.
inline std::string MinimalProgram(bool symbols = false) {
  std::string image(0x400, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, 0x40);
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  Put16(image, 0x44, 0x14C);  // i386
  Put16(image, 0x46, 1);      // one section
  Put16(image, 0x54, 224);    // the optional header of PE32
  Put16(image, 0x58, 0x10B);
  Put32(image, 0x58 + 92, 16);  // data directories
  const size_t section = 0x58 + 224;
  image.replace(section, 5, ".text");
  Put32(image, section + 16, 0x200);
  Put32(image, section + 20, 0x200);
  if (symbols) {
    Put32(image, 0x4C, 0x400);
    Put32(image, 0x50, 2);
    image += std::string(2 * 18, 's');
    std::string names(12, 'n');
    Put32(names, 0, 12);
    image += names;
  }
  return image;
}

// The program with a stored archive of the members after it, its offsets
// counted from the file's start.
inline std::string SingleFileOf(const std::string& program,
                                const std::vector<std::pair<std::string, std::string>>& members,
                                const std::string& badCrcMember = "") {
  std::vector<STOREDMEMBER> stored;
  for (const auto& m : members) {
    STOREDMEMBER member;
    member.Name = m.first;
    member.Data = m.second;
    member.BadCrc = m.first == badCrcMember;
    stored.push_back(member);
  }
  return StoredZipOf(stored, program, "", true);
}

// Where the security directory of a PE image lies.
inline size_t SecurityDirectory(const std::string& image) {
  const size_t pe = Get32(image, 0x3C);
  const bool pe32 = uint8_t(image[pe + 24]) == 0x0B && uint8_t(image[pe + 25]) == 0x01;
  return pe + 24 + (pe32 ? 96 : 112) + 4 * 8;
}

// The file as a signing tool leaves it: zeros up to the next multiple of 8,
// the certificate table, and the security directory naming it.
inline std::string Signed(std::string file, const std::string& certificate = std::string(1200, 'c')) {
  file.append((8 - file.size() % 8) % 8, '\0');
  const size_t start = file.size();
  std::string table(8, '\0');
  Put32(table, 0, uint32_t(8 + certificate.size()));
  Put16(table, 4, 0x200);
  Put16(table, 6, 2);
  table += certificate;
  file += table;
  Put32(file, SecurityDirectory(file), uint32_t(start));
  Put32(file, SecurityDirectory(file) + 4, uint32_t(table.size()));
  return file;
}

}  // namespace appended
