// File-system primitives for the native build. Paths arrive in the Windows
// form (backslashes); the read-only attribute is the owner's missing write
// permission, and a read-only file cannot be deleted, as on Windows.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/filename.h"
#include "base/journal.h"

namespace {

// Replaces each backslash with a slash, so "a\b\c.txt" becomes "a/b/c.txt"; a null path gives an
// empty string.
std::string Native(const char* path) {
  std::string text = path ? path : "";
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// Upper-cases ASCII letters only; every other byte compares as it stands.
int Fold(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Windows-style wildcard match, ignoring letter case; "*.*" matches every name.
bool WildcardMatch(const char* pattern, const char* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    // A star remembers its place and the name character it faced; on a later mismatch, matching
    // resumes after the star with the name one character further on. Example "a*c" on "abbc": the
    // star takes nothing, then "b", then "bb", and then 'c' matches.
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || Fold(static_cast<unsigned char>(*pattern)) == Fold(static_cast<unsigned char>(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

// Every match is collected when the search starts; Next indexes the record that FindNext hands out
// next.
struct POSIXSEARCH {
  std::vector<FILESEARCH::FINDRECORD> Matches;
  size_t Next = 0;
};

// A writable plain file has neither the folder bit nor the read-only bit, so it is reported as
// FILEATTR_NORMAL.
uint32_t AttributesOf(const struct stat& st) {
  uint32_t bits = S_ISDIR(st.st_mode) ? FILEATTR_DIRECTORY : 0;
  if (!(st.st_mode & S_IWUSR)) bits |= FILEATTR_READONLY;
  return bits ? bits : FILEATTR_NORMAL;
}

}  // namespace

namespace FILESYSTEM {

uint32_t GetAttributes(const char* path) {
  struct stat st;
  if (!path || !*path || stat(Native(path).c_str(), &st) != 0) return FILEATTR_INVALID;
  return AttributesOf(st);
}

bool SetAttributes(const char* path, uint32_t bits) {
  struct stat st;
  const std::string native = Native(path);
  if (stat(native.c_str(), &st) != 0) return false;
  // Keeps the permission and special bits. Setting read-only clears write for owner, group and
  // others, while clearing it restores only the owner's write. Example: 0664 becomes 0444, and
  // then 0644.
  mode_t mode = st.st_mode & 07777;
  mode = (bits & FILEATTR_READONLY) ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  return chmod(native.c_str(), mode) == 0;
}

bool RemoveFile(const char* path) {
  const uint32_t attributes = GetAttributes(path);
  // Folders and read-only files are refused here, with errno set as a failed call would set it:
  // ENOENT when the path is missing, EACCES otherwise.
  if (attributes == FILEATTR_INVALID || (attributes & (FILEATTR_DIRECTORY | FILEATTR_READONLY))) {
    errno = attributes == FILEATTR_INVALID ? ENOENT : EACCES;
    return false;
  }
  return unlink(Native(path).c_str()) == 0;
}

bool MakeDir(const char* path) {
  // The journal hears of the folder before the attempt, and of its creation only on success.
  JOURNAL::FolderCreating(path);
  const bool made = path && *path && mkdir(Native(path).c_str(), 0755) == 0;
  if (made) JOURNAL::FolderCreated(path);
  return made;
}

bool RemoveDir(const char* path) { return path && *path && rmdir(Native(path).c_str()) == 0; }

bool RemoveLink(const char* path) {
  struct stat st;
  const std::string native = Native(path);
  // lstat does not follow the link, so only a symbolic link is unlinked; anything else gives
  // false.
  return path && lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && unlink(native.c_str()) == 0;
}

bool Stat(const char* path, int64_t* size, int64_t* modifyTime) {
  struct stat st;
  if (!path || !*path || stat(Native(path).c_str(), &st) != 0) return false;
  if (size) *size = int64_t(st.st_size);
  if (modifyTime) *modifyTime = int64_t(st.st_mtime);
  return true;
}

bool Move(const char* from, const char* to) {
  // lstat counts even a link that points nowhere as a present target; rename alone would replace
  // it.
  const std::string target = Native(to);
  struct stat st;
  if (lstat(target.c_str(), &st) == 0) {  // MoveFile does not replace
    errno = EEXIST;
    return false;
  }
  return rename(Native(from).c_str(), target.c_str()) == 0;
}

bool Replace(const char* from, const char* to) { return rename(Native(from).c_str(), Native(to).c_str()) == 0; }

// Nothing locks a file here, and nothing runs at a restart on the setup's behalf.
bool InUse(const char*) { return false; }
bool ReplaceAtRestart(const char*, const char*) { return false; }
bool DeleteAtRestart(const char*) { return false; }

bool IsSameFile(const char* a, const char* b) {
  struct stat first, second;
  if (stat(Native(a).c_str(), &first) != 0 || stat(Native(b).c_str(), &second) != 0) return false;
  // stat follows links, so a link and its target compare equal by device and inode.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

FILE* Open(const char* path, const char* mode, int share) {
  (void)share;  // no mandatory sharing modes here
  const std::string native = Native(path);
  // Only a plain text read is converted; binary, update and write modes open the file directly.
  const bool textRead = mode[0] == 'r' && !std::strchr(mode, 'b') && !std::strchr(mode, '+');
  if (!textRead) return std::fopen(native.c_str(), mode);
  // Text-mode reading as the Windows runtime does it: CR LF arrives as LF and
  // a Ctrl+Z ends the file, so both builds see the same content.
  FILE* raw = std::fopen(native.c_str(), "rb");
  if (!raw) return nullptr;
  // The C library removes this temporary file when the caller closes the stream.
  FILE* text = std::tmpfile();
  if (!text) {
    std::fclose(raw);
    return nullptr;
  }
  bool pendingReturn = false;
  // A CR is held back until the next byte shows whether it starts a CR LF pair: "a\r\nb" gives
  // "a\nb", while "a\rb" keeps its CR.
  for (int c; (c = std::fgetc(raw)) != EOF && c != 0x1A;) {
    if (pendingReturn && c != '\n') std::fputc('\r', text);
    pendingReturn = c == '\r';
    if (!pendingReturn) std::fputc(c, text);
  }
  if (pendingReturn) std::fputc('\r', text);
  std::fclose(raw);
  std::rewind(text);
  return text;
}

STRING TempFolder() {
  // TEMP wins over TMPDIR, and an empty value counts as unset.
  for (const char* name : {"TEMP", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value && *value) return STRING(value);
  }
  return STRING("/tmp");
}

void* FindFirst(const char* pattern, FILESEARCH::FINDRECORD* record) {
  const std::string native = Native(pattern);
  const size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
  const std::string namePattern = slash == std::string::npos ? native : native.substr(slash + 1);
  auto* search = new POSIXSEARCH();
  auto add = [&](const std::string& name) {
    struct stat st, link;
    const std::string full = folder + "/" + name;
    if (lstat(full.c_str(), &link) != 0) return;
    // A symbolic link reports what it points to, marked as a link, as Windows does.
    const bool isLink = S_ISLNK(link.st_mode);
    // A link whose target is gone keeps its own lstat data.
    if (isLink && stat(full.c_str(), &st) != 0) st = link;
    FILESEARCH::FINDRECORD match;
    match.Name = name.c_str();
    match.Attributes = AttributesOf(isLink ? st : link) | (isLink ? FILEATTR_REPARSEPOINT : 0);
    search->Matches.push_back(match);
  };
  // Without wildcards, the one name is checked directly, and a missing name gives no match.
  if (!HasWildcard(namePattern)) {
    if (!namePattern.empty()) add(namePattern);
  } else if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      if (WildcardMatch(namePattern.c_str(), entry->d_name)) add(entry->d_name);
    }
    closedir(dir);
  }
  // No match gives a null handle and leaves record untouched.
  if (search->Matches.empty()) {
    delete search;
    return nullptr;
  }
  *record = search->Matches[search->Next++];
  return search;
}

bool FindNext(void* handle, FILESEARCH::FINDRECORD* record) {
  auto* search = static_cast<POSIXSEARCH*>(handle);
  // False once every collected record has been handed out.
  if (search->Next >= search->Matches.size()) return false;
  *record = search->Matches[search->Next++];
  return true;
}

void FindClose(void* handle) { delete static_cast<POSIXSEARCH*>(handle); }

}  // namespace FILESYSTEM
