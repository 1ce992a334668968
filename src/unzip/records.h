// The three ZIP records the engine reads, decoded from their little-endian
// bytes. The signatures are assembled at run time from their first byte and
// the rest, so that the program itself holds no byte sequence that a
// signature search would take for an archive record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/strings.h"
#include "unzip/names.h"

namespace UNZIP {

constexpr int ENDRECORD_SIZE = 22;
constexpr int CENTRALHEADER_SIZE = 46;
constexpr int LOCALHEADER_SIZE = 30;

enum SIGNATURE { SIG_LOCAL, SIG_CENTRAL, SIG_END };
// The four bytes of a signature ("PK" and two more).
const uint8_t* Signature(SIGNATURE which);
bool HasSignature(const uint8_t* bytes, SIGNATURE which);

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

struct ENDRECORD {
  uint16_t ThisDisk = 0;
  uint16_t CentralDisk = 0;
  uint16_t EntriesHere = 0;
  uint16_t Entries = 0;
  uint32_t CentralSize = 0;
  uint32_t CentralOffset = 0;
  uint16_t CommentLength = 0;
  void Decode(const uint8_t* p);
};

struct CENTRALENTRY {
  uint8_t MadeByHost = 0;
  uint8_t NeededVersion = 0;
  uint8_t NeededHost = 0;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint16_t Time = 0;
  uint16_t Date = 0;
  uint32_t Crc = 0;
  uint32_t CompressedSize = 0;
  uint32_t Size = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
  uint16_t CommentLength = 0;
  uint16_t InternalAttributes = 0;
  uint32_t ExternalAttributes = 0;
  uint32_t LocalOffset = 0;
  // Filled by the reader.
  STRING Name{""};
  NAMEFLAGS NameFlags;
  uint64_t Position = 0;  // where the entry's header lies in the file
  void Decode(const uint8_t* p);
  bool Encrypted() const { return (Flags & 0x0001) != 0; }
  bool HasDescriptor() const { return (Flags & 0x0008) != 0; }
  // The whole entry: header, name, extra field and comment.
  uint64_t Length() const { return uint64_t(CENTRALHEADER_SIZE) + NameLength + ExtraLength + CommentLength; }
};

struct LOCALHEADER {
  uint16_t NeededVersion = 0;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint16_t Time = 0;
  uint16_t Date = 0;
  uint32_t Crc = 0;
  uint32_t CompressedSize = 0;
  uint32_t Size = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
  void Decode(const uint8_t* p);
};

// A member name as the archive stores it, lower-cased when its flags say so.
STRING MemberName(const uint8_t* bytes, size_t length, bool lowerCase);

}  // namespace UNZIP
