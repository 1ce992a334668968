// File-system primitives on Windows.
#include <windows.h>

#include <share.h>

#include <cstdlib>
#include <cstring>

#include "base/filename.h"

namespace {

int64_t FileTimeToUnix(const FILETIME& time) {
  const uint64_t ticks = (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return int64_t(ticks / 10000000u) - 11644473600LL;
}

struct WIN32SEARCH {
  HANDLE Handle;
};

void TakeRecord(const WIN32_FIND_DATAA& data, FILESEARCH::FINDRECORD* record) {
  record->Name = data.cFileName;
  record->Attributes = data.dwFileAttributes;
}

}  // namespace

namespace FILESYSTEM {

uint32_t GetAttributes(const char* path) { return GetFileAttributesA(path); }

bool SetAttributes(const char* path, uint32_t bits) { return SetFileAttributesA(path, bits) != 0; }

bool RemoveFile(const char* path) { return ::DeleteFileA(path) != 0; }

bool MakeDir(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }

bool RemoveDir(const char* path) { return RemoveDirectoryA(path) != 0; }

bool Stat(const char* path, int64_t* size, int64_t* modifyTime) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  if (size) *size = int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  if (modifyTime) *modifyTime = FileTimeToUnix(data.ftLastWriteTime);
  return true;
}

bool Move(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

bool IsSameFile(const char* a, const char* b) {
  auto identify = [](const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION first, second;
  if (!identify(a, &first) || !identify(b, &second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

FILE* Open(const char* path, const char* mode, int share) { return _fsopen(path, mode, share); }

STRING TempFolder() {
  const char* temp = std::getenv("TEMP");
  if (temp && *temp) return STRING(temp);
  char buffer[MAX_PATH + 1] = {0};
  GetTempPathA(sizeof(buffer), buffer);
  return STRING(buffer);
}

void* FindFirst(const char* pattern, FILESEARCH::FINDRECORD* record) {
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstFileA(pattern, &data);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  TakeRecord(data, record);
  return new WIN32SEARCH{handle};
}

bool FindNext(void* handle, FILESEARCH::FINDRECORD* record) {
  WIN32_FIND_DATAA data;
  if (!FindNextFileA(static_cast<WIN32SEARCH*>(handle)->Handle, &data)) return false;
  TakeRecord(data, record);
  return true;
}

void FindClose(void* handle) {
  ::FindClose(static_cast<WIN32SEARCH*>(handle)->Handle);
  delete static_cast<WIN32SEARCH*>(handle);
}

}  // namespace FILESYSTEM
