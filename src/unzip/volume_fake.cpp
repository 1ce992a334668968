// FAKEVOLUME: configurable answers for the mapping's file-system questions.
#include <cstring>

#include "base/arvex.h"
#include "unzip/volume.h"

namespace UNZIP {

namespace {

// An 8.3 name: at most 8 characters, then optionally one dot and at most 3.
bool IsShortName(const char* name) {
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return true;
  const char* dot = std::strchr(name, '.');
  const size_t base = dot ? size_t(dot - name) : std::strlen(name);
  if (base == 0 || base > 8) return false;
  return !dot || (!std::strchr(dot + 1, '.') && std::strlen(dot + 1) <= 3);
}

}  // namespace

STAGEDFILE* FAKEVOLUME::Stage(const STRING& target) { return SystemVolume().Stage(target); }

bool FAKEVOLUME::IsFat(const STRING& folder) {
  Logit("FAKEVOLUME::IsFat %s: %d\n", folder.Text(), int(Fat));
  return Fat;
}

bool FAKEVOLUME::AcceptsName(const STRING& path) {
  if (MaxPath > 0 && path.Length() >= MaxPath) return false;
  if (!ShortNamesOnly) return true;
  const char* text = path.Text();
  const char* last = std::strrchr(text, '\\');
  return IsShortName(last ? last + 1 : text);
}

bool FAKEVOLUME::SetFileTime(const STRING& path, uint16_t dosDate, uint16_t dosTime) {
  return SystemVolume().SetFileTime(path, dosDate, dosTime);
}

bool FAKEVOLUME::SetAttributes(const STRING& path, uint32_t bits) {
  return SystemVolume().SetAttributes(path, bits);
}

}  // namespace UNZIP
