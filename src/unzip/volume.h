// VOLUMEINFO: the questions the name mapping asks the file system of the
// destination (is it FAT, does it take this name) and the two finishing
// touches of an extracted file (time stamp, attributes). The system
// implementation answers for the real volume; FAKEVOLUME lets tests pose as
// a FAT or 8.3-only volume on any machine.
#pragma once

#include <cstdint>

#include "base/strings.h"

namespace UNZIP {

class VOLUMEINFO {
 public:
  virtual ~VOLUMEINFO() = default;
  // Whether the volume holding folder ("" is the current folder) reports a
  // file system whose name begins with "FAT".
  virtual bool IsFat(const STRING& folder) = 0;
  // Whether the file system takes path as a name: looking it up fails neither
  // because the name is invalid nor because it is too long. A missing file is
  // accepted.
  virtual bool AcceptsName(const STRING& path) = 0;
  // Last-write time from an MS-DOS date and time, taken as local time.
  virtual bool SetFileTime(const STRING& path, uint16_t dosDate, uint16_t dosTime) = 0;
  virtual bool SetAttributes(const STRING& path, uint32_t bits) = 0;
};

// An MS-DOS date and time, taken as local time, in seconds since 1970; -1 when invalid.
int64_t DosTimeToUnix(uint16_t dosDate, uint16_t dosTime);

// The real volume of this build (Windows calls, or POSIX ones).
VOLUMEINFO& SystemVolume();

// A volume whose answers are set by the caller; time and attributes go to the
// system volume, so files are still really touched.
class FAKEVOLUME : public VOLUMEINFO {
 public:
  bool Fat = false;
  bool ShortNamesOnly = false;  // a last component beyond 8.3 is refused
  int MaxPath = 0;              // paths of this many characters or more are refused; 0: no limit

  bool IsFat(const STRING& folder) override;
  bool AcceptsName(const STRING& path) override;
  bool SetFileTime(const STRING& path, uint16_t dosDate, uint16_t dosTime) override;
  bool SetAttributes(const STRING& path, uint32_t bits) override;
};

}  // namespace UNZIP
