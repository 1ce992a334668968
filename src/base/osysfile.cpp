// FILENAME: normal form, placeholders, joins, single-file operations and the
// tree operations, on top of the platform's file-system primitives.
#include <cstring>
#include <vector>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/journal.h"
#include "base/osys.h"
#include "base/stringarray.h"

namespace {

// The table holds at most this many placeholders, defaults included; ShellStringSet takes the
// first free slot.
constexpr int PLACEHOLDER_SLOTS = 32;
constexpr int COPY_BLOCK = 4096;

struct PLACEHOLDER {
  const char* Name;  // a constant text that lives as long as the process
  STRING Value;
};

// Slots are filled from the front, so the first slot without a name ends the used part. Filling
// stops ShellStringsInit from running again through ShellStringSet.
struct SHELLSTRINGS {
  PLACEHOLDER Table[PLACEHOLDER_SLOTS];
  bool Filling = false;
};

SHELLSTRINGS& ShellStrings() {
  // Made once, on first use, and never deleted, so it stays usable while other static objects are
  // destroyed.
  static SHELLSTRINGS* strings = new SHELLSTRINGS();
  return *strings;
}

// The user and common shell folders behind the placeholders, in table order.
const struct {
  const char* Name;
  int FolderId;
} DEFAULT_PLACEHOLDERS[] = {
    {"%USERPICTURES%", 7}, {"%USERHOME%", 6},     {"%USERPROFILE%", 6},    {"%USERDOCUMENTS%", 14},
    {"%USERDESKTOP%", 8},  {"%APPDATA%", 5},      {"%ALLUSERAPPDATA%", 13}, {"%ALLUSERPROFILE%", 12},
};

bool BeginsWithNoCase(const STRING& text, const char* prefix) { return text.iPos(prefix) == 0; }

// Removes trailing characters that appear in characters, so "C:\dir\/" with "\/" gives "C:\dir"; a
// root such as "C:\" loses its backslash too.
void StripTrailing(STRING& text, const char* characters) {
  while (text.Length() > 0 && std::strchr(characters, text.Buffer[text.StrLen - 1])) text.Truncate(text.StrLen - 1);
}

// Step 9 of every construction: backslashes only, none at the end.
void Normalise(STRING& text) {
  // A text with no buffer gets an empty one, so the calls below can work on it.
  if (!text.Buffer) text.Make(0, "");
  text.Replace("/", "\\", true);
  StripTrailing(text, "\\");
}

// Position of the separator before the name part, or -1.
int NameSeparator(const STRING& text) {
  // Scans from the end. A colon counts only at index 1, after a drive letter, and a tilde only at
  // index 0; "C:x" gives 1 and "dir/file" gives 3.
  for (int i = text.Length() - 1; i >= 0; --i) {
    const char c = text.Buffer[i];
    if (c == '\\' || c == '/' || (c == ':' && i == 1) || (c == '~' && i == 0)) return i;
  }
  return -1;
}

// A new name in the TEMP folder that names no existing file; the file is not created.
STRING UniqueTempName() {
  static unsigned counter = 0;
  STRING folder = FILESYSTEM::TempFolder();
  StripTrailing(folder, "\\/");
  for (int attempt = 0; attempt < 1000; ++attempt) {
    STRING name;
    // Uses the low 16 bits of the process id and of the milliseconds plus counter, four hex digits
    // each: process 0x1A2B3 and sum 0x10005 give "a2b30005.tmp". The counter rises on each
    // attempt, so retries within one millisecond differ.
    name.Format("%s\\%04lx%04x.tmp", folder.Text(), OSYS::GetCurrentProcessId() & 0xFFFF,
                unsigned(OSYS::GetMilliseconds() + ++counter) & 0xFFFF);
    // The name is at most 259 characters, so with its terminator it fits MAX_PATH; after 1000
    // taken names the assertion fires and the result is empty.
    if (name.Length() <= 259 && FILESYSTEM::GetAttributes(name.Text()) == FILEATTR_INVALID) return name;
  }
  ARVEXASSERT(false, "fname");
  return STRING("");
}


}  // namespace

// ---- construction

FILENAME::FILENAME() : STRING("") {}

FILENAME::FILENAME(const char* text) : STRING() { FromText(text); }

FILENAME::FILENAME(const STRING& text) : STRING() { FromText(text.Buffer); }

FILENAME::FILENAME(const FILENAME& other) : STRING(other), ModifyTime(other.ModifyTime) {
  Logit("FILENAME::FILENAME returns %s\n", Text());
}

FILENAME& FILENAME::operator=(const FILENAME& other) {
  STRING::operator=(other);
  ModifyTime = other.ModifyTime;
  return *this;
}

void FILENAME::FromText(const char* text) {
  ModifyTime = 0;
  STRING given(text ? text : "");
  // "<self>", "<tmp>" and "<temp>" are replaced only when they are the whole text. ModifyTime 0
  // above makes GetTime read the file anew.
  if (given == "<self>") given = OSYS::GetModulePath();
  if (given == "<tmp>" || given == "<temp>") given = UniqueTempName();
  STRING::operator=(given);
  ExpandShellString();
}

FILENAME::FILENAME(const STRING& dir, const STRING& name) : STRING() {
  FILENAME expanded(name);
  // A name that is absolute after expansion replaces dir entirely.
  if (expanded.IsAbsolute()) {
    STRING::operator=(expanded);
  } else {
    // An empty dir stands for the current folder, so "" and "b" give ".\b", while "C:\a\" and "b"
    // give "C:\a\b".
    STRING joined(dir.IsEmpty() ? "." : dir.Text());
    Normalise(joined);
    joined.Append("\\").Append(expanded);
    STRING::operator=(joined);
    // Expanding again covers a dir that begins with a placeholder or "~\", which nothing else here
    // expands.
    ExpandShellString();
  }
  Logit("FILENAME::FILENAME returns %s\n", Text());
}

FILENAME::FILENAME(const STRING& dir, const STRING& subdir, const STRING& name) : STRING() {
  // Empty parts become ".", and the "\.\" they leave is removed: "C:\a", "" and "x" give
  // "C:\a\.\x" and then "C:\a\x".
  FILENAME parent(dir.IsEmpty() ? STRING(".") : dir, subdir.IsEmpty() ? STRING(".") : subdir);
  FILENAME joined(parent, name);
  joined.Replace("\\.\\", "\\", true);
  StripTrailing(joined, "\\");
  STRING::operator=(joined);
  Logit("FILENAME::FILENAME returns %s\n", Text());
}

FILENAME FILENAME::Literal(const STRING& path) {
  FILENAME literal;
  // Only separators are normalised. No placeholder, "<self>" or "<tmp>" is looked at, so found
  // names that begin with % or ~ stay as they are.
  literal.STRING::operator=(STRING(path.Text()));
  Normalise(literal);
  return literal;
}

FILENAME FILENAME::Literal(const STRING& dir, const STRING& name) {
  STRING joined(dir.IsEmpty() ? "." : dir.Text());
  Normalise(joined);
  return Literal(joined || "\\" || name);
}

bool FILENAME::IsContained(const STRING& relative) {
  if (relative.IsEmpty() || relative.Buffer[0] == '\\' || relative.Buffer[0] == '/' || relative.Find(":")) return false;
  // Component by component: only dots and blanks, two dots or more, is a parent.
  int dots = 0;
  bool onlyDots = true;
  // Running up to Length with a pretend separator checks the last component too. "a\..\b" and "a\.
  // .\b" are refused, while "a\...b" and "a\.\b" pass.
  for (int i = 0; i <= relative.Length(); ++i) {
    const char c = i < relative.Length() ? relative.Buffer[i] : '\\';
    if (c == '\\' || c == '/') {
      if (onlyDots && dots >= 2) return false;
      dots = 0;
      onlyDots = true;
    } else if (c == '.') {
      ++dots;
    } else if (c != ' ') {
      onlyDots = false;
    }
  }
  return true;
}

void FILENAME::ExpandShellString() {
  const bool expand =
      NotEmpty() && (Buffer[0] == '%' || Buffer[0] == '~' || iFind("%USERNAME%"));
  if (expand) {
    const STRING before(*this);
    ShellStringsInit();
    Replace("/", "\\", true);
    // Only "~\" at the start becomes %USERHOME%; a lone "~" or "~name" stays as it is.
    if (StrLen >= 2 && Buffer[0] == '~' && Buffer[1] == '\\') {
      DeleteLeft(1);
      Insert("%USERHOME%", 0);
    }
    Replace("%USERNAME%", OSYS::GetUserName().Text(), false);
    for (PLACEHOLDER& entry : ShellStrings().Table) {
      if (!entry.Name) break;
      // An empty value, such as a failed GetSystemPath leaves, keeps its placeholder in the text.
      if (entry.Value.IsEmpty() || !BeginsWithNoCase(*this, entry.Name)) continue;
      STRING value(entry.Value);
      StripTrailing(value, "\\/");
      DeleteLeft(int(std::strlen(entry.Name)));
      // A text that was only the placeholder becomes the value itself.
      if (Length() == 0) Append(value);
      else Insert(value.Text(), 0);
    }
    Logit("FILENAME::ExpandShellString %s -> %s\n", before.Text(), Text());
  }
  Normalise(*this);
}

// ---- placeholders

bool FILENAME::ShellStringsInit() {
  SHELLSTRINGS& strings = ShellStrings();
  // Returns false when the defaults are already there or are being filled. The flag breaks the
  // cycle from ShellStringSet back into ShellStringsInit.
  if (strings.Table[0].Name || strings.Filling) return false;
  strings.Filling = true;
  Logit("FILENAME::ShellStringsInit\n");
  for (const auto& placeholder : DEFAULT_PLACEHOLDERS)
    ShellStringSet(placeholder.Name, OSYS::GetSystemPath(placeholder.FolderId));
  strings.Filling = false;
  Logit("FILENAME::ShellStringsInit done\n");
  return true;
}

bool FILENAME::ShellStringSet(const char* name, const STRING& value) {
  Logit("FILENAME::ShellStringSet %s %s\n", name ? name : "<NULL>", value.Text());
  // The defaults are filled first, so a name set before any expansion is not overwritten by them
  // later.
  ShellStringsInit();
  for (PLACEHOLDER& entry : ShellStrings().Table) {
    // A slot with the same name, compared case-sensitively, or else the first empty slot is taken;
    // only the pointer to name is kept.
    if (entry.Name && std::strcmp(entry.Name, name) != 0) continue;
    entry.Name = name;
    entry.Value = value;
    break;
  }
  return true;
}

// ---- queries and single-file operations

bool FILENAME::Exists() const { return GetAttributes() != FILEATTR_INVALID; }

bool FILENAME::IsDirectory() const {
  const uint32_t attributes = GetAttributes();
  return attributes != FILEATTR_INVALID && (attributes & FILEATTR_DIRECTORY);
}

bool FILENAME::IsAbsolute() const {
  if (Length() == 0) return false;
  // Counts texts that are rooted, begin with "~" or have a drive letter; "C:x" counts as absolute
  // although it is relative to that drive's current folder.
  return Buffer[0] == '\\' || Buffer[0] == '/' || Buffer[0] == '~' || (StrLen > 1 && Buffer[1] == ':');
}

uint32_t FILENAME::GetAttributes() const { return FILESYSTEM::GetAttributes(Text()); }
bool FILENAME::SetAttributes(uint32_t bits) const { return FILESYSTEM::SetAttributes(Text(), bits); }

bool FILENAME::SetReadOnly(bool on) const {
  const uint32_t attributes = GetAttributes();
  if (attributes == FILEATTR_INVALID) return false;
  // The other attribute bits are kept; a missing file gives false.
  return SetAttributes(on ? attributes | FILEATTR_READONLY : attributes & ~FILEATTR_READONLY);
}

bool FILENAME::Delete() const { return FILESYSTEM::RemoveFile(Text()); }
bool FILENAME::MakeDir() const { return FILESYSTEM::MakeDir(Text()); }
bool FILENAME::RemoveDir() const { return FILESYSTEM::RemoveDir(Text()); }

int64_t FILENAME::GetSize() const {
  int64_t size = -1;
  return FILESYSTEM::Stat(Text(), &size, nullptr) ? size : -1;
}

int64_t FILENAME::GetTime(bool refresh) {
  // 0 means not yet read; a failed Stat leaves the cached value as it was.
  if (ModifyTime == 0 || refresh) FILESYSTEM::Stat(Text(), nullptr, &ModifyTime);
  return ModifyTime;
}

FILENAME FILENAME::GetName() const {
  int start = NameSeparator(*this) + 1;
  while (start < Length() && Buffer[start] == '\\') ++start;
  FILENAME name;
  name.STRING::operator=(Mid(start));
  return name;
}

FILENAME FILENAME::GetDirectory() const {
  const int separator = NameSeparator(*this);
  FILENAME directory;
  if (separator < 0) {
    directory.STRING::operator=(".");
    return directory;
  }
  // The separator is kept and then stripped by Normalise: "C:\a\b" gives "C:\a", "C:\b" gives
  // "C:", and "name" gives ".".
  STRING text = Left(separator + 1);
  Normalise(text);
  directory.STRING::operator=(text);
  return directory;
}

bool FILENAME::Rename(const STRING& newName, bool replace) const {
  // Only the name part of newName is used, so the file stays in its folder: "C:\a\x.txt" renamed
  // to "D:\b\y.txt" becomes "C:\a\y.txt".
  const FILENAME target(GetDirectory(), FILENAME(newName).GetName());
  // A target that is this very file (the same name, or another letter case on
  // Windows) must not be deleted: the file would be lost.
  if (replace && !FILESYSTEM::IsSameFile(Text(), target.Text())) FILESYSTEM::RemoveFile(target.Text());
  return FILESYSTEM::Move(Text(), target.Text());
}

bool FILENAME::Copy(const STRING& destination, bool overwrite) const { return Copy(FILENAME(destination), overwrite); }

bool FILENAME::Copy(const FILENAME& target, bool overwrite) const {
  // With overwrite false, an existing target returns false before anything is opened.
  if (!overwrite && target.Exists()) return false;
  // Opening the target for writing would empty the source itself.
  if (FILESYSTEM::IsSameFile(Text(), target.Text())) return false;
  FILE* source = fsopen(Text(), "rb");
  // Without a source the target stays as it was instead of being emptied.
  if (!source) return false;
  // JOURNAL::FileReplacing is told before the target is opened; when it returns false, nothing is
  // written.
  if (!JOURNAL::FileReplacing(target.Text())) {
    std::fclose(source);
    return false;
  }
  FILE* sink = fsopen(target.Text(), "wb");
  bool ok = false;
  if (sink) {
    char block[COPY_BLOCK];
    for (;;) {
      const size_t got = std::fread(block, 1, sizeof(block), source);
      const size_t written = got ? std::fwrite(block, 1, got, sink) : 0;
      // A short write ends the copy with false. A short read is taken as the end of the source, so
      // an empty source gives an empty target and true.
      ok = written == got;
      if (!ok || got < sizeof(block)) break;
    }
    // fclose flushes the last block, so a failure there also makes the copy fail.
    if (std::fclose(sink) != 0) ok = false;
  }
  std::fclose(source);
  return ok;
}

FILE* FILENAME::fsopen(const char* path, const char* mode, int share) {
  Logit("FILENAME::fsopen(%s, %s, %d)\n", path ? path : "<NULL>", mode ? mode : "<NULL>", share);
  if (!path || !mode) return nullptr;
  // A share of -1 is derived from mode: "w", "a" or "r+" deny others both reading and writing, and
  // a plain "r" denies writing. So "rb" gives SHARE_DENYWRITE and "r+b" gives SHARE_DENYREADWRITE.
  if (share == -1) {
    const bool writes = std::strchr(mode, 'w') || std::strchr(mode, 'a');
    const bool reads = std::strchr(mode, 'r') != nullptr;
    const bool updates = std::strchr(mode, '+') != nullptr;
    if (writes || (reads && updates)) share = SHARE_DENYREADWRITE;
    else if (reads) share = SHARE_DENYWRITE;
    else return nullptr;  // a mode without a sharing value
  }
  return FILESYSTEM::Open(path, mode, share);
}

// ---- trees

bool FILENAME::MakeDirectories(const STRING& path) {
  STRING sofar("");
  for (int i = 0;; ++i) {
    // The path must use backslashes, as a FILENAME does. Each prefix, such as "C:", then "C:\a",
    // then "C:\a\b", is made when it is missing or not a folder; failures there go unreported
    // until the final check.
    const STRING component = path.Token(i, "\\");
    if (!component.NotNull()) break;
    sofar.Append(component);
    const uint32_t attributes = FILESYSTEM::GetAttributes(sofar.Text());
    if (attributes == FILEATTR_INVALID || !(attributes & FILEATTR_DIRECTORY)) FILESYSTEM::MakeDir(sofar.Text());
    sofar.Append("\\");
  }
  const uint32_t attributes = FILESYSTEM::GetAttributes(path.Text());
  return attributes != FILEATTR_INVALID && (attributes & FILEATTR_DIRECTORY);
}

namespace {

struct TREEENTRY {
  STRING Path;
  uint32_t Attributes;
};

bool IsLink(uint32_t attributes) { return (attributes & FILEATTR_REPARSEPOINT) != 0; }
bool IsFolder(uint32_t attributes) { return (attributes & FILEATTR_DIRECTORY) != 0; }

// The entries below dir, each folder after its contents. Found names are
// joined literally; a link is an entry of its own and is never entered.
// Listings leave out folders whose names begin with a dot; a deletion takes
// them too, or a tree holding one could never go.
enum class DOTFOLDERS { LEFT_OUT, TAKEN };

// Folders come through the same search pattern as files, so a folder the search does not return is
// neither counted nor entered. The count is files and links plus one per entered folder: a.txt and
// sub\b.txt under "*" give 3. Without recurse, folders are skipped and not counted.
int WalkTree(const STRING& dir, const STRING& pattern, std::vector<TREEENTRY>* entries, bool recurse,
             DOTFOLDERS dotFolders = DOTFOLDERS::LEFT_OUT) {
  int count = 0;
  for (FILESEARCH search(FILENAME::Literal(dir, pattern), nullptr, true); search.Found; search.Next()) {
    const STRING& name = search.CurrentName;
    const uint32_t attributes = search.pResult->Attributes;
    const FILENAME path = FILENAME::Literal(dir, name);
    if (!IsFolder(attributes)) {
      ++count;
      if (entries) entries->push_back({path, attributes});
    } else if (!recurse || name.IsEmpty() || name == "." || name == ".." ||
               (name.Buffer[0] == '.' && dotFolders == DOTFOLDERS::LEFT_OUT)) {
      continue;
    } else if (IsLink(attributes)) {
      ++count;
      if (entries) entries->push_back({path, attributes});
    } else {
      count += WalkTree(path, pattern, entries, recurse, dotFolders) + 1;
      if (entries) entries->push_back({path, attributes});
    }
  }
  return count;
}

void DeleteEntry(const TREEENTRY& entry) {
  const char* path = entry.Path.Text();
  if (IsLink(entry.Attributes)) {
    // A link is removed as a link. Only a failure there is logged; other failures are not
    // reported.
    if (!FILESYSTEM::RemoveLink(path)) Logit("FILENAME::DeleteTree cannot remove the link %s\n", path);
  } else if (IsFolder(entry.Attributes)) {
    FILESYSTEM::RemoveDir(path);
  } else {
    FILESYSTEM::RemoveFile(path);
  }
}

}  // namespace

int FILENAME::ListFiles(const STRING& dir, const STRING& pattern, STRINGARRAY* list, bool recurse) {
  std::vector<TREEENTRY> entries;
  // dir is expanded like any FILENAME, while found names are not; without a list, only the count
  // is made.
  const int count = WalkTree(FILENAME(dir), pattern, list ? &entries : nullptr, recurse);
  for (const TREEENTRY& entry : entries) list->Add(entry.Path);
  return count;
}

bool FILENAME::CopyTree(const STRING& from, const STRING& to, const STRING& pattern, bool recurse,
                        bool keepExisting) {
  const FILENAME root(from), target(to);
  std::vector<TREEENTRY> entries;
  WalkTree(root, pattern, &entries, recurse);
  // The root goes last, so walking backwards makes the target root before anything inside it.
  entries.push_back({root, FILEATTR_DIRECTORY});
  const int fromLength = root.Length();
  bool ok = true;
  // Folders come after their contents: backwards, each folder is made first.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    const STRING& source = entry->Path;
    // Entries outside the root are skipped. fromLength cuts the root prefix: "C:\src\a\b.txt"
    // under "C:\src" gives "\a\b.txt", which is appended to the target, and the root itself gives
    // the target.
    if (!ARVEXASSERTINFO(source.Left(fromLength) == root, "source.Left(fl)==from", source.Text())) continue;
    if (IsLink(entry->Attributes)) {
      Logit("FILENAME::CopyTree skips the link %s\n", source.Text());
      continue;
    }
    const FILENAME destination = Literal(target || source.Mid(fromLength).Text());
    // With keepExisting, a file that is already there is not copied and Copy returns false, so the
    // result is false then too; failures of MakeDirectories do not change it.
    if (IsFolder(entry->Attributes)) MakeDirectories(destination);
    else if (!Literal(source).Copy(destination, !keepExisting)) ok = false;
  }
  return ok;
}

int FILENAME::DeleteTree(const STRING& dir, const STRING& pattern, bool recurse) {
  const FILENAME root(dir);
  std::vector<TREEENTRY> entries;
  // Dot folders are taken here, so no folder stays behind because of them.
  WalkTree(root, pattern, &entries, recurse, DOTFOLDERS::TAKEN);
  entries.push_back({root, FILEATTR_DIRECTORY});
  // Files and links first, then the folders, deepest first.
  for (const TREEENTRY& entry : entries)
    if (!IsFolder(entry.Attributes) || IsLink(entry.Attributes)) DeleteEntry(entry);
  int left = 0;
  for (const TREEENTRY& entry : entries) {
    if (IsFolder(entry.Attributes) && !IsLink(entry.Attributes)) {
      // Folders follow their contents in the list, root last, so each folder is empty once all its
      // entries are gone; files outside the pattern stay, and their folders stay with them.
      DeleteEntry(entry);
      // left counts every folder whose removal was tried, the root included, whether or not it
      // succeeded.
      ++left;
    }
  }
  return left;
}

// ---- directory search

FILESEARCH::FILESEARCH(const STRING& pattern, STRING* nameSink, bool literal)
    : pResult(nullptr),
      Pattern(literal ? FILENAME::Literal(pattern) : FILENAME(pattern)),
      Found(false),
      pNameSink(nameSink),
      hSearch(nullptr) {
  // A pattern that names a folder makes that folder the Directory; otherwise its directory part is
  // used.
  Directory = Pattern.IsDirectory() ? Pattern : Pattern.GetDirectory();
  pResult = new FINDRECORD();
  ARVEXASSERT(pResult != nullptr, "this->pResult");
  // FindFirst gives null when nothing matches, and Found is false from the start then.
  hSearch = FILESYSTEM::FindFirst(Pattern.Text(), pResult);
  TakeMatch(hSearch != nullptr);
}

FILESEARCH::~FILESEARCH() {
  if (hSearch) FILESYSTEM::FindClose(hSearch);
  delete pResult;
}

bool FILESEARCH::Next() {
  // Without a search handle, FindNext is not called and Found becomes false.
  TakeMatch(hSearch && FILESYSTEM::FindNext(hSearch, pResult));
  return Found;
}

bool FILESEARCH::HasAttribute(uint32_t bits) const { return Found && (pResult->Attributes & bits) != 0; }

void FILESEARCH::TakeMatch(bool found) {
  Found = found;
  if (!found) {
    // When there is no match, both names are cleared, so neither keeps an earlier entry.
    CurrentName = FILENAME();
    CurrentPath = FILENAME();
    return;
  }
  CurrentName.STRING::operator=(pResult->Name);
  // Found names are joined literally, so a name that begins with % or ~ is not expanded; pNameSink
  // receives the bare name.
  CurrentPath = FILENAME::Literal(Directory, pResult->Name);
  if (pNameSink) *pNameSink = pResult->Name;
}
