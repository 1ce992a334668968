// FILENAME: normal form, placeholders, joins, single-file operations and the
// tree operations, on top of the platform's file-system primitives.
#include <cstring>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/osys.h"
#include "base/stringarray.h"

namespace {

constexpr int PLACEHOLDER_SLOTS = 32;
constexpr int COPY_BLOCK = 4096;

struct PLACEHOLDER {
  const char* Name;  // a constant text that lives as long as the process
  STRING Value;
};

struct SHELLSTRINGS {
  PLACEHOLDER Table[PLACEHOLDER_SLOTS];
  bool Filling = false;
};

SHELLSTRINGS& ShellStrings() {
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

void StripTrailing(STRING& text, const char* characters) {
  while (text.Length() > 0 && std::strchr(characters, text.Buffer[text.StrLen - 1])) text.Truncate(text.StrLen - 1);
}

// Step 9 of every construction: backslashes only, none at the end.
void Normalise(STRING& text) {
  if (!text.Buffer) text.Make(0, "");
  text.Replace("/", "\\", true);
  StripTrailing(text, "\\");
}

// Position of the separator before the name part, or -1.
int NameSeparator(const STRING& text) {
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
    name.Format("%s\\%04lx%04x.tmp", folder.Text(), OSYS::GetCurrentProcessId() & 0xFFFF,
                unsigned(OSYS::GetMilliseconds() + ++counter) & 0xFFFF);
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
  if (given == "<self>") given = OSYS::GetModulePath();
  if (given == "<tmp>" || given == "<temp>") given = UniqueTempName();
  STRING::operator=(given);
  ExpandShellString();
}

FILENAME::FILENAME(const STRING& dir, const STRING& name) : STRING() {
  FILENAME expanded(name);
  if (expanded.IsAbsolute()) {
    STRING::operator=(expanded);
  } else {
    STRING joined(dir.IsEmpty() ? "." : dir.Text());
    Normalise(joined);
    joined.Append("\\").Append(expanded);
    STRING::operator=(joined);
    ExpandShellString();
  }
  Logit("FILENAME::FILENAME returns %s\n", Text());
}

FILENAME::FILENAME(const STRING& dir, const STRING& subdir, const STRING& name) : STRING() {
  FILENAME parent(dir.IsEmpty() ? STRING(".") : dir, subdir.IsEmpty() ? STRING(".") : subdir);
  FILENAME joined(parent, name);
  joined.Replace("\\.\\", "\\", true);
  StripTrailing(joined, "\\");
  STRING::operator=(joined);
  Logit("FILENAME::FILENAME returns %s\n", Text());
}

void FILENAME::ExpandShellString() {
  const bool expand =
      NotEmpty() && (Buffer[0] == '%' || Buffer[0] == '~' || iFind("%USERNAME%"));
  if (expand) {
    const STRING before(*this);
    ShellStringsInit();
    Replace("/", "\\", true);
    if (StrLen >= 2 && Buffer[0] == '~' && Buffer[1] == '\\') {
      DeleteLeft(1);
      Insert("%USERHOME%", 0);
    }
    Replace("%USERNAME%", OSYS::GetUserName().Text(), false);
    for (PLACEHOLDER& entry : ShellStrings().Table) {
      if (!entry.Name) break;
      if (entry.Value.IsEmpty() || !BeginsWithNoCase(*this, entry.Name)) continue;
      STRING value(entry.Value);
      StripTrailing(value, "\\/");
      DeleteLeft(int(std::strlen(entry.Name)));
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
  ShellStringsInit();
  for (PLACEHOLDER& entry : ShellStrings().Table) {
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
  return Buffer[0] == '\\' || Buffer[0] == '/' || Buffer[0] == '~' || (StrLen > 1 && Buffer[1] == ':');
}

uint32_t FILENAME::GetAttributes() const { return FILESYSTEM::GetAttributes(Text()); }
bool FILENAME::SetAttributes(uint32_t bits) const { return FILESYSTEM::SetAttributes(Text(), bits); }

bool FILENAME::SetReadOnly(bool on) const {
  const uint32_t attributes = GetAttributes();
  if (attributes == FILEATTR_INVALID) return false;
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
  STRING text = Left(separator + 1);
  Normalise(text);
  directory.STRING::operator=(text);
  return directory;
}

bool FILENAME::Rename(const STRING& newName, bool replace) const {
  const FILENAME target(GetDirectory(), FILENAME(newName).GetName());
  // A target that is this very file (the same name, or another letter case on
  // Windows) must not be deleted: the file would be lost.
  if (replace && !FILESYSTEM::IsSameFile(Text(), target.Text())) FILESYSTEM::RemoveFile(target.Text());
  return FILESYSTEM::Move(Text(), target.Text());
}

bool FILENAME::Copy(const STRING& destination, bool overwrite) const {
  const FILENAME target(destination);
  if (!overwrite && target.Exists()) return false;
  // Opening the target for writing would empty the source itself.
  if (FILESYSTEM::IsSameFile(Text(), target.Text())) return false;
  FILE* source = fsopen(Text(), "rb");
  // Without a source the target stays as it was instead of being emptied.
  if (!source) return false;
  FILE* sink = fsopen(target.Text(), "wb");
  bool ok = false;
  if (sink) {
    char block[COPY_BLOCK];
    for (;;) {
      const size_t got = std::fread(block, 1, sizeof(block), source);
      const size_t written = got ? std::fwrite(block, 1, got, sink) : 0;
      ok = written == got;
      if (!ok || got < sizeof(block)) break;
    }
    if (std::fclose(sink) != 0) ok = false;
  }
  std::fclose(source);
  return ok;
}

FILE* FILENAME::fsopen(const char* path, const char* mode, int share) {
  Logit("FILENAME::fsopen(%s, %s, %d)\n", path ? path : "<NULL>", mode ? mode : "<NULL>", share);
  if (!path || !mode) return nullptr;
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

int FILENAME::ListFiles(const STRING& dir, const STRING& pattern, STRINGARRAY* list, bool recurse) {
  int count = 0;
  for (FILESEARCH search(FILENAME(dir, pattern)); search.Found; search.Next()) {
    const FILENAME path(dir, search.CurrentName);
    if (!search.HasAttribute(FILEATTR_DIRECTORY)) {
      ++count;
      if (list) list->Add(path);
    } else if (search.CurrentName.Length() > 0 && search.CurrentName.Buffer[0] != '.' && recurse) {
      count += ListFiles(path, pattern, list, recurse) + 1;
      if (list) list->Add(path);
    }
  }
  return count;
}

bool FILENAME::CopyTree(const STRING& from, const STRING& to, const STRING& pattern, bool recurse,
                        bool keepExisting) {
  // In normal form: a trailing separator on from would otherwise swallow the
  // one between to and the rest of each entry.
  STRING root(from), target(to);
  Normalise(root);
  Normalise(target);
  STRINGARRAY entries;
  ListFiles(root, pattern, &entries, recurse);
  entries.Add(root);
  const int fromLength = root.Length();
  bool ok = true;
  for (int i = entries.NumItems() - 1; i >= 0; --i) {
    const STRING source = entries[i];
    if (!ARVEXASSERTINFO(source.Left(fromLength) == root, "source.Left(fl)==from", source.Text())) continue;
    const STRING destination = target || source.Mid(fromLength).Text();
    if (FILENAME(source).IsDirectory()) MakeDirectories(destination);
    else if (!FILENAME(source).Copy(destination, !keepExisting)) ok = false;
  }
  return ok;
}

int FILENAME::DeleteTree(const STRING& dir, const STRING& pattern, bool recurse) {
  STRINGARRAY entries;
  ListFiles(dir, pattern, &entries, recurse);
  entries.Add(dir);
  for (int i = 0; i < entries.NumItems();) {
    const FILENAME entry(entries[i]);
    if (entry.Exists() && !entry.IsDirectory()) {
      entry.Delete();
      entries.DeleteItem(i);
    } else {
      ++i;
    }
  }
  for (int i = 0; i < entries.NumItems(); ++i) FILESYSTEM::RemoveDir(entries[i].Text());
  return entries.NumItems();
}

// ---- directory search

FILESEARCH::FILESEARCH(const STRING& pattern, STRING* nameSink)
    : pResult(nullptr), Pattern(pattern), Found(false), pNameSink(nameSink), hSearch(nullptr) {
  Directory = Pattern.IsDirectory() ? Pattern : Pattern.GetDirectory();
  pResult = new FINDRECORD();
  ARVEXASSERT(pResult != nullptr, "this->pResult");
  hSearch = FILESYSTEM::FindFirst(Pattern.Text(), pResult);
  TakeMatch(hSearch != nullptr);
}

FILESEARCH::~FILESEARCH() {
  if (hSearch) FILESYSTEM::FindClose(hSearch);
  delete pResult;
}

bool FILESEARCH::Next() {
  TakeMatch(hSearch && FILESYSTEM::FindNext(hSearch, pResult));
  return Found;
}

bool FILESEARCH::HasAttribute(uint32_t bits) const { return Found && (pResult->Attributes & bits) != 0; }

void FILESEARCH::TakeMatch(bool found) {
  Found = found;
  if (!found) {
    CurrentName = FILENAME();
    CurrentPath = FILENAME();
    return;
  }
  CurrentName.STRING::operator=(pResult->Name);
  CurrentPath = FILENAME(Directory, pResult->Name);
  if (pNameSink) *pNameSink = pResult->Name;
}
