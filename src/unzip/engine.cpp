// One archive: the end record, its checks and recoveries, and the walk
// through the central directory that lists or extracts the members.
#include "unzip/engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "base/arvex.h"

namespace UNZIP {

namespace {

constexpr uint64_t END_SEARCH_LIMIT = 66000;
constexpr size_t GROUP_SIZE = 64;
// Version 4.5 brought the ZIP64 records, which are read; what later versions
// brought (strong encryption, other methods) is not.
constexpr unsigned READABLE_VERSION = 45;
constexpr unsigned READABLE_VMS_VERSION = 42;
// A listed name's buffer grows in steps this small: the table holds every
// member's name for the whole run, and the usual step would triple it.
constexpr int NAME_BLOCK = 16;
constexpr uint64_t CENTRAL_FIXED = 46;  // a central directory entry without its name and fields

bool IsExecutableFile(const STRING& path) {
  struct stat st;
  if (stat(path.Text(), &st) != 0) return false;
#ifdef _WIN32
  return (st.st_mode & _S_IEXEC) != 0;
#else
  return (st.st_mode & S_IXUSR) != 0;
#endif
}

}  // namespace

// ---- Opening and the end record ----

int ENGINE::Open(const STRING& path, bool* noEndRecord, bool* done) {
  ZipName = path;
  Extra = 0;
  FirstMember = true;
  *done = true;
  if (noEndRecord) *noEndRecord = false;
  if (!File.Open(path, Options.ArchiveEnd)) {
    Say(2, "error:  can't open zipfile [ %s ]\n", path.Text());
    return STATUS_NOTFOUND;
  }
  if (FindEndRecord() != 0) {
    if (Options.Quiet) Say(2, "[%s]\n", path.Text());
    Say(2,
        "  End-of-central-directory signature not found.  Either this file is not\n"
        "  a zipfile, or it constitutes one disk of a multi-part archive.  In the\n"
        "  latter case the central directory and zipfile comment will be found on\n"
        "  the last disk(s) of this archive.\n\n");
    if (IsExecutableFile(path)) Say(2, "note:  %s may be an executable, not an archive\n", path.Text());
    if (noEndRecord) *noEndRecord = true;
    File.Close();
    return STATUS_NOTFOUND;
  }
  const int status = CheckEndRecord(done);
  if (*done) File.Close();
  return status;
}

// Searches the last 66000 bytes backwards, block by block, carrying the first
// three bytes of the later block so that a signature across a boundary is seen.
int ENGINE::FindEndRecord() {
  const uint64_t size = File.Size();
  if (size < ENDRECORD_SIZE) return -1;
  const uint64_t lowest = size > END_SEARCH_LIMIT ? size - END_SEARCH_LIMIT : 0;
  uint8_t buffer[ARCHIVE_BLOCK + 3];
  uint8_t carry[3] = {0, 0, 0};
  size_t carried = 0;
  for (uint64_t start = (size - 1) / ARCHIVE_BLOCK * ARCHIVE_BLOCK;; start -= ARCHIVE_BLOCK) {
    const size_t length = size_t(std::min<uint64_t>(ARCHIVE_BLOCK, size - start));
    if (!File.ReadExact(start, buffer, length)) return -1;
    std::memcpy(buffer + length, carry, carried);
    const size_t have = length + carried;
    for (size_t i = length; i-- > 0;) {
      const uint64_t position = start + i;
      if (position < lowest) break;
      if (i + 4 <= have && position + ENDRECORD_SIZE <= size && HasSignature(buffer + i, SIG_END)) {
        uint8_t record[ENDRECORD_SIZE];
        if (!File.ReadExact(position, record, sizeof(record))) return -1;
        End.Decode(record);
        EndPosition = position;
        return 0;
      }
    }
    if (start <= lowest || start == 0) return -1;
    carried = std::min<size_t>(3, length);
    std::memcpy(carry, buffer, carried);
  }
}

// The ZIP64 end record, found through its locator just before the end
// record, holds the values the end record's fields are too small for. Data
// in front of the archive moves it from its recorded offset to just before
// the locator. Without a locator the end record's own values stand (an
// archive of exactly 65,535 members needs none). centralEnd receives where
// the record lies: the central directory ends there.
int ENGINE::ReadZip64End(uint64_t* centralEnd) {
  Zip64 = false;
  if (EndPosition < ZIP64LOCATOR_SIZE) return 0;
  const uint64_t locatorPosition = EndPosition - ZIP64LOCATOR_SIZE;
  uint8_t bytes[ZIP64END_SIZE];
  if (!File.ReadExact(locatorPosition, bytes, ZIP64LOCATOR_SIZE) || !HasSignature(bytes, SIG_ZIP64LOCATOR)) return 0;
  ZIP64LOCATOR locator;
  locator.Decode(bytes);
  if (locator.EndDisk != 0 || locator.Disks > 1) {
    Say(2, "\nerror [%s]:  zipfile is part of multi-disk archive\n  (sorry, not yet supported).\n", ZipName.Text());
    return STATUS_MULTIDISK;
  }
  const auto isRecord = [&](uint64_t position) {
    return File.ReadExact(position, bytes, ZIP64END_SIZE) && HasSignature(bytes, SIG_ZIP64END);
  };
  // A record that cannot lie before its locator is not looked for elsewhere.
  const bool before = locator.EndOffset <= locatorPosition && locatorPosition - locator.EndOffset >= ZIP64END_SIZE;
  uint64_t at = locator.EndOffset;
  bool found = before && isRecord(at);
  if (before && !found) {
    at = locatorPosition - ZIP64END_SIZE;
    found = isRecord(at);
  }
  if (!found) {
    Say(2, "error [%s]:  ZIP64 end-of-central-directory record not found\n  (its locator points at %llu)\n%s",
        ZipName.Text(), (unsigned long long)locator.EndOffset, ADVICE_TEXT);
    return STATUS_BADZIP;
  }
  End.DecodeZip64(bytes);
  // Every entry takes a header's room: a count beyond that is a lie that
  // would have the walk read on and on.
  if (End.CentralOffset > at || End.CentralSize > at || End.Entries > End.CentralSize / CENTRALHEADER_SIZE) {
    Say(2, "error [%s]:  ZIP64 end-of-central-directory record does not fit the zipfile\n"
        "  (%llu entries, %llu bytes at %llu)\n%s",
        ZipName.Text(), (unsigned long long)End.Entries, (unsigned long long)End.CentralSize,
        (unsigned long long)End.CentralOffset, ADVICE_TEXT);
    return STATUS_BADZIP;
  }
  Logit("ENGINE::ReadZip64End %s: ZIP64 end record at %llu\n", ZipName.Text(), (unsigned long long)at);
  *centralEnd = at;
  Zip64 = true;
  return 0;
}

int ENGINE::CheckEndRecord(bool* done) {
  int status = 0;
  *done = true;
  uint64_t centralEnd = EndPosition;
  const int zip64 = ReadZip64End(&centralEnd);
  if (zip64 != 0) return zip64;
  if (End.ThisDisk == 1 && End.CentralDisk == 1) {
    Say(2,
        "warning [%s]:  zipfile claims to be the second disk of a two-part archive;\n"
        "  processing it as a whole archive\n",
        ZipName.Text());
    Raise(status, STATUS_WARNING);
  } else if (End.ThisDisk != 0) {
    Say(2, "\nerror [%s]:  zipfile is part of multi-disk archive\n  (sorry, not yet supported).\n", ZipName.Text());
    return STATUS_MULTIDISK;
  }
  if (Options.ShowComment && End.CommentLength) {
    std::vector<char> comment(End.CommentLength);
    const size_t got = File.ReadAt(EndPosition + ENDRECORD_SIZE, comment.data(), comment.size());
    Say(1, "%.*s\n", int(got), comment.data());
  }
  CentralStart = End.CentralOffset;
  Extra = int64_t(centralEnd) - (int64_t(End.CentralOffset) + int64_t(End.CentralSize));
  if (Extra < 0) {
    Say(2, "error [%s]:  missing %lld bytes in zipfile\n  (attempting to process anyway)\n", ZipName.Text(),
        (long long)-Extra);
    Raise(status, STATUS_ERROR);
  } else if (Extra > 0 && (End.CentralOffset != 0 || End.CentralSize == 0)) {
    Say(2, "warning [%s]:  extra %lld bytes at beginning or within zipfile\n  (attempting to process anyway)\n",
        ZipName.Text(), (long long)Extra);
    Raise(status, STATUS_WARNING);
  } else if (Extra > 0) {
    Say(2, "error [%s]:  NULL central directory offset\n  (attempting to process anyway)\n", ZipName.Text());
    CentralStart = Extra;
    Extra = 0;
    Raise(status, STATUS_ERROR);
  }
  if (End.CentralOffset == 0 && End.CentralSize == 0) {
    Say(2, "warning [%s]:  zipfile is empty\n", ZipName.Text());
    Raise(status, STATUS_WARNING);
    return status;
  }
  // The central directory must start where the record says.
  const int64_t where = CentralStart + Extra;
  if (where < 0) {
    Say(2, "error [%s]:  attempt to seek before beginning of zipfile\n%s", ZipName.Text(), ADVICE_TEXT);
    return STATUS_BADZIP;
  }
  uint8_t signature[4];
  if (File.ReadExact(uint64_t(where), signature, 4) && HasSignature(signature, SIG_CENTRAL)) {
    *done = false;
    return status;
  }
  if (Extra != 0 && CentralStart >= 0 && File.ReadExact(uint64_t(CentralStart), signature, 4) &&
      HasSignature(signature, SIG_CENTRAL)) {
    // An overlong size gives a negative extra; the count is its magnitude.
    Say(2, "error [%s]:  reported length of central directory is\n  %lld bytes too long.  Compensating...\n",
        ZipName.Text(), (long long)(Extra < 0 ? -Extra : Extra));
    Extra = 0;
    Raise(status, STATUS_ERROR);
    *done = false;
    return status;
  }
  Say(2, "error [%s]:  start of central directory not found;\n  zipfile corrupt.\n%s", ZipName.Text(), ADVICE_TEXT);
  return STATUS_BADZIP;
}

// ---- The central directory ----

bool ENGINE::ReadZip64Extra(uint64_t position, uint16_t length, uint64_t* size, uint64_t* compressedSize,
                            uint64_t* localOffset, uint32_t* disk) {
  BINARY extra;
  extra.Make(length);
  if (length && (!extra.Buffer || !File.ReadExact(position, extra.Buffer, length))) return false;
  return ApplyZip64Extra(reinterpret_cast<const uint8_t*>(extra.Buffer), length, size, compressedSize, localOffset,
                         disk);
}

int ENGINE::ReadCentral(uint64_t position, uint64_t number, CENTRALENTRY& entry, bool* stop) {
  *stop = true;
  uint8_t header[CENTRALHEADER_SIZE];
  if (!File.ReadExact(position, header, sizeof(header)) || !HasSignature(header, SIG_CENTRAL)) {
    Say(2, "error:  expected central file header signature not found (file #%llu).\n%s", (unsigned long long)number,
        ADVICE_TEXT);
    return STATUS_BADZIP;
  }
  entry.Decode(header);
  entry.Position = position;
  std::vector<uint8_t> name(entry.NameLength);
  if (entry.NameLength && !File.ReadExact(position + CENTRALHEADER_SIZE, name.data(), name.size())) {
    Say(2, "%s:  bad filename length (%s)\n", ZipName.Text(), "central");
    return STATUS_BADZIP;
  }
  entry.NameFlags = MemberNameFlags(entry.MadeByHost, entry.ExternalAttributes, Options.KeepCase);
  // Whole, however long: a cut name would be another file's name.
  entry.Name = MemberName(name.data(), name.size(), entry.NameFlags.LowerCase);
  // The extra field and the comment are skipped, but they must lie in the file.
  const uint64_t extraEnd = position + CENTRALHEADER_SIZE + entry.NameLength + entry.ExtraLength;
  if (extraEnd > File.Size()) {
    Say(2, "%s:  bad extra field length (%s)\n", ZipName.Text(), "central");
    return STATUS_BADZIP;
  }
  if (extraEnd + entry.CommentLength > File.Size()) {
    Say(2, "\n%s:  bad file comment length\n", ZipName.Text());
    return STATUS_BADZIP;
  }
  if (entry.NeedsZip64() &&
      !ReadZip64Extra(position + CENTRALHEADER_SIZE + entry.NameLength, entry.ExtraLength, &entry.Size,
                      &entry.CompressedSize, &entry.LocalOffset, &entry.DiskStart)) {
    Say(2, "error:  bad ZIP64 extra field (file #%llu, %s).\n%s", (unsigned long long)number, "central", ADVICE_TEXT);
    return STATUS_BADZIP;
  }
  *stop = false;
  return 0;
}

bool ENGINE::Selected(const CENTRALENTRY& entry) {
  const bool ignoreCase = entry.NameFlags.LowerCase;
  bool included = Includes.empty();
  for (size_t i = 0; i < Includes.size(); ++i)
    if (Match(entry.Name.Text(), Includes[i].Text(), ignoreCase)) {
      IncludeMatched.Mark(int(i));
      included = true;
    }
  if (!included) return false;
  bool excluded = false;
  for (size_t i = 0; i < Excludes.size(); ++i)
    if (Match(entry.Name.Text(), Excludes[i].Text(), ignoreCase)) {
      ExcludeMatched.Mark(int(i));
      excluded = true;
    }
  return !excluded;
}

int ENGINE::Eligibility(const CENTRALENTRY& entry) const {
  const bool vms = entry.NeededHost == 2;
  const unsigned limit = vms ? READABLE_VMS_VERSION : READABLE_VERSION;
  if (entry.NeededVersion > limit) {
    Say(2, "   skipping: %-22s  need %s compat. v%u.%u (can do v%u.%u)\n", entry.Name.Text(), vms ? "VMS" : "PK",
        entry.NeededVersion / 10u, entry.NeededVersion % 10u, limit / 10u, limit % 10u);
    return STATUS_WARNING;
  }
  if (vms) {
    // The question would need a console answer; without one the member stays out.
    Say(2, "\n%s:  stored in VMS format.  Extract anyway? (y/n) \n", entry.Name.Text());
    return STATUS_WARNING;
  }
  if (entry.Method == 7 || entry.Method > 8) {
    Say(2, "   skipping: %-22s  compression method %d\n", entry.Name.Text(), int(entry.Method));
    return STATUS_WARNING;
  }
  if (entry.Encrypted()) {
    Say(2, "   skipping: %-22s  encrypted (not supported)\n", entry.Name.Text());
    return STATUS_WARNING;
  }
  return 0;
}

// The end record, or in a ZIP64 archive the ZIP64 end record, follows the central directory.
int ENGINE::CheckEndAfterCentral(uint64_t position) {
  uint8_t signature[4];
  if (File.ReadExact(position, signature, 4) && HasSignature(signature, Zip64 ? SIG_ZIP64END : SIG_END)) return 0;
  Say(2, "\nnote:  didn't find end-of-central-dir signature at end of central dir.\n%s", ADVICE_TEXT);
  return STATUS_WARNING;
}

int ENGINE::Walk() {
  int status = 0;
  uint64_t position = uint64_t(CentralStart + Extra);
  std::vector<CENTRALENTRY> group;
  std::vector<uint64_t> numbers;
  auto extractGroup = [&]() {
    for (size_t i = 0; i < group.size() && !WriteFailed; ++i) Raise(status, ExtractMember(group[i], numbers[i]));
    group.clear();
    numbers.clear();
  };
  MEMBERTABLE& table = MemberTable();
  // Made once at its size: growing it would hold the old and the new copy at
  // once. The count is the archive's word: no more than its file can hold.
  if (Options.List)
    table.Members.reserve(table.Members.size() + size_t(std::min<uint64_t>(End.Entries, File.Size() / CENTRAL_FIXED)));
  uint64_t listed = 0;
  for (uint64_t number = 1; number <= End.Entries; ++number) {
    CENTRALENTRY entry;
    bool stop = false;
    Raise(status, ReadCentral(position, number, entry, &stop));
    if (stop) {
      extractGroup();
      return status;
    }
    if (Selected(entry)) {
      if (Options.List) {
        MEMBER member;
        member.Name.BlockSize = NAME_BLOCK;
        member.Name.Make(entry.Name.Length(), entry.Name.Text());
        member.Size = entry.Size;
        member.Central = position;
        member.Number = number;
        member.VolumeLabel = entry.NameFlags.VolumeLabel;
        table.Members.push_back(member);
        listed = AddSizes(listed, entry.Size);
      } else {
        const int eligible = Eligibility(entry);
        Raise(status, eligible);
        if (eligible == 0) {
          group.push_back(entry);
          numbers.push_back(number);
          if (group.size() == GROUP_SIZE) extractGroup();
        }
      }
    }
    position += entry.Length();
    if (WriteFailed) break;
  }
  extractGroup();
  if (Options.List && Options.Quiet < 2) table.Total = AddSizes(table.Total, listed);
  if (!WriteFailed) Raise(status, CheckEndAfterCentral(position));
  return status;
}

int ENGINE::ProcessArchive(const STRING& path, bool* noEndRecord) {
  bool done = true;
  int status = Open(path, noEndRecord, &done);
  if (done) return status;
  Logit("ENGINE::ProcessArchive %s: %llu entries, extra %lld\n", path.Text(), (unsigned long long)End.Entries,
        (long long)Extra);
  IncludeMatched.Reset(int(Includes.size()));
  ExcludeMatched.Reset(int(Excludes.size()));
  Raise(status, Walk());
  File.Close();
  ReportUnmatched();
  return status;
}

int ENGINE::ProcessListed(const STRING& path, const MEMBER& member) {
  int status = 0;
  if (KeepArchive && File.IsOpen() && std::strcmp(ZipName.Text(), path.Text()) == 0) {
    // As if just opened: a member may have moved the prepended-data correction.
    status = KeptStatus;
    Extra = KeptExtra;
    CentralStart = KeptCentralStart;
    FirstMember = true;
    WriteFailed = false;
  } else {
    bool done = true;
    status = Open(path, nullptr, &done);
    if (done) return status;
    KeptStatus = status;
    KeptExtra = Extra;
    KeptCentralStart = CentralStart;
    KeptEndCheck = -1;
  }
  Installed = false;
  Scheduled = false;
  CENTRALENTRY entry;
  bool stop = false;
  Raise(status, ReadCentral(member.Central, member.Number, entry, &stop));
  STRING listedAs(entry.Name.Text());
  listedAs.Replace("\\", "/", true);
  STRING wanted(member.Name.Text());
  wanted.Replace("\\", "/", true);
  if (!stop && listedAs != wanted) {
    Say(2, "error [%s]:  member %s is no longer at its listed place\n", path.Text(), member.Name.Text());
    stop = true;
    Raise(status, STATUS_ERROR);
  }
  if (!stop) {
    const int eligible = Eligibility(entry);
    Raise(status, eligible);
    if (eligible == 0) Raise(status, ExtractMember(entry, member.Number));
    if (!WriteFailed) {
      // The kept archive cannot change: its end is checked once, unless a
      // member's re-compensation moved the place to check.
      const bool same = KeepArchive && Extra == KeptExtra && CentralStart == KeptCentralStart;
      if (!same || KeptEndCheck < 0) {
        const int check = CheckEndAfterCentral(uint64_t(CentralStart + Extra) + End.CentralSize);
        if (same) KeptEndCheck = check;
        Raise(status, check);
      } else {
        Raise(status, KeptEndCheck);
      }
    }
  }
  if (!KeepArchive) File.Close();
  return status;
}

void ENGINE::ReportUnmatched() {
  for (size_t i = 0; i < Includes.size(); ++i)
    if (!IncludeMatched[int(i)]) Say(2, "caution: filename not matched:  %s\n", Includes[i].Text());
  for (size_t i = 0; i < Excludes.size(); ++i)
    if (!ExcludeMatched[int(i)]) Say(2, "caution: excluded filename not matched:  %s\n", Excludes[i].Text());
}

}  // namespace UNZIP
