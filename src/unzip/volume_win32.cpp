// VOLUMEINFO on Windows.
#ifdef _WIN32
#include <windows.h>

#include <cstring>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/osys_win32.h"
#include "unzip/volume.h"

namespace UNZIP {

namespace {

constexpr int MAX_COMPONENT = 255;

class WIN32VOLUME : public VOLUMEINFO {
 public:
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
    if (path.IsEmpty()) return false;
    // No Windows file system takes a longer component; the wide calls with the
    // long-path prefix do not always say so themselves.
    int component = 0;
    for (const char* c = path.Text(); *c; ++c) {
      component = (*c == '\\' || *c == '/') ? 0 : component + 1;
      if (component > MAX_COMPONENT) return false;
    }
    HANDLE file = CreateFileW(OSYS::LongPathForm(path.Text()).data(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return true;
    }
    const DWORD error = GetLastError();
    return error != ERROR_INVALID_NAME && error != ERROR_FILENAME_EXCED_RANGE && error != ERROR_BAD_PATHNAME;
  }

  bool SetFileTime(const STRING& path, uint16_t dosDate, uint16_t dosTime) override {
    FILETIME local, universal;
    if (!DosDateTimeToFileTime(dosDate, dosTime, &local) || !LocalFileTimeToFileTime(&local, &universal)) {
      Logit("WIN32VOLUME::SetFileTime invalid date %04x time %04x\n", dosDate, dosTime);
      return false;
    }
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
