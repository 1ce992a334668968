// FILENAME: the path type. Its text is kept in one normal form (backslashes,
// no trailing backslash) with the shell placeholders and the special names
// "<self>" and "<temp>" expanded; around it the file and tree operations.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/strings.h"

class STRINGARRAY;

// Windows attribute bits, the same in every build.
constexpr uint32_t FILEATTR_READONLY = 0x01;
constexpr uint32_t FILEATTR_HIDDEN = 0x02;
constexpr uint32_t FILEATTR_SYSTEM = 0x04;
constexpr uint32_t FILEATTR_DIRECTORY = 0x10;
constexpr uint32_t FILEATTR_ARCHIVE = 0x20;
constexpr uint32_t FILEATTR_NORMAL = 0x80;
constexpr uint32_t FILEATTR_REPARSEPOINT = 0x400;  // a junction or symbolic link
constexpr uint32_t FILEATTR_INVALID = 0xFFFFFFFF;

// Sharing values of fsopen.
constexpr int SHARE_DENYREADWRITE = 0x10;
constexpr int SHARE_DENYWRITE = 0x20;
constexpr int SHARE_DENYNONE = 0x40;

class FILENAME : public STRING {
 public:
  FILENAME();
  FILENAME(const char* text);
  FILENAME(const STRING& text);
  FILENAME(const FILENAME& other);
  FILENAME(const STRING& dir, const STRING& name);
  FILENAME(const STRING& dir, const STRING& subdir, const STRING& name);
  FILENAME& operator=(const FILENAME& other);

  // A name found on disk or recorded in the registry or an archive, joined to
  // its folder as it stands: no placeholder, "~", "<self>" or "<tmp>".
  static FILENAME Literal(const STRING& dir, const STRING& name);
  // A text taken as it stands, only brought to normal form.
  static FILENAME Literal(const STRING& path);
  // Whether a relative name from outside (a recorded file, a member) stays
  // inside the folder it is joined to: not empty, no leading separator, no
  // drive or stream mark, no component Windows reads as "..".
  static bool IsContained(const STRING& relative);

  bool Exists() const;
  bool IsDirectory() const;
  bool IsAbsolute() const;
  uint32_t GetAttributes() const;
  bool SetAttributes(uint32_t bits) const;
  bool SetReadOnly(bool on) const;
  bool Delete() const;
  bool MakeDir() const;
  bool RemoveDir() const;
  int64_t GetSize() const;
  // Modification time in seconds since 1970, cached until refresh.
  int64_t GetTime(bool refresh = false);
  FILENAME GetName() const;
  FILENAME GetDirectory() const;
  bool Rename(const STRING& newName, bool replace) const;
  bool Copy(const STRING& destination, bool overwrite) const;
  // The destination as it stands, already a path: nothing in it is expanded.
  bool Copy(const FILENAME& destination, bool overwrite) const;

  // Expands placeholders and normalises the text in place.
  void ExpandShellString();

  // Opens a stream; share -1 derives the sharing from the mode.
  static FILE* fsopen(const char* path, const char* mode, int share = -1);

  static bool MakeDirectories(const STRING& path);
  // The trees below dir: every name found is joined literally, and a junction
  // or symbolic link is listed (deleted as a link, skipped when copying) but
  // never entered, so nothing it points to is touched.
  static int ListFiles(const STRING& dir, const STRING& pattern, STRINGARRAY* list, bool recurse);
  static bool CopyTree(const STRING& from, const STRING& to, const STRING& pattern, bool recurse, bool keepExisting);
  static int DeleteTree(const STRING& dir, const STRING& pattern, bool recurse);

  static bool ShellStringsInit();
  static bool ShellStringSet(const char* name, const STRING& value);

 private:
  int64_t ModifyTime = 0;  // the part of the status cache that is used
  void FromText(const char* text);
};

// One directory search in progress; the first match is there after construction.
class FILESEARCH {
 public:
  struct FINDRECORD {
    STRING Name;
    uint32_t Attributes = 0;
  };

  FINDRECORD* pResult;
  FILENAME CurrentName;
  FILENAME CurrentPath;
  FILENAME Pattern;
  FILENAME Directory;
  bool Found;
  STRING* pNameSink;

  // literal: the pattern is a path made of names found on disk, not expanded.
  FILESEARCH(const STRING& pattern, STRING* nameSink = nullptr, bool literal = false);
  ~FILESEARCH();
  FILESEARCH(const FILESEARCH&) = delete;
  FILESEARCH& operator=(const FILESEARCH&) = delete;

  bool Next();
  bool HasAttribute(uint32_t bits) const;

 private:
  void* hSearch;
  void TakeMatch(bool found);
};

// The file-system primitives under FILENAME: Windows calls, or POSIX ones that
// read backslashes as separators.
namespace FILESYSTEM {

uint32_t GetAttributes(const char* path);
bool SetAttributes(const char* path, uint32_t bits);
bool RemoveFile(const char* path);
bool MakeDir(const char* path);
bool RemoveDir(const char* path);
// Removes a junction or symbolic link itself, never what it points to.
bool RemoveLink(const char* path);
bool Stat(const char* path, int64_t* size, int64_t* modifyTime);
bool Move(const char* from, const char* to);
// Moves from onto to, replacing an existing file in one step.
bool Replace(const char* from, const char* to);
// Whether two paths name one existing file (so that copying one onto the other would destroy it).
bool IsSameFile(const char* a, const char* b);
// Whether a running program holds the file open, so that it can be neither
// replaced nor deleted now. False where the system has no such lock (POSIX).
bool InUse(const char* path);
// At the next restart of the system, before any program runs: from replaces
// to, or path is deleted. False where the system cannot arrange it (POSIX,
// a user without the right to).
bool ReplaceAtRestart(const char* from, const char* to);
bool DeleteAtRestart(const char* path);
FILE* Open(const char* path, const char* mode, int share);
STRING TempFolder();
void* FindFirst(const char* pattern, FILESEARCH::FINDRECORD* record);
bool FindNext(void* handle, FILESEARCH::FINDRECORD* record);
void FindClose(void* handle);

}  // namespace FILESYSTEM
