// The setup's archive front-end: a listing into the member table, then one
// quiet extraction per member, guarded by the ProtectedFiles and
// AskOverwrite lists.
#include "unzip/unzipper.h"

#ifdef _WIN32
#include <windows.h>

#include "base/osys_win32.h"
#include "resourceids.h"
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/journal.h"
#include "base/stepclock.h"
#include "base/mergesort.h"
#include "unzip/names.h"
#include "unzip/writerpool.h"

namespace {

// The name index of the member table: its positions sorted by name, equal
// names in table order, so that each Extract finds its member by a binary
// search however many the archive holds.
struct NAMEINDEX {
  int* Positions = nullptr;
  int Count = 0;

  void Reset(int count) {
    delete[] Positions;
    Positions = count > 0 ? new int[count] : nullptr;
    Count = Positions ? count : 0;
    IdentityOrder(Positions, Count);
  }
};

NAMEINDEX& NameIndex() {
  static NAMEINDEX index;
  return index;
}

const char* MemberName(size_t position) { return UNZIP::MemberTable().Members[position].Name.Text(); }

bool NameBefore(int a, int b, const void*) { return std::strcmp(MemberName(size_t(a)), MemberName(size_t(b))) < 0; }

bool DefaultQuestion(const STRING& text, const STRING& title, void*) {
#ifdef _WIN32
  // From the worker thread there is no active window: the box has no owner.
  return WINARVEX::YesNoMsgBox(GetActiveWindow(), title.Text(), text.Text());
#else
  Logit("UNZIPPER::Ask no one to ask \"%s\": keeping the file\n", text.Text());
  return false;
#endif
}

UNZIPPER::QUESTION Question = DefaultQuestion;
void* QuestionContext = nullptr;

STRING Slashed(const STRING& text) {
  STRING result(text.Text());
  result.Replace("\\", "/", true);
  return result;
}

// The text of an entry before its first ";".
STRING EntryName(const STRING& entry) { return entry.Token(0, ";", TOKEN_EMPTYNOTNULL); }

bool HasWildcard(const STRING& text) { return text.Find("*") || text.Find("?"); }

STRING QuestionFormat() {
#ifdef _WIN32
  return OSYS::GetStringFromResource(IDS_OVERWRITE_QUESTION);
#else
  return STRING("The file %s already exists.\nDo you want to replace it?");
#endif
}

STRING QuestionTitle() {
#ifdef _WIN32
  return OSYS::GetStringFromResource(IDS_OVERWRITE_TITLE);
#else
  return STRING("Replace file");
#endif
}

// A warning (data before the archive, bytes after its directory) says
// nothing against a member that was written and whose CRC matched.
bool Installed(int status, bool installed) {
  return status == UNZIP::STATUS_OK || (status == UNZIP::STATUS_WARNING && installed);
}

}  // namespace

void UNZIPPER::SetQuestion(QUESTION question, void* context) {
  Question = question ? question : DefaultQuestion;
  QuestionContext = question ? context : nullptr;
}

UNZIPPER::UNZIPPER(const STRING& archive, const STRING& askOverwrite, const STRING& protectedFiles)
    : Archive(archive.Text()), AskOverwrite(Slashed(askOverwrite)), ProtectedFiles(Slashed(protectedFiles)) {
  UNZIP::MEMBERTABLE& table = UNZIP::MemberTable();
  table.Clear();
  NameIndex().Reset(0);
  STRING name(Archive.Text());
  char program[] = "unzip";
  char verbose[] = "-v";
  char* arguments[] = {program, verbose, name.Buffer ? name.Buffer : program};
  ListStatus = UnzipMain(3, arguments);
  Logit("UNZIPPER::UNZIPPER %s: status %d, %d members, %llu bytes\n", Archive.Text(), ListStatus,
        int(table.Members.size()), (unsigned long long)table.Total);
  // A warning (data before the archive) lists every member: not a broken listing.
  ARVEXASSERTINFO(ListStatus <= UNZIP::STATUS_WARNING, "error==FALSE", Archive.Text());
  for (size_t i = 0; i < table.Members.size(); ++i) table.Members[i].Name.Replace("\\", "/", true);
  NameIndex().Reset(int(table.Members.size()));
  // Stable, so that of equal names the last in the table comes last.
  const bool sorted = StableSort(NameIndex().Positions, NameIndex().Count, NameBefore, nullptr);
  ARVEXASSERT(sorted, "sorted");
  // Of equal names the last entry is the file (as any later writer would
  // leave it), and the name is offered once, at that entry's place; a
  // volume label names no file.
  const int* index = NameIndex().Positions;
  const int count = NameIndex().Count;
  Passed.Reset(count);
  for (int i = 0; i < count; ++i) {
    const UNZIP::MEMBER& member = table.Members[size_t(index[i])];
    const bool superseded = i + 1 < count && std::strcmp(MemberName(size_t(index[i + 1])), member.Name.Text()) == 0;
    Passed.Mark(index[i], superseded || member.VolumeLabel);
    if (Passed[index[i]]) {
      Logit("UNZIPPER::UNZIPPER passes over %s (%s)\n", member.Name.Text(), superseded ? "named again later" : "volume label");
    } else {
      Offered = UNZIP::AddSizes(Offered, member.Size);
      ++OfferedMembers;
    }
  }
}

UNZIPPER::~UNZIPPER() { Pool.reset(); }

uint64_t UNZIPPER::Total() const { return Offered; }

uint64_t UNZIPPER::GetFirst(STRING& name) {
  Position = 0;
  return GetNext(name);
}

uint64_t UNZIPPER::GetNext(STRING& name) {
  const std::vector<UNZIP::MEMBER>& members = UNZIP::MemberTable().Members;
  while (Position < members.size() && Passed[int(Position)]) ++Position;
  if (Position >= members.size()) {
    name = "";
    return 0;
  }
  const UNZIP::MEMBER& member = members[Position++];
  name = member.Name.Text();
  return member.Size;
}

const UNZIP::MEMBER* UNZIPPER::Find(const STRING& name) const {
  const int* index = NameIndex().Positions;
  const int count = NameIndex().Count;
  // The first position whose name is not before name.
  int low = 0, high = count;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (std::strcmp(MemberName(size_t(index[middle])), name.Text()) < 0) low = middle + 1;
    else high = middle;
  }
  if (low == count || std::strcmp(MemberName(size_t(index[low])), name.Text()) != 0) return nullptr;
  int last = low;
  while (last + 1 < count && std::strcmp(MemberName(size_t(index[last + 1])), name.Text()) == 0) ++last;
  return &UNZIP::MemberTable().Members[size_t(index[last])];
}

bool UNZIPPER::IsProtected(const STRING& name, const STRING& target) const {
  bool matched = false;
  for (int i = 0;; ++i) {
    const STRING entry = ProtectedFiles.Token(i, "|");
    if (!entry.NotNull()) break;
    const STRING pattern = EntryName(entry);
    matched = matched || (HasWildcard(pattern) ? UNZIP::Match(name.Text(), pattern.Text(), true)
                                               : StrICmp(name.Text(), UNZIP::WrittenForm(pattern).Text()) == 0);
  }
  return matched && FILENAME::Literal(target).Exists();
}

bool UNZIPPER::MayOverwrite(const STRING& name, const STRING& target) const {
  for (int i = 0;; ++i) {
    const STRING entry = AskOverwrite.Token(i, "|");
    if (!entry.NotNull()) break;
    if (StrICmp(UNZIP::WrittenForm(EntryName(entry)).Text(), name.Text()) != 0 || !FILENAME::Literal(target).Exists())
      continue;
    const STRING label = entry.Token(1, ";");
    STRING text;
    text.Format(QuestionFormat().Text(), label.NotEmpty() ? label.Text() : name.Text());
    const bool yes = Question(text, QuestionTitle(), QuestionContext);
    Logit("UNZIPPER::Extract asked about %s: %s\n", name.Text(), yes ? "yes" : "no");
    return yes;
  }
  return true;
}

// How many bytes may wait for the writers of an installation's new files.
constexpr size_t WRITER_QUEUE = 4u << 20;

// Writer threads for an installation's new files: none unless set, or the
// environment variable ARVEX_WRITERS (read once) asks for them. Under Wine on
// two cores the threads cost more than they saved (bench/README.md).
int& WriterThreads() {
  static int threads = [] {
    const char* text = std::getenv("ARVEX_WRITERS");
    const int asked = text ? std::atoi(text) : 0;
    return asked < 0 ? 0 : asked > 4 ? 4 : asked;
  }();
  return threads;
}

void UNZIPPER::SetWriterThreads(int threads) { WriterThreads() = threads < 0 ? 0 : threads > 4 ? 4 : threads; }

bool UNZIPPER::Extract(const STRING& memberName, const STRING& folder, int* ran) {
  STEPCLOCK::TIMER timer(STEPCLOCK::STEP_MEMBER);
  if (ran) *ran = 0;
  LastScheduled = false;
  STRING destination(folder.Text());
  destination.Replace("/", "\\", true);
  if (!Settle(destination, false)) return false;
  STEPCLOCK::CountMember();
  if (!Pool && JOURNAL::Active() && WriterThreads() > 0)
    Pool.reset(new UNZIP::WRITERPOOL(UNZIP::SystemVolume(), WriterThreads(), WRITER_QUEUE));
  Failed = Slashed(memberName);
  return ExtractHere(memberName, destination, Pool != nullptr, ran);
}

bool UNZIPPER::Finish() {
  if (!Pool) return true;
  return Settle(KnownFolder, true);
}

// The members written on that failed, extracted again by this thread (all
// writing stopped first), in their order; false at the first that fails.
bool UNZIPPER::Settle(const STRING& destination, bool wait) {
  if (!Pool) return true;
  if (wait) Pool->Drain();
  STRINGARRAY failed = Pool->TakeFailed();
  if (failed.NumItems() == 0 && Again.NumItems() == 0) return true;
  Pool->Drain();  // the others that may fail too, and no writer beside the extraction
  STRINGARRAY later = Pool->TakeFailed();
  for (int i = 0; i < failed.NumItems(); ++i) Again.Add(Slashed(failed[i]));
  for (int i = 0; i < later.NumItems(); ++i) Again.Add(Slashed(later[i]));
  while (Again.NumItems() > 0) {
    Failed = Again[0];
    Logit("UNZIPPER::Settle %s was not written: extracting it again\n", Failed.Text());
    const bool saved = LastScheduled;
    const bool extracted = ExtractHere(Failed, destination, false, nullptr);
    LastScheduled = saved;
    if (!extracted) return false;
    Again.DeleteItem(0);
  }
  return true;
}

bool UNZIPPER::ExtractHere(const STRING& memberName, const STRING& destination, bool pooled, int* ran) {
  const bool warm = Extractor.Warm() && std::strcmp(KnownFolder.Text(), destination.Text()) == 0;
  if (!warm) {
    if (!FILENAME(destination).IsDirectory()) FILENAME::MakeDirectories(destination);
    KnownFolder = destination;
  }
  const STRING name = Slashed(memberName);
  const UNZIP::MEMBER* member = Find(name);
  if (!member) {
    Logit("UNZIPPER::Extract %s is not a member of %s\n", name.Text(), Archive.Text());
    return false;
  }
  // The lists judge the file the member becomes: notes.ini, ./notes.ini and
  // "notes.ini." are one file on Windows.
  const STRING written = UNZIP::WrittenForm(name);
  const FILENAME target = FILENAME::Literal(destination, written);
  // A name that would lead outside the folder is neither protected nor asked
  // about: the extraction refuses it, and so it is never reported installed.
  const bool contained = FILENAME::IsContained(name);
  if (contained && IsProtected(written, target)) {
    Logit("UNZIPPER::Extract %s is protected and exists\n", name.Text());
    return true;
  }
  if (contained && !MayOverwrite(written, target)) return true;
  bool installed = false;
  UNZIP::SetActiveWriterPool(pooled ? Pool.get() : nullptr);
  int status = Extractor.Extract(Archive, *member, destination, &installed, &LastScheduled);
  UNZIP::SetActiveWriterPool(nullptr);
  if (!Installed(status, installed) && warm) {
    // The extractor built on what earlier members found, and took the name
    // without a look-up: once more from scratch, with every look-up made.
    Logit("UNZIPPER::Extract %s: status %d, once more afresh\n", name.Text(), status);
    if (!FILENAME(destination).IsDirectory()) FILENAME::MakeDirectories(destination);
    status = Extractor.Extract(Archive, *member, destination, &installed, &LastScheduled);
  }
  if (ran) *ran = 1;
  Logit("UNZIPPER::Extract %s: status %d%s%s\n", name.Text(), status, installed ? ", installed" : "",
        LastScheduled ? " at the next restart" : "");
  return Installed(status, installed);
}
