// File-system primitives on Windows.
#include <windows.h>

#include <share.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "base/filename.h"
#include "base/journal.h"
#include "base/osys_win32.h"

namespace {

// FILETIME counts 100-nanosecond ticks since 1601. Dividing by 10,000,000 gives seconds, and
// 11644473600 seconds separate 1601 from 1970. Example: 116444736000000000 ticks give 0.
int64_t FileTimeToUnix(const FILETIME& time) {
  const uint64_t ticks = (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return int64_t(ticks / 10000000u) - 11644473600LL;
}

struct WIN32SEARCH {
  // The system find handle, closed by FindClose.
  HANDLE Handle;
};

// The program's names are ANSI: a name with a character the code page lacks
// is taken in its short form, which the system keeps for that purpose.
void TakeRecord(const WIN32_FIND_DATAW& data, FILESEARCH::FINDRECORD* record) {
  // The converted length counts the terminator, hence length - 1. A buffer that is too small
  // reports its own size, and any other failure reports 0.
  const auto ansi = [](const wchar_t* name, BOOL* lossy) {
    return OSYS::WholeText([name, lossy](char* buffer, DWORD size) {
      const int length = WideCharToMultiByte(CP_ACP, 0, name, -1, buffer, int(size), nullptr, lossy);
      return length > 0 ? DWORD(length - 1) : (GetLastError() == ERROR_INSUFFICIENT_BUFFER ? size : DWORD(0));
    });
  };
  // Reset before the long name, so a set flag means that this name lost characters.
  BOOL lossy = FALSE;
  record->Name = ansi(data.cFileName, &lossy);
  if (lossy && data.cAlternateFileName[0]) record->Name = ansi(data.cAlternateFileName, &lossy);
  record->Attributes = data.dwFileAttributes;
}

// Paths of MAX_PATH characters or more only work through the wide calls with
// the "\\?\" prefix, which needs a full path with backslashes.
bool IsLong(const char* path) { return path && std::strlen(path) >= MAX_PATH - 12; }

}  // namespace

namespace FILESYSTEM {

uint32_t GetAttributes(const char* path) {
  // The cutoff is MAX_PATH - 12, which is 248 characters; shorter paths go unchanged to the ANSI
  // calls.
  return IsLong(path) ? GetFileAttributesW(OSYS::LongPathForm(path).data()) : GetFileAttributesA(path);
}

bool SetAttributes(const char* path, uint32_t bits) {
  return (IsLong(path) ? SetFileAttributesW(OSYS::LongPathForm(path).data(), bits) : SetFileAttributesA(path, bits)) != 0;
}

bool RemoveFile(const char* path) {
  return (IsLong(path) ? ::DeleteFileW(OSYS::LongPathForm(path).data()) : ::DeleteFileA(path)) != 0;
}

bool MakeDir(const char* path) {
  JOURNAL::FolderCreating(path);
  const bool made =
      (IsLong(path) ? CreateDirectoryW(OSYS::LongPathForm(path).data(), nullptr) : CreateDirectoryA(path, nullptr)) != 0;
  if (made) JOURNAL::FolderCreated(path);
  return made;
}

bool RemoveDir(const char* path) {
  return (IsLong(path) ? RemoveDirectoryW(OSYS::LongPathForm(path).data()) : RemoveDirectoryA(path)) != 0;
}

bool RemoveLink(const char* path) {
  // A link to a folder goes as a folder, one to a file as a file; neither
  // call follows the link.
  const std::vector<wchar_t> wide = OSYS::LongPathForm(path);
  // The long form is used for both calls, and the file call is tried only when removing the path
  // as a folder fails.
  return RemoveDirectoryW(wide.data()) != 0 || ::DeleteFileW(wide.data()) != 0;
}

bool Stat(const char* path, int64_t* size, int64_t* modifyTime) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!path) return false;
  const bool found = IsLong(path) ? GetFileAttributesExW(OSYS::LongPathForm(path).data(), GetFileExInfoStandard, &data)
                                  : GetFileAttributesExA(path, GetFileExInfoStandard, &data);
  if (!found) return false;
  // The size joins the high and low 32-bit halves. The time is in seconds since 1970, as on the
  // native build.
  if (size) *size = int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  if (modifyTime) *modifyTime = FileTimeToUnix(data.ftLastWriteTime);
  return true;
}

bool Move(const char* from, const char* to) {
  // If either path is long, both go through the wide call; MoveFile fails when the target exists.
  if (IsLong(from) || IsLong(to)) return MoveFileW(OSYS::LongPathForm(from).data(), OSYS::LongPathForm(to).data()) != 0;
  return MoveFileA(from, to) != 0;
}

bool Replace(const char* from, const char* to) {
  if (IsLong(from) || IsLong(to))
    return MoveFileExW(OSYS::LongPathForm(from).data(), OSYS::LongPathForm(to).data(), MOVEFILE_REPLACE_EXISTING) != 0;
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

bool InUse(const char* path) {
  // Nobody else may hold it: only a handle without sharing is refused.
  HANDLE file = IsLong(path) ? CreateFileW(OSYS::LongPathForm(path).data(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                             : CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // Opening succeeded, so nothing held the file; the handle is closed at once.
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  // Any other failure, a missing file included, counts as not in use.
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// The system keeps the names in PendingFileRenameOperations of the Session Manager.
bool ReplaceAtRestart(const char* from, const char* to) {
  // The move is only recorded now and takes place when the system next starts.
  const DWORD flags = MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING;
  if (IsLong(from) || IsLong(to))
    return MoveFileExW(OSYS::LongPathForm(from).data(), OSYS::LongPathForm(to).data(), flags) != 0;
  return MoveFileExA(from, to, flags) != 0;
}

bool DeleteAtRestart(const char* path) {
  // A null target makes the recorded move a delete.
  if (IsLong(path)) return MoveFileExW(OSYS::LongPathForm(path).data(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
  return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

bool IsSameFile(const char* a, const char* b) {
  auto identify = [](const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    // Access 0 reads only metadata, and full sharing lets a file that others hold open still be
    // identified; BACKUP_SEMANTICS allows folders to be opened.
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION first, second;
  if (!identify(a, &first) || !identify(b, &second)) return false;
  // The volume serial number and the 64-bit file index together name one file.
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

FILE* Open(const char* path, const char* mode, int share) {
  // share is passed through as the sharing mode of _fsopen.
  if (!IsLong(path)) return _fsopen(path, mode, share);
  std::vector<wchar_t> wideMode;
  // Mode letters are ASCII, so widening each char keeps them intact.
  for (const char* c = mode; *c; ++c) wideMode.push_back(wchar_t(*c));
  wideMode.push_back(L'\0');
  return _wfsopen(OSYS::LongPathForm(path).data(), wideMode.data(), share);
}

STRING TempFolder() {
  const char* temp = std::getenv("TEMP");
  if (temp && *temp) return STRING(temp);
  // Without TEMP, the system temporary path is read in whole.
  return OSYS::WholeText([](char* buffer, DWORD size) { return GetTempPathA(size, buffer); });
}

// Always the wide call on the long form: folders the extractor made beyond
// MAX_PATH are found too.
void* FindFirst(const char* pattern, FILESEARCH::FINDRECORD* record) {
  WIN32_FIND_DATAW data;
  // When nothing is found, the handle is null and record is left untouched.
  HANDLE handle = FindFirstFileW(OSYS::LongPathForm(pattern).data(), &data);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  TakeRecord(data, record);
  return new WIN32SEARCH{handle};
}

bool FindNext(void* handle, FILESEARCH::FINDRECORD* record) {
  WIN32_FIND_DATAW data;
  // False after the last entry; record then keeps its earlier contents.
  if (!FindNextFileW(static_cast<WIN32SEARCH*>(handle)->Handle, &data)) return false;
  TakeRecord(data, record);
  return true;
}

// Closes the system handle first, then frees the wrapper.
void FindClose(void* handle) {
  ::FindClose(static_cast<WIN32SEARCH*>(handle)->Handle);
  delete static_cast<WIN32SEARCH*>(handle);
}

}  // namespace FILESYSTEM

std::vector<wchar_t> OSYS::LongPathForm(const char* path) {
  // The count includes the terminator; a failed conversion leaves a single NUL character.
  const int count = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  std::vector<wchar_t> wide(count > 0 ? count : 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), count);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  // A path already in long form is returned as it stands.
  if (std::wcsncmp(wide.data(), L"\\\\?\\", 4) == 0) return wide;
  // Asked with no buffer, GetFullPathNameW returns the size needed including the terminator; the
  // second call returns the length without it, capped by min.
  const DWORD length = GetFullPathNameW(wide.data(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::vector<wchar_t> full(length, L'\0');
  const DWORD written = std::min(GetFullPathNameW(wide.data(), length, full.data(), nullptr), length);
  // A UNC path loses its first backslash behind "\\?\UNC", so "\\srv\share\a" becomes
  // "\\?\UNC\srv\share\a", while "C:\a/b" becomes "\\?\C:\a\b".
  const bool unc = written >= 2 && full[0] == L'\\' && full[1] == L'\\';
  const wchar_t* const prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
  std::vector<wchar_t> result(prefix, prefix + std::wcslen(prefix));
  result.insert(result.end(), full.begin() + (unc ? 1 : 0), full.begin() + written);
  // The result is terminated, so data() can go straight to the wide calls.
  result.push_back(L'\0');
  return result;
}
