// VOLUMEINFO on Windows.
#ifdef _WIN32
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/journal.h"
#include "base/osys_win32.h"
#include "base/stepclock.h"
#include "unzip/volume.h"

namespace UNZIP {

namespace {

constexpr int MAX_COMPONENT = 255;
constexpr int MAX_LONGPATH = 32000;  // a little below what the long-path form takes

// An MS-DOS date and time, taken as local time, as a file time.
bool UniversalTime(uint16_t dosDate, uint16_t dosTime, FILETIME* universal) {
  FILETIME local;
  if (DosDateTimeToFileTime(dosDate, dosTime, &local) && LocalFileTimeToFileTime(&local, universal)) return true;
  Logit("WIN32VOLUME::SetFileTime invalid date %04x time %04x\n", dosDate, dosTime);
  return false;
}

// The member's file kept open from its creation to its rename: time,
// attributes and the rename go through the one handle. Opening the file again
// for each of them cost several system calls per member (and under Wine as
// many server round trips).
class HANDLESTAGEDFILE : public STAGEDFILE {
 public:
  HANDLESTAGEDFILE(VOLUMEINFO& volume, HANDLE file, const STRING& path, const STRING& target)
      : Volume(volume), File(file), Name(path.Text()), Target(target.Text()) {}
  ~HANDLESTAGEDFILE() override {
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    if (!Done) FILESYSTEM::RemoveFile(Name.Text());
  }
  bool Write(const uint8_t* data, size_t length) override {
    while (length > 0) {
      const DWORD chunk = length > (1u << 30) ? DWORD(1u << 30) : DWORD(length);
      DWORD written = 0;
      if (!WriteFile(File, data, chunk, &written, nullptr) || written != chunk) return false;
      data += chunk;
      length -= chunk;
    }
    return true;
  }
  bool Finish() override { return true; }  // nothing is held back: every Write went to the system
  bool SetTime(uint16_t dosDate, uint16_t dosTime) override {
    FILETIME universal;
    return UniversalTime(dosDate, dosTime, &universal) && ::SetFileTime(File, nullptr, nullptr, &universal) != 0;
  }
  bool Commit(uint32_t attributes, bool* attributed) override {
    FILE_BASIC_INFO basic = {};  // times of zero stay as they are
    basic.FileAttributes = attributes;
    DWORD attributeError = 0;
    {
      STEPCLOCK::TIMER timer(STEPCLOCK::STEP_ATTRIBUTES);
      *attributed = SetFileInformationByHandle(File, FileBasicInfo, &basic, sizeof(basic)) != 0;
      attributeError = *attributed ? 0 : GetLastError();
    }
    // A file made at its target is there already.
    bool renamed = Name == Target;
    if (!renamed) {
      STEPCLOCK::TIMER timer(STEPCLOCK::STEP_RENAME);
      renamed = RenameOver();
    }
    {
      STEPCLOCK::TIMER timer(STEPCLOCK::STEP_CLOSE);
      CloseHandle(File);
    }
    File = INVALID_HANDLE_VALUE;
    if (!renamed) {
      // A file system that renames no open file: by name, as the portable kind does.
      renamed = FILESYSTEM::Replace(Name.Text(), Target.Text());
      if (renamed && !*attributed) *attributed = FILESYSTEM::SetAttributes(Target.Text(), attributes);
    }
    if (!renamed) return false;
    Done = true;
    if (!*attributed && attributeError) SetLastError(attributeError);
    return true;
  }
  // Closed first: the system renames it at the restart by name.
  bool Schedule(uint32_t attributes) override {
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    File = INVALID_HANDLE_VALUE;
    if (!FILESYSTEM::SetAttributes(Name.Text(), attributes))
      Logit("HANDLESTAGEDFILE::Schedule no attributes for %s, error %lu\n", Name.Text(), GetLastError());
    Done = Volume.ReplaceAtRestart(Name, Target);
    if (!Done) Logit("HANDLESTAGEDFILE::Schedule MoveFileEx error %lu for %s\n", GetLastError(), Target.Text());
    return Done;
  }
  const STRING& Path() const override { return Name; }

 private:
  VOLUMEINFO& Volume;
  HANDLE File;
  STRING Name;
  STRING Target;
  bool Done = false;  // in the target's place, or to be at the restart: nothing left to clean up

  // The rename wants the target's native form, "\??\" and the full path.
  bool RenameOver() {
    const auto wide = OSYS::LongPathForm(Target.Text());  // zero-terminated
    const size_t length = std::wcslen(wide.data());
    if (length < 4 || std::wcsncmp(wide.data(), L"\\\\?\\", 4) != 0) return false;
    std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + length * sizeof(wchar_t), 0);
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(length * sizeof(wchar_t));
    std::memcpy(info->FileName, wide.data(), length * sizeof(wchar_t));
    info->FileName[1] = L'?';
    return SetFileInformationByHandle(File, FileRenameInfo, info, DWORD(buffer.size())) != 0;
  }
};

class WIN32VOLUME : public VOLUMEINFO {
 public:
  // Created with CREATE_NEW, so that a name in use is never taken over, and
  // without looking each candidate up first, unless an installation records
  // it outside the folders it made.
  STAGEDFILE* Stage(const STRING& target) override {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const STRING candidate = TemporaryCandidate(target);
      // Recorded before it exists, so that a run killed the moment it was
      // made leaves none its recovery does not know; only a free name is
      // recorded, as one in use must not be taken for ours.
      if (!JOURNAL::StagedFileCreating(candidate.Text())) continue;
      HANDLE file = CreateFileW(OSYS::LongPathForm(candidate.Text()).data(), GENERIC_WRITE | DELETE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) return new HANDLESTAGEDFILE(*this, file, candidate, target);
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS &&
          FILESYSTEM::GetAttributes(candidate.Text()) == FILEATTR_INVALID) {
        Logit("WIN32VOLUME::Stage CreateFile error %lu for %s\n", error, candidate.Text());
        SetLastError(error);
        return nullptr;
      }
    }
    return nullptr;
  }

  // Made with CREATE_NEW, so that a file that is there after all is never
  // taken over: the caller stages then.
  STAGEDFILE* Create(const STRING& target) override {
    HANDLE file = CreateFileW(OSYS::LongPathForm(target.Text()).data(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return new HANDLESTAGEDFILE(*this, file, target, target);
    Logit("WIN32VOLUME::Create CreateFile error %lu for %s\n", GetLastError(), target.Text());
    return nullptr;
  }

  bool IsFat(const STRING& folder) override {
    char full[MAX_PATH + 1] = {0};
    char root[MAX_PATH + 1] = {0};
    char fileSystem[MAX_PATH + 1] = {0};
    const char* given = folder.IsEmpty() ? "." : folder.Text();
    const DWORD length = GetFullPathNameA(given, sizeof(full), full, nullptr);
    if (length == 0 || length >= sizeof(full) || !GetVolumePathNameA(full, root, sizeof(root)) ||
        !GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, sizeof(fileSystem))) {
      Logit("WIN32VOLUME::IsFat no volume information for %s, error %lu\n", given, GetLastError());
      return false;
    }
    return std::strncmp(fileSystem, "FAT", 3) == 0;
  }

  bool AcceptsName(const STRING& path) override {
    uint32_t attributes = 0;
    bool told = false;
    return LookUp(path, &attributes, &told);
  }

  // The attributes' query answers the name question as an open would, and
  // opens nothing.
  bool LookUp(const STRING& path, uint32_t* attributes, bool* told) override {
    *told = false;
    if (path.IsEmpty()) return false;
    // No Windows file system takes a longer component; the wide calls with the
    // long-path prefix do not always say so themselves.
    int component = 0;
    for (const char* c = path.Text(); *c; ++c) {
      component = (*c == '\\' || *c == '/') ? 0 : component + 1;
      if (component > MAX_COMPONENT) return false;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(OSYS::LongPathForm(path.Text()).data(), GetFileExInfoStandard, &data)) {
      *attributes = data.dwFileAttributes;
      *told = true;
      return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      *attributes = FILEATTR_INVALID;
      *told = true;
    }
    return error != ERROR_INVALID_NAME && error != ERROR_FILENAME_EXCED_RANGE && error != ERROR_BAD_PATHNAME;
  }

  // The naming rules of the Windows file systems, for plain ASCII names: at
  // most 255 characters, none of them a control character or one of
  // "*:<>?|, and no trailing dot or blank (which the system would drop).
  bool FormAccepted(const STRING& path) override {
    const char* last = path.Text();
    for (const char* c = path.Text(); *c; ++c)
      if (*c == '\\' || *c == '/') last = c + 1;
    const size_t length = std::strlen(last);
    if (length == 0 || length > MAX_COMPONENT || path.Length() >= MAX_LONGPATH) return false;
    for (const char* c = last; *c; ++c)
      if (*c < 0x20 || *c > 0x7E || std::strchr("\"*:<>?|", *c)) return false;
    return last[length - 1] != '.' && last[length - 1] != ' ';
  }

  bool SetFileTime(const STRING& path, uint16_t dosDate, uint16_t dosTime) override {
    FILETIME universal;
    if (!UniversalTime(dosDate, dosTime, &universal)) return false;
    HANDLE file = CreateFileW(OSYS::LongPathForm(path.Text()).data(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      Logit("WIN32VOLUME::SetFileTime CreateFile error %lu for %s\n", GetLastError(), path.Text());
      return false;
    }
    const bool ok = ::SetFileTime(file, nullptr, nullptr, &universal) != 0;
    CloseHandle(file);
    return ok;
  }

  bool SetAttributes(const STRING& path, uint32_t bits) override {
    return FILESYSTEM::SetAttributes(path.Text(), bits);
  }
};

}  // namespace

VOLUMEINFO& SystemVolume() {
  static WIN32VOLUME volume;
  return volume;
}

}  // namespace UNZIP
#endif
