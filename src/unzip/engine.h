// ENGINE: one run of the extraction engine. UnzipMain parses the command
// line into OPTIONS and a list of archives; ENGINE processes each archive:
// the end record, the central directory walk, and each member's extraction.
// Every run has its own ENGINE, so nothing carries over between runs.
#pragma once

#include <cstdint>
#include <vector>

#include "base/flags.h"
#include "base/strings.h"
#include "unzip/archivefile.h"
#include "unzip/decoder.h"
#include "unzip/names.h"
#include "unzip/records.h"
#include "unzip/unzip.h"

namespace UNZIP {

struct OPTIONS {
  int Quiet = 0;                // -q, -qq
  bool List = false;            // -v, -l: fill the member table
  bool Test = false;            // -t: decompress and check, write nothing
  bool ToStdout = false;        // -c, -p
  bool Update = false;          // -u
  bool Freshen = false;         // -f
  bool NeverOverwrite = false;  // -n
  bool Overwrite = false;       // -o
  bool JunkPaths = false;       // -j
  bool TextMode = false;        // -a
  bool Blanks = false;          // -s
  bool KeepCase = false;        // -U
  bool KeepVersion = false;     // -V
  bool ShowComment = false;     // -z
  uint64_t ArchiveEnd = 0;      // the archive file read as if it ended here; 0: its own end
  bool Writes() const { return !List && !Test && !ToStdout; }
};

// The diagnostics: printf formats to standard output (1) or error (2).
void Say(int stream, const char* format, ...);

// The advice after a structural error.
extern const char* const ADVICE_TEXT;

// Raises status to at least level.
inline void Raise(int& status, int level) {
  if (level > status) status = level;
}

// What the local header says about a member's data.
struct MEMBERDATA {
  STRING Name{""};  // the local name, which is the one written
  uint16_t Method = 0;
  uint16_t Flags = 0;
  uint32_t Crc = 0;
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;
  uint16_t Date = 0;
  uint16_t Time = 0;
  uint64_t Start = 0;  // where the compressed bytes begin
};

class WRITERPOOL;

class ENGINE {
 public:
  explicit ENGINE(VOLUMEINFO* volume = nullptr) : Mapper(volume), Volume(volume ? volume : &SystemVolume()) {}

  OPTIONS Options;
  std::vector<STRING> Includes;
  std::vector<STRING> Excludes;
  NAMEMAPPER Mapper;  // its root is the destination folder
  bool WriteFailed = false;  // a write error ends all writing of the run
  // ProcessListed leaves the archive open for the next call on the same path,
  // which then starts from the end record's findings without reading it again.
  bool KeepArchive = false;
  // Whether ProcessListed's member was written, its CRC checked, or its
  // folder is there: a warning about the archive then leaves it installed.
  bool Installed = false;
  // Whether ProcessListed's member, its target in use, waits beside it for
  // the next restart to take its place (it counts as installed).
  bool Scheduled = false;

  // Processes one archive file. noEndRecord is set when the file was read
  // but holds no end record.
  int ProcessArchive(const STRING& path, bool* noEndRecord);
  // The member whose central entry lies at member.Central, without a walk.
  int ProcessListed(const STRING& path, const MEMBER& member);
  // Cautions for patterns that matched nothing.
  void ReportUnmatched();

 private:
  VOLUMEINFO* Volume;
  STRING ZipName{""};
  ARCHIVEFILE File;
  ENDRECORD End;
  uint64_t EndPosition = 0;
  int64_t Extra = 0;
  int64_t CentralStart = 0;  // the central directory's offset field, perhaps corrected
  bool Zip64 = false;        // the end record's values came from a ZIP64 end record
  bool FirstMember = true;
  int KeptStatus = 0;  // what opening the kept archive found
  int64_t KeptExtra = 0;
  int64_t KeptCentralStart = 0;
  int KeptEndCheck = -1;  // CheckEndAfterCentral's status once made; -1 before
  FLAGS IncludeMatched;
  FLAGS ExcludeMatched;

  int Open(const STRING& path, bool* noEndRecord, bool* done);
  int FindEndRecord();
  int ReadZip64End(uint64_t* centralEnd);
  int CheckEndRecord(bool* done);
  // The saturated ones of the fields from the ZIP64 block of the extra field
  // of length bytes at position (ApplyZip64Extra); false when it is damaged.
  bool ReadZip64Extra(uint64_t position, uint16_t length, uint64_t* size, uint64_t* compressedSize,
                      uint64_t* localOffset, uint32_t* disk);
  int ReadCentral(uint64_t position, uint64_t number, CENTRALENTRY& entry, bool* stop);
  bool Selected(const CENTRALENTRY& entry);
  int Eligibility(const CENTRALENTRY& entry) const;
  int CheckEndAfterCentral(uint64_t position);
  int Walk();
  int ExtractMember(const CENTRALENTRY& entry, uint64_t number);
  bool FindLocalHeader(const CENTRALENTRY& entry, uint64_t number, uint64_t* position, int* status);
  bool ReadLocal(const CENTRALENTRY& entry, uint64_t number, MEMBERDATA& data, int* status);
  bool KeepsExisting(const STRING& target, const MEMBERDATA& data) const;
  int Decompress(const MEMBERDATA& data, OUTPUTSINK& sink);
  int WriteMember(const STRING& target, const CENTRALENTRY& entry, const MEMBERDATA& data);
  bool ScheduleMember(STAGEDFILE& file, const STRING& target, uint32_t attributes);
  int HandOver(WRITERPOOL& pool, const STRING& target, const CENTRALENTRY& entry, const MEMBERDATA& data);
};

}  // namespace UNZIP
