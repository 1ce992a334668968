// The ZIP records the engine reads, decoded from their little-endian bytes:
// the end record, the central and local headers, and the ZIP64 records that
// hold what does not fit their 16- and 32-bit fields. The signatures are assembled at run time from their first byte and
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
constexpr int ZIP64LOCATOR_SIZE = 20;
constexpr int ZIP64END_SIZE = 56;  // without its extensible data

// A 16- or 32-bit field holding this says the value is in a ZIP64 record.
constexpr uint16_t SATURATED16 = 0xFFFF;
constexpr uint32_t SATURATED32 = 0xFFFFFFFF;

enum SIGNATURE { SIG_LOCAL, SIG_CENTRAL, SIG_END, SIG_ZIP64END, SIG_ZIP64LOCATOR };
// The four bytes of a signature ("PK" and two more).
const uint8_t* Signature(SIGNATURE which);
bool HasSignature(const uint8_t* bytes, SIGNATURE which);

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
inline uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32); }

// The end record, its fields widened to what the ZIP64 end record holds.
struct ENDRECORD {
  uint32_t ThisDisk = 0;
  uint32_t CentralDisk = 0;
  uint64_t EntriesHere = 0;
  uint64_t Entries = 0;
  uint64_t CentralSize = 0;
  uint64_t CentralOffset = 0;
  uint16_t CommentLength = 0;
  void Decode(const uint8_t* p);
  // Whether a field is saturated, so that a ZIP64 end record may hold it.
  bool Saturated() const;
  // The fields of a ZIP64 end record (ZIP64END_SIZE bytes) replace these.
  void DecodeZip64(const uint8_t* p);
};

// The ZIP64 end record locator, just before the end record.
struct ZIP64LOCATOR {
  uint32_t EndDisk = 0;    // disk holding the ZIP64 end record
  uint64_t EndOffset = 0;  // its offset from the archive's start
  uint32_t Disks = 0;      // number of disks
  void Decode(const uint8_t* p);
};

// The fields saturated in a header, replaced by the ZIP64 extended
// information extra field (id 0x0001) of its extra field. That block holds
// one value for each saturated field, in this order: uncompressed size,
// compressed size, local header offset (8 bytes each), disk (4 bytes); a
// null pointer is a field the header does not have. False when the block is
// too short for the saturated fields, or the extra field cannot be walked.
// Without such a block the fields keep their 32-bit values.
bool ApplyZip64Extra(const uint8_t* extra, size_t length, uint64_t* size, uint64_t* compressedSize,
                     uint64_t* localOffset, uint32_t* disk);

struct CENTRALENTRY {
  uint8_t MadeByHost = 0;
  uint8_t NeededVersion = 0;
  uint8_t NeededHost = 0;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint16_t Time = 0;
  uint16_t Date = 0;
  uint32_t Crc = 0;
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
  uint16_t CommentLength = 0;
  uint32_t DiskStart = 0;
  uint16_t InternalAttributes = 0;
  uint32_t ExternalAttributes = 0;
  uint64_t LocalOffset = 0;
  // Filled by the reader.
  STRING Name{""};
  NAMEFLAGS NameFlags;
  uint64_t Position = 0;  // where the entry's header lies in the file
  void Decode(const uint8_t* p);
  bool Encrypted() const { return (Flags & 0x0001) != 0; }
  bool HasDescriptor() const { return (Flags & 0x0008) != 0; }
  bool PatchData() const { return (Flags & 0x0020) != 0; }
  // Whether a size, the offset or the disk is saturated: the extra field holds it.
  bool NeedsZip64() const {
    return Size == SATURATED32 || CompressedSize == SATURATED32 || LocalOffset == SATURATED32 ||
           DiskStart == SATURATED16;
  }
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
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
  void Decode(const uint8_t* p);
  bool NeedsZip64() const { return Size == SATURATED32 || CompressedSize == SATURATED32; }
};

// A member name as the archive stores it, lower-cased when its flags say so.
STRING MemberName(const uint8_t* bytes, size_t length, bool lowerCase);

}  // namespace UNZIP
