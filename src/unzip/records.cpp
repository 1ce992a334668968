// Decoding of the archive records.
#include "unzip/records.h"

#include <cstring>

namespace UNZIP {

namespace {

// Everything after the leading 0x50.
const uint8_t SIGNATURE_TAILS[3][3] = {{0x4B, 0x03, 0x04}, {0x4B, 0x01, 0x02}, {0x4B, 0x05, 0x06}};

}  // namespace

const uint8_t* Signature(SIGNATURE which) {
  static uint8_t signatures[3][4];
  static bool made = false;
  if (!made) {
    for (int i = 0; i < 3; ++i) {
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
