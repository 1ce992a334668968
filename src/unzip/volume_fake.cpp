// FAKEVOLUME: configurable answers for the mapping's file-system questions.
#include <cstdint>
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

// A real staged file with the faults its volume was told to have.
class FAKESTAGEDFILE : public STAGEDFILE {
 public:
  FAKESTAGEDFILE(FAKEVOLUME& volume, STAGEDFILE* file, const STRING& target)
      : Volume(volume), File(file), Target(target.Text()) {}
  ~FAKESTAGEDFILE() override { delete File; }
  bool Write(const uint8_t* data, size_t length) override {
    if (!File) return false;
    if (++Volume.Writes == Volume.FailingWrite) {
      Logit("FAKESTAGEDFILE::Write write %d fails\n", Volume.Writes);
      return false;
    }
    if (Volume.Room >= 0 && Written + int64_t(length) > Volume.Room) {
      // What fits is written, as a full disk takes it.
      const size_t fits = size_t(Volume.Room - Written);
      if (fits) File->Write(data, fits);
      Written += int64_t(fits);
      Logit("FAKESTAGEDFILE::Write disk full after %ld bytes\n", long(Written));
      return false;
    }
    Written += int64_t(length);
    return File->Write(data, length);
  }
  bool Finish() override {
    const bool finished = File && File->Finish();
    if (Volume.FailingFinish) Logit("FAKESTAGEDFILE::Finish fails\n");
    return finished && !Volume.FailingFinish;
  }
  bool SetTime(uint16_t dosDate, uint16_t dosTime) override { return File && File->SetTime(dosDate, dosTime); }
  bool Commit(uint32_t attributes, bool* attributed) override {
    *attributed = false;
    if (!File) return false;
    // A target held by a program refuses the rename as the system's would.
    // A file made at its target has no rename to fail.
    if (File->Path() == Target) return File->Commit(attributes, attributed);
    const bool inUse = Volume.InUse(Target);
    if (!Volume.FailingRename && !inUse) return File->Commit(attributes, attributed);
    Logit("FAKESTAGEDFILE::Commit cannot replace the target%s\n", inUse ? ": in use" : "");
    return false;
  }
  bool Schedule(uint32_t attributes) override { return File && File->Schedule(attributes); }
  const STRING& Path() const override { return File->Path(); }

 private:
  FAKEVOLUME& Volume;
  STAGEDFILE* File;
  STRING Target;
  int64_t Written = 0;
};

bool SamePath(const STRING& a, const STRING& b) { return StrICmp(a.Text(), b.Text()) == 0; }

}  // namespace

// The portable kind, which leaves its time, attributes and restart to this volume.
STAGEDFILE* FAKEVOLUME::Stage(const STRING& target) {
  STAGEDFILE* file = VOLUMEINFO::Stage(target);
  return file ? new FAKESTAGEDFILE(*this, file, target) : nullptr;
}

STAGEDFILE* FAKEVOLUME::Create(const STRING& target) {
  STAGEDFILE* file = VOLUMEINFO::Create(target);
  return file ? new FAKESTAGEDFILE(*this, file, target) : nullptr;
}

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

bool FAKEVOLUME::InUse(const STRING& path) {
  for (int i = 0; i < Busy.NumItems(); ++i)
    if (SamePath(Busy[i], path)) return true;
  return false;
}

bool FAKEVOLUME::ReplaceAtRestart(const STRING& staged, const STRING& target) {
  Logit("FAKEVOLUME::ReplaceAtRestart %s by %s: %s\n", target.Text(), staged.Text(), RefusingRestart ? "refused" : "noted");
  if (RefusingRestart) return false;
  Scheduled.Add(staged || "\t" || target);
  return true;
}

}  // namespace UNZIP
