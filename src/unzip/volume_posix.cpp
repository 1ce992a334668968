// VOLUMEINFO on POSIX systems. Paths arrive in the Windows form and are read
// with backslashes as separators, like the other native primitives.
#ifndef _WIN32
#include <sys/stat.h>
#include <utime.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "base/arvex.h"
#include "base/filename.h"
#include "unzip/volume.h"

namespace UNZIP {

namespace {

constexpr long FAT_SUPER_MAGIC = 0x4d44;  // Linux's "msdos" and "vfat" file systems
constexpr size_t MAX_COMPONENT = 255;      // NAME_MAX of the common file systems
constexpr int MAX_PATHLENGTH = 4000;       // a little below PATH_MAX

std::string Native(const STRING& path) {
  std::string text = path.Text();
  for (char& c : text)
    if (c == '\\') c = '/';
  return text.empty() ? std::string(".") : text;
}

class POSIXVOLUME : public VOLUMEINFO {
 public:
  bool IsFat(const STRING& folder) override {
#if defined(__linux__)
    struct statfs info;
    if (statfs(Native(folder).c_str(), &info) != 0) {
      Logit("POSIXVOLUME::IsFat statfs %s failed, errno %d\n", folder.Text(), errno);
      return false;
    }
    return long(info.f_type) == FAT_SUPER_MAGIC;
#else
    (void)folder;
    return false;
#endif
  }

  bool AcceptsName(const STRING& path) override {
    if (path.IsEmpty()) return false;
    struct stat st;
    if (stat(Native(path).c_str(), &st) == 0) return true;
    return errno != ENAMETOOLONG && errno != EINVAL;
  }

  // Any byte but "/" and NUL: only the lengths can be wrong.
  bool FormAccepted(const STRING& path) override {
    const char* last = path.Text();
    for (const char* c = path.Text(); *c; ++c)
      if (*c == '\\' || *c == '/') last = c + 1;
    const size_t length = std::strlen(last);
    return length > 0 && length <= MAX_COMPONENT && path.Length() < MAX_PATHLENGTH;
  }

  bool SetFileTime(const STRING& path, uint16_t dosDate, uint16_t dosTime) override {
    const time_t when = time_t(DosTimeToUnix(dosDate, dosTime));
    struct utimbuf times = {when, when};
    if (when == time_t(-1) || utime(Native(path).c_str(), &times) != 0) {
      Logit("POSIXVOLUME::SetFileTime %s failed, errno %d\n", path.Text(), errno);
      return false;
    }
    return true;
  }

  bool SetAttributes(const STRING& path, uint32_t bits) override {
    return FILESYSTEM::SetAttributes(path.Text(), bits);
  }
};

}  // namespace

VOLUMEINFO& SystemVolume() {
  static POSIXVOLUME volume;
  return volume;
}

}  // namespace UNZIP
#endif
