// The extraction engine's command entry and what it shares with its callers:
// the member table that the listing mode fills, and the place its diagnostics
// go. UnzipMain takes an argument vector like a command line ("unzip", options,
// archive, member patterns, "-x" patterns, "-d" folder) and returns a status.
#pragma once

#include <cstdint>
#include <vector>

#include "base/strings.h"

namespace UNZIP {

// Run statuses, the highest met wins.
enum STATUS {
  STATUS_OK = 0,
  STATUS_WARNING = 1,     // members skipped, or a tolerable anomaly
  STATUS_ERROR = 2,       // a member or the structure was damaged; processing went on
  STATUS_BADZIP = 3,      // severe structural error; processing stopped
  STATUS_NOBUFFERS = 4,   // the engine's buffers cannot be allocated
  STATUS_NOMEMORY = 5,    // not enough memory to decompress
  STATUS_NOTFOUND = 9,    // no archive, or no end record
  STATUS_USAGE = 10,      // invalid options
  STATUS_MULTIDISK = 11,  // part of a multi-disk archive
  STATUS_WRITE = 50,      // an output file cannot be created or written
  STATUS_EOF = 51,        // the archive ended early
};

// a + b, or the largest value when the sum does not fit: a ZIP64 archive
// may claim any size for its members.
inline uint64_t AddSizes(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// One slot of the member table.
struct MEMBER {
  STRING Name;           // as listed: "/" separators, lower case for MS-DOS-like hosts
  uint64_t Size = 0;     // uncompressed size
  uint64_t Central = 0;  // file position of its central directory entry (prepended data included)
  uint64_t Number = 0;   // its place in the central directory, from 1
  bool VolumeLabel = false;  // a volume label, not a file: nothing to install
};

// The process-wide member table of the listing mode ("-v"). It has no fixed
// number of slots or name length.
struct MEMBERTABLE {
  std::vector<MEMBER> Members;
  uint64_t Total = 0;  // sum of the listed sizes
  void Clear() {
    Members.clear();
    Total = 0;
  }
};
MEMBERTABLE& MemberTable();

// Where the diagnostics go: stream 1 is standard output (progress lines),
// 2 standard error. Without a sink they go to the process's streams.
typedef void (*MESSAGESINK)(int stream, const char* text, void* context);
void SetMessageSink(MESSAGESINK sink, void* context);

// Extracts the one member whose central directory entry lies at the given
// position (as MemberTable() recorded it) into folder, exactly as a quiet run
// for that member would, without walking the central directory. The entry's
// name must be name, else nothing is extracted and the status is 2.
int ExtractListedMember(const STRING& archive, const MEMBER& member, const STRING& folder);

class ENGINE;

// ExtractListedMember for one member after another: the archive stays open
// and its end record is read once (its diagnostics come once, its status
// counts for every member), the folders made or found for one member are not
// looked up again for the next, and after the first member a plain file name
// is not looked up before it is written (NAMEOPTIONS::NameByForm). Any
// status but 0 forgets all that (except a warning with the member installed,
// which the archive's own warnings give every member): the next Extract
// starts afresh, exactly as ExtractListedMember would run.
class LISTEDEXTRACTOR {
 public:
  LISTEDEXTRACTOR() = default;
  ~LISTEDEXTRACTOR() { Reset(); }
  LISTEDEXTRACTOR(const LISTEDEXTRACTOR&) = delete;
  LISTEDEXTRACTOR& operator=(const LISTEDEXTRACTOR&) = delete;

  // installed, when given: whether the member was written and its CRC
  // checked, or its folder is there (ENGINE::Installed); scheduled: whether,
  // its file in use, it takes that file's place only at the next restart.
  int Extract(const STRING& archive, const MEMBER& member, const STRING& folder, bool* installed = nullptr,
              bool* scheduled = nullptr);
  // Whether the next Extract builds on what earlier ones found.
  bool Warm() const { return Engine != nullptr; }
  void Reset();

 private:
  ENGINE* Engine = nullptr;
  STRING Folder{""};
};

}  // namespace UNZIP

// argv[0] is the program name ("unzip"). Returns the run's status.
int UnzipMain(int argc, char** argv);
