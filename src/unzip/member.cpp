// One member: its local header, the output file, decompression and the
// checks that decide whether the result may replace the target. The data go
// to a temporary file beside the target, which replaces the target only when
// everything went well, so a damaged member never destroys an existing file.
// In an installation a target where nothing is gets written at its own name:
// its journal record, written before the file exists, lets a killed run's
// recovery remove it, and a failed member removes it at once; the rename
// would cost as much as making the file.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/journal.h"
#include "base/osys.h"
#include "base/stepclock.h"
#include "unzip/decoder.h"
#include "unzip/engine.h"
#include "unzip/writerpool.h"

namespace UNZIP {

namespace {

// The member's compressed bytes, bounded by its compressed size.
class MEMBERINPUT : public INPUTSOURCE {
 public:
  MEMBERINPUT(ARCHIVEFILE& file, uint64_t start, uint64_t length) : File(file), Position(start), Left(length) {}
  size_t Read(uint8_t* buffer, size_t size) override {
    if (size > Left) size = size_t(Left);
    const size_t got = File.ReadAt(Position, buffer, size);
    Position += got;
    Left -= got;
    if (got < size) Left = 0;  // the archive ended early
    return got;
  }

 private:
  ARCHIVEFILE& File;
  uint64_t Position;
  uint64_t Left;
};

class FILESINK : public OUTPUTSINK {
 public:
  explicit FILESINK(FILE* file) : File(file) {}
  bool Write(const uint8_t* data, size_t length) override {
    return !File || std::fwrite(data, 1, length, File) == length;
  }

 private:
  FILE* File;
};

class STAGEDSINK : public OUTPUTSINK {
 public:
  explicit STAGEDSINK(STAGEDFILE& file) : File(file) {}
  bool Write(const uint8_t* data, size_t length) override {
    STEPCLOCK::TIMER timer(STEPCLOCK::STEP_WRITE);
    return File.Write(data, length);
  }

 private:
  STAGEDFILE& File;
};

struct METHOD {
  int Number;
  const char* Word;  // the progress word
  const char* Name;  // in the invalid-data and memory messages
};
const METHOD METHODS[] = {
    {0, "extracting", "stored"},  {1, "unshrinking", "shrunk"}, {2, "unreducing", "reduced"},
    {3, "unreducing", "reduced"}, {4, "unreducing", "reduced"}, {5, "unreducing", "reduced"},
    {6, "exploding", "imploded"}, {8, "inflating", "deflated"},
};

const METHOD* FindMethod(int number) {
  for (const METHOD& method : METHODS)
    if (method.Number == number) return &method;
  return nullptr;
}

// Equal but for the folder separator, which archivers write either way.
bool SameName(const STRING& local, const STRING& central) {
  STRING a(local.Text()), b(central.Text());
  a.Replace("\\", "/", true);
  b.Replace("\\", "/", true);
  return a == b;
}

// The member's attributes as written: the archive bit on, read-only off.
uint32_t MemberAttributes(const CENTRALENTRY& entry) {
  return ((entry.ExternalAttributes & 0xFF) | FILEATTR_ARCHIVE) & ~FILEATTR_READONLY & 0x7F;
}

bool IsFolderName(const STRING& name) {
  return name.Length() > 0 && (name.Buffer[name.StrLen - 1] == '/' || name.Buffer[name.StrLen - 1] == '\\');
}

}  // namespace

// Seeks the member's local header. A wrong signature at the first member may
// mean the prepended-data correction was wrong, so that member is retried at
// its plain offset; a later member with a wrong signature is skipped.
bool ENGINE::FindLocalHeader(const CENTRALENTRY& entry, uint64_t number, uint64_t* position, int* status) {
  const bool first = FirstMember;
  FirstMember = false;
  if (entry.LocalOffset > File.Size()) {
    Say(2, "file #%llu:  bad zipfile offset (%s):  %llu\n", (unsigned long long)number, "local header sig",
        (unsigned long long)entry.LocalOffset);
    Raise(*status, STATUS_BADZIP);
    return false;
  }
  const int64_t at = int64_t(entry.LocalOffset) + Extra;
  if (at < 0) {
    Say(2, "error [%s]:  attempt to seek before beginning of zipfile\n%s", ZipName.Text(), ADVICE_TEXT);
    Raise(*status, STATUS_BADZIP);
    return false;
  }
  uint8_t signature[4];
  if (File.ReadExact(uint64_t(at), signature, 4) && HasSignature(signature, SIG_LOCAL)) {
    *position = uint64_t(at);
    return true;
  }
  Say(2, "file #%llu:  bad zipfile offset (%s):  %lld\n", (unsigned long long)number, "local header sig", (long long)at);
  Raise(*status, STATUS_ERROR);
  if (!first || Extra == 0) return false;
  Say(2, "  (attempting to re-compensate)\n");
  Extra = 0;
  if (File.ReadExact(entry.LocalOffset, signature, 4) && HasSignature(signature, SIG_LOCAL)) {
    *position = entry.LocalOffset;
    return true;
  }
  Say(2, "file #%llu:  bad zipfile offset (%s):  %llu\n", (unsigned long long)number, "local header sig",
      (unsigned long long)entry.LocalOffset);
  Raise(*status, STATUS_BADZIP);
  return false;
}

// Decompresses into sink; the result is the member's status.
int ENGINE::Decompress(const MEMBERDATA& data, OUTPUTSINK& sink) {
  STEPCLOCK::TIMER timer(STEPCLOCK::STEP_INFLATE);
  std::unique_ptr<OUTPUTWINDOW> window(new (std::nothrow) OUTPUTWINDOW(sink));
  if (!window) {
    Say(2, "error:  can't allocate unzip buffers\n");
    return STATUS_NOBUFFERS;
  }
  const METHOD* method = FindMethod(data.Method);
  if (Options.Quiet == 0 && !Options.ToStdout) Say(1, "%11s: %-22s  %s%s\n", method->Word, data.Name.Text(), "", "");
  MEMBERINPUT input(File, data.Start, data.CompressedSize);
  uint64_t consumed = 0;
  int result = DECODE_OK;
  switch (data.Method) {
    case 0: result = Store(input, *window); break;
    case 1: result = Unshrink(input, *window, data.Size); break;
    case 6: result = Explode(input, *window, data.Flags, data.CompressedSize, data.Size, &consumed); break;
    case 8: result = Inflate(input, *window); break;
    default: result = Unreduce(input, *window, data.Method - 1, data.Size); break;
  }
  const char* name = data.Name.Text();
  const bool quiet = Options.Quiet > 0;
  const bool sizeMismatch = data.Method == 6 && consumed != data.CompressedSize &&
                            (result == DECODE_WARNING || (result == DECODE_INVALID && consumed > data.CompressedSize));
  if (result == DECODE_WRITEERROR) {
    Say(2, "\n%s:  write error (disk full?).  Continue? (y/n/^C) ", name);
    WriteFailed = true;
    return STATUS_WRITE;
  }
  if (sizeMismatch) {
    const bool error = result == DECODE_INVALID;
    Say(2, "%s  %s:  %lld bytes required to uncompress to %llu bytes;\n       %s   supposed to require %llu bytes%s%s%s\n",
        "", error ? "error" : "warning", (long long)consumed, (unsigned long long)data.Size, error ? "  " : "    ",
        (unsigned long long)data.CompressedSize, quiet ? " [" : "", quiet ? name : "", quiet ? "]" : "");
    if (error) return STATUS_ERROR;
  } else if (result == DECODE_NOMEMORY || result == DECODE_INVALID) {
    const bool memory = result == DECODE_NOMEMORY;
    STRING what;
    if (quiet) {
      what.Format(memory ? "not enough memory to %s " : "invalid compressed (%s) data for ",
                  memory ? (data.Method == 6 ? "explode" : "inflate") : method->Name);
      Say(2, "  error:  %s%s\n", what.Text(), name);
    } else {
      what.Format(memory ? "not enough memory for %s operation" : "invalid compressed data for %s format",
                  data.Method == 6 ? "explode" : data.Method == 8 ? "inflate" : method->Name);
      Say(2, "\n  error:  %s\n", what.Text());
    }
    return memory ? STATUS_NOMEMORY : STATUS_ERROR;
  }
  const int status = result == DECODE_WARNING ? STATUS_WARNING : 0;
  if (window->Crc() != data.Crc) {
    if (quiet) Say(2, "%-22s ", name);
    Say(2, " bad CRC %08lx  (should be %08lx)\n", (unsigned long)window->Crc(), (unsigned long)data.Crc);
    return STATUS_ERROR;
  }
  if (Options.Test && !quiet) Say(1, "    testing: %-22s   OK\n", name);
  return status;
}

// Reads the local header and name; false when the member cannot be read.
bool ENGINE::ReadLocal(const CENTRALENTRY& entry, uint64_t number, MEMBERDATA& data, int* status) {
  uint64_t at = 0;
  if (!FindLocalHeader(entry, number, &at, status)) return false;
  uint8_t header[LOCALHEADER_SIZE];
  if (!File.ReadExact(at, header, sizeof(header))) {
    Say(2, "\nfile #%llu:  bad local header\n", (unsigned long long)number);
    Raise(*status, STATUS_EOF);
    return false;
  }
  LOCALHEADER local;
  local.Decode(header);
  // Saturated sizes are in the local ZIP64 block, which must hold both.
  if (local.NeedsZip64() && !ReadZip64Extra(at + LOCALHEADER_SIZE + local.NameLength, local.ExtraLength,
                                            &local.Size, &local.CompressedSize, nullptr, nullptr)) {
    Say(2, "error:  bad ZIP64 extra field (file #%llu, %s).\n", (unsigned long long)number, "local");
    Raise(*status, STATUS_ERROR);
    return false;
  }
  // With a data descriptor the local fields are zero; the central entry has them.
  const bool descriptor = (local.Flags & 0x0008) || entry.HasDescriptor();
  data.Method = local.Method;
  data.Flags = local.Flags;
  data.Crc = descriptor ? entry.Crc : local.Crc;
  data.CompressedSize = descriptor ? entry.CompressedSize : local.CompressedSize;
  data.Size = descriptor ? entry.Size : local.Size;
  data.Date = local.Date;
  data.Time = local.Time;
  std::vector<uint8_t> name(local.NameLength);
  if (local.NameLength && !File.ReadExact(at + LOCALHEADER_SIZE, name.data(), name.size())) {
    Say(2, "%s:  bad filename length (%s)\n", ZipName.Text(), "local");
    Raise(*status, STATUS_EOF);
    return false;
  }
  data.Name = local.NameLength ? MemberName(name.data(), name.size(), entry.NameFlags.LowerCase) : entry.Name;
  data.Start = at + LOCALHEADER_SIZE + local.NameLength + local.ExtraLength;
  if (data.Start > File.Size()) {
    Say(2, "%s:  bad extra field length (%s)\n", ZipName.Text(), "local");
    Raise(*status, STATUS_EOF);
    return false;
  }
  // Compressed bytes beyond the end of the file do not exist: a decoder must
  // not be told to expect them, or it would decode the end padding for ever.
  if (data.CompressedSize > File.Size() - data.Start) {
    Say(2, "file #%llu:  compressed size %llu runs past the end of the zipfile\n", (unsigned long long)number,
        (unsigned long long)data.CompressedSize);
    data.CompressedSize = File.Size() - data.Start;
  }
  if (!FindMethod(data.Method)) {
    Say(2, "%s:  unknown compression method\n", data.Name.Text());
    Raise(*status, STATUS_WARNING);
    return false;
  }
  return true;
}

// Whether an existing target keeps the member out (-n, -u, -f).
bool ENGINE::KeepsExisting(const STRING& target, const MEMBERDATA& data) const {
  if (!Options.Freshen && !Options.NeverOverwrite && !Options.Update) return false;  // no need to look
  const bool exists = FILESYSTEM::GetAttributes(target.Text()) != FILEATTR_INVALID;
  if (!exists) return Options.Freshen;
  if (Options.NeverOverwrite) return true;
  if (Options.Update || Options.Freshen) {
    int64_t modified = 0;
    FILESYSTEM::Stat(target.Text(), nullptr, &modified);
    return modified >= DosTimeToUnix(data.Date, data.Time);
  }
  return false;
}

int ENGINE::ExtractMember(const CENTRALENTRY& entry, uint64_t number) {
  int status = 0;
  MEMBERDATA data;
  if (!ReadLocal(entry, number, data, &status)) return status;
  if (!Options.Writes()) {
    FILESINK sink(Options.ToStdout ? stdout : nullptr);
    Raise(status, Decompress(data, sink));
    return status;
  }
  // The local name is the one written, the central one the one listed,
  // matched and protected: a member under two names is none of them.
  if (!SameName(data.Name, entry.Name)) {
    Say(2, "error:  local name %s differs from central name %s\n", data.Name.Text(), entry.Name.Text());
    Raise(status, STATUS_ERROR);
    return status;
  }
  switch (Mapper.Map(data.Name, entry.NameFlags.VolumeLabel)) {
    case MAP_DIRECTORY:
      if (Options.Quiet == 0) Say(1, "%s", Mapper.Message().Text());
      Installed = true;
      return status;
    case MAP_SKIP:
      Installed = IsFolderName(data.Name);
      return status;
    case MAP_VOLUMELABEL:
      Say(2, "   skipping: %-22s  %svolume label\n", data.Name.Text(), "");
      return status;
    case MAP_ERROR:
      Say(2, "%s", Mapper.Message().Text());
      Raise(status, std::max<int>(Mapper.Status(), STATUS_ERROR));
      return status;
    case MAP_FILE:
      break;
  }
  const STRING target(Mapper.Path().Text());
  if (KeepsExisting(target, data)) return status;
  const int written = WriteMember(target, entry, data);
  Installed = written < STATUS_ERROR;
  Raise(status, written);
  return status;
}

// The member into a temporary file that replaces target only when complete and correct.
int ENGINE::WriteMember(const STRING& target, const CENTRALENTRY& entry, const MEMBERDATA& data) {
  // The target is the mapping's path, which the mapping may have looked up already.
  uint32_t existing = FILEATTR_INVALID;
  if (!Mapper.PathAttributes(&existing)) existing = FILESYSTEM::GetAttributes(target.Text());
  if (existing != FILEATTR_INVALID && (existing & FILEATTR_DIRECTORY)) {
    Say(2, "error:  cannot create %s\n        (a folder of that name exists)\n", target.Text());
    return STATUS_WRITE;
  }
  // Recorded before it exists; a name something takes after all is staged.
  const bool created = existing == FILEATTR_INVALID && JOURNAL::Active() && JOURNAL::StagedFileCreating(target.Text());
  if (created && ActiveWriterPool()) return HandOver(*ActiveWriterPool(), target, entry, data);
  std::unique_ptr<STAGEDFILE> file;
  {
    STEPCLOCK::TIMER timer(STEPCLOCK::STEP_CREATE);
    if (created) file.reset(Volume->Create(target));
    if (!file) file.reset(Volume->Stage(target));
  }
  const bool atTarget = file && file->Path() == target;
  if (!file) {
    Say(2, "error:  cannot create %s\n", target.Text());
    return STATUS_WRITE;
  }
  STAGEDSINK sink(*file);
  int status = Decompress(data, sink);
  if (!file->Finish() && status < STATUS_WRITE) {
    Say(2, "\n%s:  write error (disk full?).  Continue? (y/n/^C) ", target.Text());
    WriteFailed = true;
    status = STATUS_WRITE;
  }
  if (status >= STATUS_ERROR) {
    file.reset();  // removes it
    Logit("ENGINE::WriteMember %s not replaced, status %d\n", target.Text(), status);
    return status;
  }
  bool timed = false;
  {
    STEPCLOCK::TIMER timer(STEPCLOCK::STEP_TIME);
    timed = file->SetTime(data.Date, data.Time);
  }
  if (!timed)
    Say(2, "\nCreateFile error %d when trying set file time\n", OSYS::GetLastErrorCode());
  const uint32_t attributes = MemberAttributes(entry);
  bool attributed = false;
  if (atTarget) {
    if (!file->Commit(attributes, &attributed)) {  // only its attributes, which fail alone
      Say(2, "error:  cannot create %s\n", target.Text());
      return STATUS_WRITE;
    }
    if (!attributed) Say(2, "\nwarning (%d): could not set file attributes\n", OSYS::GetLastErrorCode());
    return status;
  }
  // An installation that can be undone keeps the old file aside, attributes and all.
  if (!JOURNAL::FileReplacing(target.Text())) {
    if (Volume->InUse(target)) return ScheduleMember(*file, target, attributes) ? status : STATUS_WRITE;
    Say(2, "error:  cannot replace %s\n", target.Text());
    return STATUS_WRITE;
  }
  const bool readOnly = existing != FILEATTR_INVALID && (existing & FILEATTR_READONLY);
  if (readOnly) FILESYSTEM::SetAttributes(target.Text(), existing & ~FILEATTR_READONLY);
  if (!file->Commit(attributes, &attributed)) {
    // The old file stays as it was, its read-only bit too.
    if (readOnly) FILESYSTEM::SetAttributes(target.Text(), existing);
    if (Volume->InUse(target)) return ScheduleMember(*file, target, attributes) ? status : STATUS_WRITE;
    Say(2, "error:  cannot replace %s\n", target.Text());
    return STATUS_WRITE;
  }
  if (!attributed) Say(2, "\nwarning (%d): could not set file attributes\n", OSYS::GetLastErrorCode());
  return status;
}

// A new file, written by the pool while the next members are decoded. Bad
// data fail here as they would in WriteMember; the pool's own failures come
// back to the caller through it.
int ENGINE::HandOver(WRITERPOOL& pool, const STRING& target, const CENTRALENTRY& entry, const MEMBERDATA& data) {
  WRITERPOOL::JOB* job = pool.Begin(target, entry.Name);
  POOLSINK sink(pool, job);
  const int status = Decompress(data, sink);
  if (status >= STATUS_ERROR) {
    pool.Abandon(job);
    Logit("ENGINE::HandOver %s not written, status %d\n", target.Text(), status);
    return status;
  }
  pool.Finish(job, data.Date, data.Time, MemberAttributes(entry));
  return status;
}

// A target a running program holds: the complete, checked file stays beside
// it and takes its place at the next restart; until then the old one serves.
bool ENGINE::ScheduleMember(STAGEDFILE& file, const STRING& target, uint32_t attributes) {
  // Looked up now: a name taken by its form was not looked up before.
  const uint32_t existing = FILESYSTEM::GetAttributes(target.Text());
  JOURNAL::ReplacingAtRestart(file.Path().Text(), target.Text(), existing);
  // A read-only target would stop the rename at the restart.
  const bool readOnly = existing != FILEATTR_INVALID && (existing & FILEATTR_READONLY);
  if (readOnly) FILESYSTEM::SetAttributes(target.Text(), existing & ~FILEATTR_READONLY);
  if (!file.Schedule(attributes)) {
    if (readOnly) FILESYSTEM::SetAttributes(target.Text(), existing);
    Say(2, "error:  cannot replace %s\n        (in use, and cannot be replaced at the next restart)\n", target.Text());
    return false;
  }
  Scheduled = true;
  if (Options.Quiet == 0) Say(1, "  scheduled: %-22s  (in use: replaced at the next restart)\n", target.Text());
  Logit("ENGINE::WriteMember %s is in use: %s replaces it at the next restart\n", target.Text(), file.Path().Text());
  return true;
}

}  // namespace UNZIP
