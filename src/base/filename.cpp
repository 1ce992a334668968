#include "filename.h"

#include <sys/stat.h>

#include <cstring>

#include "arvex.h"

#ifdef _WIN32
#include <share.h>
#endif

namespace {

bool StatPath(const char* path, int64_t* size, int64_t* mtime) {
#ifdef _WIN32
  struct _stat64 st;
  if (!path || _stat64(path, &st) != 0) return false;
#else
  struct stat st;
  if (!path || stat(path, &st) != 0) return false;
#endif
  if (size) *size = int64_t(st.st_size);
  if (mtime) *mtime = int64_t(st.st_mtime);
  return true;
}

// Sharing derived from the mode: writers and updaters open exclusively,
// readers let others read. -2 means the mode has no sharing value.
int ShareForMode(const char* mode) {
  bool write = std::strchr(mode, 'w') || std::strchr(mode, 'a');
  bool read = std::strchr(mode, 'r') != nullptr;
  bool update = std::strchr(mode, '+') != nullptr;
#ifdef _WIN32
  if (write || (read && update)) return _SH_DENYRW;
  if (read) return _SH_DENYWR;
#else
  if (write || (read && update)) return 1;
  if (read) return 2;
#endif
  return -2;
}

#ifndef _WIN32
// Reading in text mode as the Windows runtime does it: CR LF arrives as LF and
// a Ctrl+Z ends the file, so both builds see the same content.
FILE* OpenTextForReading(const char* path) {
  FILE* raw = std::fopen(path, "rb");
  if (!raw) return nullptr;
  FILE* text = std::tmpfile();
  if (!text) {
    std::fclose(raw);
    return nullptr;
  }
  int pending = -1;  // a CR not yet written
  for (int c; (c = std::fgetc(raw)) != EOF && c != 0x1A;) {
    if (pending == '\r' && c != '\n') std::fputc('\r', text);
    pending = -1;
    if (c == '\r') pending = c;
    else std::fputc(c, text);
  }
  if (pending == '\r') std::fputc('\r', text);
  std::fclose(raw);
  std::rewind(text);
  return text;
}
#endif

}  // namespace

FILENAME::FILENAME(const char* text) : STRING(text) {
  if (!Buffer) Make(0, "");
}

FILENAME::FILENAME(const STRING& text) : STRING(text) {
  if (!Buffer) Make(0, "");
}

FILENAME FILENAME::GetName() const {
  int cut = -1;
  for (int i = StrLen - 1; i >= 0 && cut < 0; --i) {
    char c = Buffer[i];
    if (c == '\\' || c == '/' || (c == ':' && i == 1) || (c == '~' && i == 0)) cut = i;
  }
  int start = cut + 1;
  while (start < StrLen && Buffer[start] == '\\') ++start;
  return FILENAME(Mid(start));
}

int64_t FILENAME::GetSize() const {
  int64_t size = -1;
  return StatPath(Buffer, &size, nullptr) ? size : -1;
}

int64_t FILENAME::GetTime(bool refresh) {
  if (ModifyTime == 0 || refresh) StatPath(Buffer, nullptr, &ModifyTime);
  return ModifyTime;
}

FILE* FILENAME::fsopen(const char* path, const char* mode, int share) {
  Logit("FILENAME::fsopen(%s, %s, %d)\n", path ? path : "<NULL>", mode ? mode : "<NULL>", share);
  if (!path || !mode) return nullptr;
  if (share == -1) share = ShareForMode(mode);
  if (share == -2) return nullptr;
#ifdef _WIN32
  return _fsopen(path, mode, share);
#else
  bool textRead = mode[0] == 'r' && !std::strchr(mode, 'b') && !std::strchr(mode, '+');
  return textRead ? OpenTextForReading(path) : std::fopen(path, mode);
#endif
}
