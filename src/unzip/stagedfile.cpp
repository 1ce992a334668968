// The file a member is written to before it replaces its target (or, for a
// new target, the target itself): the free names beside the target, and the
// portable kind written through the C library, whose time, rename and
// attributes go by path; the system's answers about files in use.
#include <cstdio>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/journal.h"
#include "base/osys.h"
#include "unzip/volume.h"

namespace UNZIP {

namespace {

class PATHSTAGEDFILE : public STAGEDFILE {
 public:
  PATHSTAGEDFILE(VOLUMEINFO& volume, FILE* file, const STRING& path, const STRING& target)
      : Volume(volume), File(file), Name(path.Text()), Target(target.Text()) {}
  ~PATHSTAGEDFILE() override {
    if (File) std::fclose(File);
    if (!Done) FILESYSTEM::RemoveFile(Name.Text());
  }
  bool Write(const uint8_t* data, size_t length) override {
    return File && std::fwrite(data, 1, length, File) == length;
  }
  bool Finish() override {
    const bool closed = File && std::fclose(File) == 0;
    File = nullptr;
    return closed;
  }
  bool SetTime(uint16_t dosDate, uint16_t dosTime) override { return Volume.SetFileTime(Name, dosDate, dosTime); }
  bool Commit(uint32_t attributes, bool* attributed) override {
    *attributed = false;
    if (File) Finish();
    if (Name != Target && !FILESYSTEM::Replace(Name.Text(), Target.Text())) return false;
    Done = true;
    *attributed = Volume.SetAttributes(Target, attributes);
    return true;
  }
  bool Schedule(uint32_t attributes) override {
    if (File) Finish();
    if (!Volume.SetAttributes(Name, attributes)) Logit("PATHSTAGEDFILE::Schedule no attributes for %s\n", Name.Text());
    Done = Volume.ReplaceAtRestart(Name, Target);
    return Done;
  }
  const STRING& Path() const override { return Name; }

 private:
  VOLUMEINFO& Volume;
  FILE* File;
  STRING Name;
  STRING Target;
  bool Done = false;  // in the target's place, or to be at the restart: nothing left to clean up
};

}  // namespace

STRING TemporaryCandidate(const STRING& target) {
  STRING folder(target.Text());
  int cut = 0;
  for (int i = 0; i < folder.Length(); ++i)
    if (folder.Buffer[i] == '\\' || folder.Buffer[i] == '/') cut = i + 1;
  folder.Truncate(cut);
  static unsigned counter = 0;
  const unsigned stamp = unsigned(OSYS::GetCurrentProcessId()) & 0xFFFFu;
  STRING candidate;
  candidate.Format("%s~az%04x%02x.tmp", folder.Text(), stamp, (counter++) & 0xFFu);
  return candidate;
}

bool VOLUMEINFO::LookUp(const STRING& path, uint32_t* attributes, bool* told) {
  (void)attributes;
  *told = false;
  return AcceptsName(path);
}

bool VOLUMEINFO::FormAccepted(const STRING& path) {
  (void)path;
  return false;
}

bool VOLUMEINFO::InUse(const STRING& path) { return FILESYSTEM::InUse(path.Text()); }

bool VOLUMEINFO::ReplaceAtRestart(const STRING& staged, const STRING& target) {
  return FILESYSTEM::ReplaceAtRestart(staged.Text(), target.Text());
}

STAGEDFILE* VOLUMEINFO::Stage(const STRING& target) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const STRING candidate = TemporaryCandidate(target);
    if (FILESYSTEM::GetAttributes(candidate.Text()) != FILEATTR_INVALID) continue;
    JOURNAL::FileCreating(candidate.Text());
    FILE* file = FILENAME::fsopen(candidate.Text(), "wb", SHARE_DENYREADWRITE);
    return file ? new PATHSTAGEDFILE(*this, file, candidate, target) : nullptr;
  }
  return nullptr;
}

STAGEDFILE* VOLUMEINFO::Create(const STRING& target) {
  if (FILESYSTEM::GetAttributes(target.Text()) != FILEATTR_INVALID) return nullptr;
  FILE* file = FILENAME::fsopen(target.Text(), "wb", SHARE_DENYREADWRITE);
  return file ? new PATHSTAGEDFILE(*this, file, target, target) : nullptr;
}

}  // namespace UNZIP
