// VOLUMEINFO: the questions the name mapping asks the file system of the
// destination (is it FAT, does it take this name), the file a member is
// written to and the two finishing touches of an extracted file (time stamp,
// attributes). The system implementation answers for the real volume;
// FAKEVOLUME lets tests pose as a FAT or 8.3-only volume, or one whose files
// are held by running programs, on any machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/stringarray.h"
#include "base/strings.h"

namespace UNZIP {

// A member's file while it is written: a new file of a free name beside its
// target, which takes the target's place only in Commit; or, for a target
// where nothing is, the new target itself, which Commit only finishes.
// Deleting one that was not committed removes the file.
class STAGEDFILE {
 public:
  virtual ~STAGEDFILE() = default;
  virtual bool Write(const uint8_t* data, size_t length) = 0;
  // Every byte written out; false after a write error (disk full).
  virtual bool Finish() = 0;
  // Last-write time from an MS-DOS date and time, taken as local time.
  virtual bool SetTime(uint16_t dosDate, uint16_t dosTime) = 0;
  // Replaces the target (which must not be read-only) and gives the file the
  // attributes; attributed tells whether they were set. False when the target
  // could not be replaced: the file then goes with this object, unless
  // Schedule keeps it.
  virtual bool Commit(uint32_t attributes, bool* attributed) = 0;
  // For a target in use: the file, with the attributes, stays beside it, and
  // the system puts it in the target's place at the next restart. False when
  // that cannot be arranged; the file then goes with this object.
  virtual bool Schedule(uint32_t attributes) = 0;
  // The file's own name beside the target.
  virtual const STRING& Path() const = 0;
};

// The next name to try for a file being written beside target.
STRING TemporaryCandidate(const STRING& target);

class VOLUMEINFO {
 public:
  virtual ~VOLUMEINFO() = default;
  // A new file beside target, for its member's data; null when none can be
  // made. The default writes through the C library and finishes by path.
  virtual STAGEDFILE* Stage(const STRING& target);
  // A new file at target itself, for a target where nothing is; null when
  // something is there (it is never taken over) or it cannot be made. The
  // caller records it in the installation's journal first, so that a killed
  // run's recovery removes it as it does a staged file. Safe to call from
  // several threads at once. The default writes through the C library.
  virtual STAGEDFILE* Create(const STRING& target);
  // Whether the volume holding folder ("" is the current folder) reports a
  // file system whose name begins with "FAT".
  virtual bool IsFat(const STRING& folder) = 0;
  // Whether the file system takes path as a name: looking it up fails neither
  // because the name is invalid nor because it is too long. A missing file is
  // accepted.
  virtual bool AcceptsName(const STRING& path) = 0;
  // AcceptsName, and when its look-up tells them the attributes of what path
  // names (FILEATTR_INVALID: nothing), with *told true. The default does not tell.
  virtual bool LookUp(const STRING& path, uint32_t* attributes, bool* told);
  // Whether the form of path's last component alone shows that the file
  // system takes it, so that only using it could prove otherwise. The
  // default never vouches for a name.
  virtual bool FormAccepted(const STRING& path);
  // Last-write time from an MS-DOS date and time, taken as local time.
  virtual bool SetFileTime(const STRING& path, uint16_t dosDate, uint16_t dosTime) = 0;
  virtual bool SetAttributes(const STRING& path, uint32_t bits) = 0;
  // Whether a running program holds the file at path, so that it can be
  // replaced only at the next restart; and that replacement. The defaults
  // ask the system.
  virtual bool InUse(const STRING& path);
  virtual bool ReplaceAtRestart(const STRING& staged, const STRING& target);
};

// An MS-DOS date and time, taken as local time, in seconds since 1970; -1 when invalid.
int64_t DosTimeToUnix(uint16_t dosDate, uint16_t dosTime);

// The real volume of this build (Windows calls, or POSIX ones).
VOLUMEINFO& SystemVolume();

// A volume whose answers are set by the caller; files, their time and
// attributes go to the system's file calls, so they are still really touched.
// Its staged files can be told to fail as a failing or full disk would.
class FAKEVOLUME : public VOLUMEINFO {
 public:
  bool Fat = false;
  bool ShortNamesOnly = false;  // a last component beyond 8.3 is refused
  int MaxPath = 0;              // paths of this many characters or more are refused; 0: no limit
  int FailingWrite = 0;         // this write of a staged file (from 1) fails with nothing written; 0: none
  int64_t Room = -1;            // bytes a staged file takes before the disk is full; -1: no limit
  bool FailingFinish = false;   // writing out the last buffered bytes fails
  bool FailingRename = false;   // a staged file cannot replace its target
  int Writes = 0;               // the writes asked of staged files so far
  // Files a running program holds: they cannot be replaced, and a staged file
  // scheduled for one is noted in Scheduled (file, a tab, target) and left
  // where it is; nothing is left to a real restart. RefusingRestart refuses
  // the scheduling, as the system does a user without the right to it.
  STRINGARRAY Busy;
  STRINGARRAY Scheduled;
  bool RefusingRestart = false;

  STAGEDFILE* Stage(const STRING& target) override;
  STAGEDFILE* Create(const STRING& target) override;
  bool IsFat(const STRING& folder) override;
  bool AcceptsName(const STRING& path) override;
  bool SetFileTime(const STRING& path, uint16_t dosDate, uint16_t dosTime) override;
  bool SetAttributes(const STRING& path, uint32_t bits) override;
  bool InUse(const STRING& path) override;
  bool ReplaceAtRestart(const STRING& staged, const STRING& target) override;
};

}  // namespace UNZIP
