// Decoding of the archive records.
#include "unzip/records.h"

#include <cstring>
#include <initializer_list>

namespace UNZIP {

namespace {

// Everything after the leading 0x50.
const uint8_t SIGNATURE_TAILS[][3] = {
    {0x4B, 0x03, 0x04}, {0x4B, 0x01, 0x02}, {0x4B, 0x05, 0x06}, {0x4B, 0x06, 0x06}, {0x4B, 0x06, 0x07}};
constexpr int SIGNATURES = int(sizeof(SIGNATURE_TAILS) / sizeof(SIGNATURE_TAILS[0]));

constexpr uint16_t ZIP64_EXTRA_ID = 0x0001;

}  // namespace

const uint8_t* Signature(SIGNATURE which) {
  static uint8_t signatures[SIGNATURES][4];
  static bool made = false;
  if (!made) {
    for (int i = 0; i < SIGNATURES; ++i) {
      signatures[i][0] = 0x50;
      std::memcpy(signatures[i] + 1, SIGNATURE_TAILS[i], 3);
    }
    made = true;
  }
  return signatures[which];
}

bool HasSignature(const uint8_t* bytes, SIGNATURE which) { return std::memcmp(bytes, Signature(which), 4) == 0; }

void ENDRECORD::Decode(const uint8_t* p) {
  ThisDisk = Get16(p + 4);
  CentralDisk = Get16(p + 6);
  EntriesHere = Get16(p + 8);
  Entries = Get16(p + 10);
  CentralSize = Get32(p + 12);
  CentralOffset = Get32(p + 16);
  CommentLength = Get16(p + 20);
}

bool ENDRECORD::Saturated() const {
  return ThisDisk == SATURATED16 || CentralDisk == SATURATED16 || EntriesHere == SATURATED16 ||
         Entries == SATURATED16 || CentralSize == SATURATED32 || CentralOffset == SATURATED32;
}

void ENDRECORD::DecodeZip64(const uint8_t* p) {
  ThisDisk = Get32(p + 16);
  CentralDisk = Get32(p + 20);
  EntriesHere = Get64(p + 24);
  Entries = Get64(p + 32);
  CentralSize = Get64(p + 40);
  CentralOffset = Get64(p + 48);
}

void ZIP64LOCATOR::Decode(const uint8_t* p) {
  EndDisk = Get32(p + 4);
  EndOffset = Get64(p + 8);
  Disks = Get32(p + 16);
}

bool ApplyZip64Extra(const uint8_t* extra, size_t length, uint64_t* size, uint64_t* compressedSize,
                     uint64_t* localOffset, uint32_t* disk) {
  size_t at = 0;
  while (at + 4 <= length) {
    const uint16_t id = Get16(extra + at);
    const size_t blockLength = Get16(extra + at + 2);
    const uint8_t* block = extra + at + 4;
    if (blockLength > length - at - 4) return false;
    at += 4 + blockLength;
    if (id != ZIP64_EXTRA_ID) continue;
    size_t used = 0;
    for (uint64_t* field : {size, compressedSize, localOffset}) {
      if (!field || *field != SATURATED32) continue;
      if (blockLength - used < 8) return false;
      *field = Get64(block + used);
      used += 8;
    }
    if (disk && *disk == SATURATED16) {
      if (blockLength - used < 4) return false;
      *disk = Get32(block + used);
    }
    return true;
  }
  return true;
}

void CENTRALENTRY::Decode(const uint8_t* p) {
  MadeByHost = p[5];
  NeededVersion = p[6];
  NeededHost = p[7];
  Flags = Get16(p + 8);
  Method = Get16(p + 10);
  Time = Get16(p + 12);
  Date = Get16(p + 14);
  Crc = Get32(p + 16);
  CompressedSize = Get32(p + 20);
  Size = Get32(p + 24);
  NameLength = Get16(p + 28);
  ExtraLength = Get16(p + 30);
  CommentLength = Get16(p + 32);
  DiskStart = Get16(p + 34);
  InternalAttributes = Get16(p + 36);
  ExternalAttributes = Get32(p + 38);
  LocalOffset = Get32(p + 42);
}

void LOCALHEADER::Decode(const uint8_t* p) {
  NeededVersion = Get16(p + 4);
  Flags = Get16(p + 6);
  Method = Get16(p + 8);
  Time = Get16(p + 10);
  Date = Get16(p + 12);
  Crc = Get32(p + 14);
  CompressedSize = Get32(p + 18);
  Size = Get32(p + 22);
  NameLength = Get16(p + 26);
  ExtraLength = Get16(p + 28);
}

STRING MemberName(const uint8_t* bytes, size_t length, bool lowerCase) {
  STRING name("");
  name.Append(reinterpret_cast<const char*>(bytes), int(length));
  // A NUL inside the field ends the name, as it would for any C string reader.
  name.Truncate(int(std::strlen(name.Text())));
  if (lowerCase)
    for (int i = 0; i < name.Length(); ++i)
      if (name.Buffer[i] >= 'A' && name.Buffer[i] <= 'Z') name.Buffer[i] = char(name.Buffer[i] + 32);
  return name;
}

}  // namespace UNZIP
