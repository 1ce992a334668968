// Member names: the pattern matcher that selects members, and NAMEMAPPER, which
// turns a member name into a path below the destination folder and creates
// the folders on the way. Paths are built in the native Windows form
// (backslashes). A member name never leads outside the destination: "..",
// absolute names, drive letters and device names are mapping errors.
#pragma once

#include <cstdint>
#include <vector>

#include "base/strings.h"
#include "unzip/volume.h"

namespace UNZIP {

// The whole name against the pattern: "*" (also across "/"), "?", "[set]" with
// "!"/"^" and ranges, "\" quoting; ignoreCase compares ASCII letters folded.
bool Match(const char* name, const char* pattern, bool ignoreCase);

// The per-member name flags, decided from the central directory entry.
struct NAMEFLAGS {
  bool LowerCase = false;    // the name is lower-cased and matched ignoring case
  bool VolumeLabel = false;  // the entry is a volume label, not a file
};
// hostSystem: high byte of version-made-by; keepCase: the "-U" option.
NAMEFLAGS MemberNameFlags(int hostSystem, uint32_t externalAttributes, bool keepCase);

// A member name as Windows will have written it below the destination, with
// "/" between folders: "\\" separates as "/" does, empty and "." folders add
// nothing, a version suffix (";1") goes, unprintable characters go, ":"
// becomes "_", and the system drops each component's trailing dots and blanks
// (so ".." vanishes too: names leading outside are refused before this counts).
STRING WrittenForm(const STRING& memberName);

// The 8.3 form of one name component.
STRING ShortForm(const STRING& component);

// Whether a component names a Windows device (CON, NUL, COM1, lpt9.log, ...).
bool IsDeviceName(const STRING& component);

enum MAPRESULT {
  MAP_FILE,         // Path() is the file to write
  MAP_DIRECTORY,    // a folder entry whose folder was created
  MAP_SKIP,         // nothing to do, no error
  MAP_VOLUMELABEL,  // a volume label: skipped
  MAP_ERROR,        // the member is skipped; Status() is at least 2
};

struct NAMEOPTIONS {
  bool JunkPaths = false;           // "-j": only the part after the last "/"
  bool BlanksToUnderscore = false;  // "-s"
  bool KeepVersion = false;         // "-V": ";1" suffixes stay
  bool Quiet = false;               // "-q"/"-qq": no "creating" line, folder entries are skipped
  // Names whose form the volume vouches for are used before they are looked
  // up: a folder is made at once (looked up only when that fails), a last
  // component is taken as if nothing were there (writing the file shows
  // otherwise).
  bool NameByForm = false;
};

class NAMEMAPPER {
 public:
  // volume: the file-system oracle; null is the system volume.
  explicit NAMEMAPPER(VOLUMEINFO* volume = nullptr);

  NAMEOPTIONS Options;

  // Sets the destination folder ("" is the current folder), creating one
  // missing level. Returns the run status: 0, or 3 with Message().
  int SetRoot(const STRING& folder);
  MAPRESULT Map(const STRING& memberName, bool volumeLabel = false);

  const STRING& Root() const { return RootPath; }
  // The file or folder of the last Map, and its path before any 8.3 fallback.
  const STRING& Path() const { return OutputPath; }
  const STRING& LongPath() const { return FullPath; }
  // What the last Map's look-up found at Path() (FILEATTR_INVALID: nothing,
  // or not looked up under NameByForm); false when the volume did not tell.
  bool PathAttributes(uint32_t* attributes) const {
    *attributes = FoundAttributes;
    return AttributesFound;
  }
  // The diagnostic of the last call ("" when none) and its status (0, 2 or 3).
  const STRING& Message() const { return Text; }
  int Status() const { return StatusValue; }

 private:
  VOLUMEINFO* Volume;
  STRING RootPath;
  STRING OutputPath;
  STRING FullPath;
  STRING Text;
  int StatusValue = 0;
  bool AttributesFound = false;
  uint32_t FoundAttributes = 0;
  // The folders of the latest mappings, made or found: the long and the used
  // path, and where each level ends in them. Members in the same folders then
  // need no look-up; SetRoot forgets them.
  STRING KnownFull{""};
  STRING KnownOutput{""};
  std::vector<int> KnownFullEnds;
  std::vector<int> KnownOutputEnds;

  MAPRESULT Fail(int status, const STRING& message);
  void ForgetFolders();
  bool LookUpFolder(const STRING& part, const STRING& memberName, bool* created);
};

}  // namespace UNZIP
