// JOURNAL: writing the records, undoing them in reverse order, the commit.
// The registry records and the flush to disk are the platform's.
#include "base/journal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/journalplatform.h"
#include "base/osys.h"
#include "base/stepclock.h"

namespace JOURNAL {

namespace {

constexpr int DISK_BATCH = 512;  // records between flushes to disk of the creating kind
constexpr int UNDO_KINDS = 8;
constexpr int NEW_TREES = 16;  // folders made, below which nothing needs a look-up

struct STATE {
  CRITSECT Lock;
  FILE* File = nullptr;
  STRING Path;
  int NotOnDisk = 0;  // records handed to the system since the last flush to disk
  unsigned Backups = 0;
  // Topmost folders this journal's installation made: nothing below them can
  // be older than the installation, so what is written there is new without
  // asking the file system (a look-up of a missing name is slow on some).
  STRING NewTrees[NEW_TREES];
  int NewTreeCount = 0;
  struct {
    char Kind[32];
    UNDO Undo;
  } Handlers[UNDO_KINDS] = {};
};

STATE& State() {
  static STATE* state = new STATE();  // lives until the process ends
  return *state;
}

class LOCKED {
 public:
  LOCKED() { State().Lock.Enter(); }
  ~LOCKED() { State().Lock.Leave(); }
  LOCKED(const LOCKED&) = delete;
  LOCKED& operator=(const LOCKED&) = delete;
};

bool IsFolder(uint32_t attributes) { return attributes != FILEATTR_INVALID && (attributes & FILEATTR_DIRECTORY); }
bool Exists(const char* path) { return FILESYSTEM::GetAttributes(path) != FILEATTR_INVALID; }

// A free name beside target for its backup.
STRING BackupName(const char* target) {
  STATE& state = State();
  for (;;) {
    STRING name;
    name.Format("%s.~arvex%04x%04x.old", target, unsigned(OSYS::GetCurrentProcessId()) & 0xFFFFu,
                (state.Backups++) & 0xFFFFu);
    if (!Exists(name.Text())) return name;
  }
}

// The folder a path lies in: the path up to its last separator; empty at the top.
STRING Parent(const STRING& path) {
  int cut = -1;
  for (int i = 0; i < path.Length(); ++i)
    if (path.Buffer[i] == '\\' || path.Buffer[i] == '/') cut = i;
  return cut > 0 ? path.Left(cut) : STRING("");
}

// The outermost folder of the chain up to folder that does not exist; empty when folder does.
STRING OutermostMissing(const STRING& folder) {
  STRING missing("");
  for (STRING at = folder; at.NotEmpty() && !Exists(at.Text()); at = Parent(at)) missing = at;
  return missing;
}

// A component the system could resolve to another folder, or rewrite: empty,
// ".", "..", or dots and blanks only.
bool PlainComponents(const char* path) {
  bool plain = false;
  for (const char* c = path;; ++c) {
    if (*c == '\\' || *c == '/' || *c == 0) {
      if (!plain) return false;
      if (*c == 0) return true;
      plain = false;
    } else if (*c != '.' && *c != ' ') {
      plain = true;
    }
  }
}

// Whether path lies below a folder this installation made.
bool BelowNewFolder(const char* path) {
  const STATE& state = State();
  for (int i = 0; i < state.NewTreeCount; ++i) {
    const STRING& tree = state.NewTrees[i];
    const size_t length = size_t(tree.Length());
    if (std::strncmp(path, tree.Text(), length) == 0 && (path[length] == '\\' || path[length] == '/') &&
        PlainComponents(path + length + 1))
      return true;
  }
  return false;
}

bool RemoveAnyFile(const char* path) {
  const uint32_t attributes = FILESYSTEM::GetAttributes(path);
  if (attributes == FILEATTR_INVALID) return true;
  if (attributes & FILEATTR_READONLY) FILESYSTEM::SetAttributes(path, attributes & ~uint32_t(FILEATTR_READONLY));
  return FILESYSTEM::RemoveFile(path);
}

// One line's fields, unescaped.
struct FIELDS {
  STRING Item[8];
  int Count = 0;
};

FIELDS Split(const char* line, int length) {
  FIELDS fields;
  int start = 0;
  for (int i = 0; i <= length && fields.Count < 8; ++i) {
    if (i < length && line[i] != '\t') continue;
    fields.Item[fields.Count++] = RECORD::Unescape(line + start, i - start);
    start = i + 1;
  }
  return fields;
}

UNDO HandlerOf(const STRING& kind) {
  for (const auto& handler : State().Handlers)
    if (handler.Undo && kind == handler.Kind) return handler.Undo;
  return nullptr;
}

bool UndoRecord(const FIELDS& f) {
  const STRING& kind = f.Item[0];
  // A file's record never removes a folder: a name recorded without a look-up
  // may have been one all along, and writing over it failed.
  if (kind == "F" && f.Count >= 2) return IsFolder(FILESYSTEM::GetAttributes(f.Item[1].Text())) ||
                                           RemoveAnyFile(f.Item[1].Text());
  if (kind == "D" && f.Count >= 2) return !IsFolder(FILESYSTEM::GetAttributes(f.Item[1].Text())) ||
                                           FILESYSTEM::RemoveDir(f.Item[1].Text());
  if (kind == "R" && f.Count >= 3) {
    // Moved aside or not yet: only a backup that is there is put back.
    if (!Exists(f.Item[2].Text())) return true;
    return RemoveAnyFile(f.Item[1].Text()) && FILESYSTEM::Move(f.Item[2].Text(), f.Item[1].Text());
  }
  if (kind == "S" && f.Count >= 4) {
    // Each, whatever the others do: a rename whose file is gone does nothing at the restart.
    const bool cancelled = PLATFORM::CancelAtRestart(f.Item[1]);
    const bool removed = RemoveAnyFile(f.Item[1].Text());
    const uint32_t attributes = uint32_t(std::strtoul(f.Item[3].Text(), nullptr, 16));
    const bool attributed = attributes == FILEATTR_INVALID || !Exists(f.Item[2].Text()) ||
                            FILESYSTEM::SetAttributes(f.Item[2].Text(), attributes);
    return cancelled && removed && attributed;
  }
  if ((kind == "K" && f.Count >= 4) || (kind == "V" && f.Count >= 7)) return PLATFORM::UndoRegistry(f.Item, f.Count);
  if (kind == "J") return true;  // the journal's own folder goes after the journal
  if (kind == "X" && f.Count >= 3) {
    const UNDO undo = HandlerOf(f.Item[1]);
    if (!undo) Logit("JOURNAL::RollBack no handler for %s\n", f.Item[1].Text());
    return undo && undo(f.Item[2]);
  }
  Logit("JOURNAL::RollBack unknown record %s\n", kind.Text());
  return false;
}

// The journal's text; empty when there is none.
bool ReadJournal(const STRING& path, BINARY& text) { return Exists(path.Text()) && text.Load(path.Text(), "rb"); }

// Calls each whole line, last first; a line cut by the end of a killed run is left out.
template <typename EACH>
void EachLineBackwards(const BINARY& text, EACH each) {
  int end = text.Length();
  while (end > 0 && text.Buffer[end - 1] != '\n') --end;  // the cut line
  while (end > 0) {
    int start = end - 1;
    while (start > 0 && text.Buffer[start - 1] != '\n') --start;
    each(text.Buffer + start, end - 1 - start);
    end = start;
  }
}

int CountLines(const BINARY& text) {
  int lines = 0;
  EachLineBackwards(text, [&](const char*, int) { ++lines; });
  return lines;
}

bool IsCommitted(const BINARY& text) {
  bool last = true, committed = false;
  EachLineBackwards(text, [&](const char* line, int length) {
    if (last) committed = length == 1 && line[0] == 'C';
    last = false;
  });
  return committed;
}

// The backups of a committed journal are no longer needed.
void DeleteBackups(const BINARY& text) {
  EachLineBackwards(text, [&](const char* line, int length) {
    if (length < 2 || line[0] != 'R' || line[1] != '\t') return;  // most lines are not
    const FIELDS f = Split(line, length);
    if (f.Item[0] == "R" && f.Count >= 3 && !RemoveAnyFile(f.Item[2].Text()))
      Logit("JOURNAL::Commit cannot delete the backup %s\n", f.Item[2].Text());
  });
}

bool UndoAll(const BINARY& text, PROGRESS progress, void* context) {
  const int total = CountLines(text);
  int done = 0, failed = 0;
  EachLineBackwards(text, [&](const char* line, int length) {
    const FIELDS f = Split(line, length);
    if (!UndoRecord(f)) {
      ++failed;
      Logit("JOURNAL::RollBack could not undo %s %s\n", f.Item[0].Text(), f.Item[1].Text());
    }
    if (progress) progress(++done, total, context);
  });
  Logit("JOURNAL::RollBack %d records undone, %d failed\n", total - failed, failed);
  return failed == 0;
}

// The folders made for the journal (its first record names the outermost)
// go once it is deleted, as far as nothing else is in them.
void RemoveOwnFolders(const STRING& path, const BINARY& text) {
  int end = 0;
  while (end < text.Length() && text.Buffer[end] != '\n') ++end;
  if (end == text.Length()) return;
  const FIELDS f = Split(text.Buffer, end);
  if (!(f.Item[0] == "J") || f.Count < 2) return;
  const int outermost = f.Item[1].Length();
  for (STRING folder = Parent(path); folder.NotEmpty() && folder.Length() >= outermost; folder = Parent(folder))
    if (!FILESYSTEM::RemoveDir(folder.Text()) || folder.Length() == outermost) break;
}

void Close() {
  STATE& state = State();
  if (state.File) std::fclose(state.File);
  state.File = nullptr;
  state.NotOnDisk = 0;
  for (int i = 0; i < state.NewTreeCount; ++i) state.NewTrees[i] = STRING("");
  state.NewTreeCount = 0;
}

}  // namespace

namespace RECORD {

// Tabs, line ends and the escape character itself never appear in a field.
STRING Escape(const char* field) {
  STRING out("");  // an empty field stays empty in the line, not a null text
  for (const char* c = field ? field : ""; *c; ++c) {
    if (*c == '%' || *c == '\t' || *c == '\n' || *c == '\r') {
      static const char digits[] = "0123456789ABCDEF";
      const unsigned byte = static_cast<unsigned char>(*c);
      const char hex[4] = {'%', digits[byte >> 4], digits[byte & 15], 0};
      out.Append(hex);
    } else {
      const char one[2] = {*c, 0};
      out.Append(one);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

STRING Unescape(const char* field, int length) {
  BINARY bytes;
  for (int i = 0; i < length; ++i) {
    char c = field[i];
    if (c == '%' && i + 2 < length && HexDigit(field[i + 1]) >= 0 && HexDigit(field[i + 2]) >= 0) {
      c = char(HexDigit(field[i + 1]) << 4 | HexDigit(field[i + 2]));
      i += 2;
    }
    bytes.AppendBytes(&c, 1);
  }
  return STRING(bytes);
}

void Write(const STRING& line, bool durable) {
  STEPCLOCK::TIMER timer(STEPCLOCK::STEP_JOURNAL);
  LOCKED locked;
  STATE& state = State();
  if (!state.File) return;
  const STRING whole = line || "\n";
  bool ok = std::fwrite(whole.Text(), 1, size_t(whole.Length()), state.File) == size_t(whole.Length()) &&
            std::fflush(state.File) == 0;
  if (durable || ++state.NotOnDisk >= DISK_BATCH) {
    ok = PLATFORM::FlushToDisk(state.File) && ok;
    state.NotOnDisk = 0;
  }
  if (!ok) Logit("JOURNAL::Write failed for %s\n", line.Text());
}

}  // namespace RECORD

bool Begin(const STRING& path) {
  LOCKED locked;
  STATE& state = State();
  Close();
  const STRING made = OutermostMissing(Parent(path));
  FILENAME::MakeDirectories(FILENAME::Literal(path).GetDirectory());
  state.File = FILENAME::fsopen(path.Text(), "wb", SHARE_DENYWRITE);
  state.Path = state.File ? path : STRING("");
  Logit("JOURNAL::Begin %s: %s\n", path.Text(), state.File ? "open" : "cannot be written");
  if (state.File && made.NotEmpty()) RECORD::Write(STRING("J\t") || RECORD::Escape(made.Text()), false);
  return state.File != nullptr;
}

bool Active() { return State().File != nullptr; }

STRING Path() { return State().Path; }

void FolderCreating(const char* path) {
  if (!Active() || !path) return;
  LOCKED locked;
  if (!BelowNewFolder(path) && Exists(path)) return;
  RECORD::Write(STRING("D\t") || RECORD::Escape(path), false);
}

void FolderCreated(const char* path) {
  if (!Active() || !path || !PLATFORM::IsFullPath(path)) return;
  LOCKED locked;
  STATE& state = State();
  if (state.NewTreeCount == NEW_TREES || BelowNewFolder(path)) return;
  state.NewTrees[state.NewTreeCount++] = STRING(path);
}

void FileCreating(const char* path) {
  if (!Active() || !path) return;
  LOCKED locked;
  RECORD::Write(STRING("F\t") || RECORD::Escape(path), false);
}

bool StagedFileCreating(const char* path) {
  if (!Active() || !path) return true;
  LOCKED locked;
  if (!BelowNewFolder(path) && Exists(path)) return false;
  RECORD::Write(STRING("F\t") || RECORD::Escape(path), false);
  return true;
}

bool FileReplacing(const char* target) {
  if (!Active() || !target) return true;
  LOCKED locked;
  // Below a folder made by this installation whatever is there is its own,
  // to be removed, not kept.
  const uint32_t attributes = BelowNewFolder(target) ? FILEATTR_INVALID : FILESYSTEM::GetAttributes(target);
  if (IsFolder(attributes)) return true;  // writing over a folder fails by itself
  if (attributes == FILEATTR_INVALID) {
    RECORD::Write(STRING("F\t") || RECORD::Escape(target), false);
    return true;
  }
  const STRING backup = BackupName(target);
  RECORD::Write(STRING("R\t") || RECORD::Escape(target) || "\t" || RECORD::Escape(backup.Text()), true);
  if (FILESYSTEM::Move(target, backup.Text())) return true;
  Logit("JOURNAL::FileReplacing cannot move %s aside\n", target);
  return false;
}

void ReplacingAtRestart(const char* staged, const char* target, uint32_t attributes) {
  if (!Active() || !staged || !target) return;
  STRING hex;
  hex.Format("%lx", static_cast<unsigned long>(attributes));
  LOCKED locked;
  RECORD::Write(STRING("S\t") || RECORD::Escape(staged) || "\t" || RECORD::Escape(target) || "\t" || hex, true);
}

void Custom(const char* kind, const STRING& argument) {
  if (!Active()) return;
  LOCKED locked;
  RECORD::Write(STRING("X\t") || RECORD::Escape(kind) || "\t" || RECORD::Escape(argument.Text()), true);
}

void OnUndo(const char* kind, UNDO undo) {
  LOCKED locked;
  for (auto& handler : State().Handlers)
    if (!handler.Undo || std::strcmp(handler.Kind, kind) == 0) {
      std::strncpy(handler.Kind, kind, sizeof(handler.Kind) - 1);
      handler.Undo = undo;
      return;
    }
  ARVEXASSERT(false, "a free undo handler");
}

bool Commit() {
  LOCKED locked;
  STATE& state = State();
  if (!state.File) return false;
  RECORD::Write(STRING("C"), true);
  Close();
  BINARY text;
  const bool read = ReadJournal(state.Path, text);
  if (read) DeleteBackups(text);
  const bool removed = FILESYSTEM::RemoveFile(state.Path.Text());
  if (read) RemoveOwnFolders(state.Path, text);
  Logit("JOURNAL::Commit %s\n", state.Path.Text());
  state.Path = STRING("");
  return removed;
}

namespace {

// Undoes (or, committed, finishes) the journal at path and deletes it; false
// when a change could not be undone.
bool Settle(const STRING& path, const BINARY& text, PROGRESS progress, void* context) {
  bool undone = true;
  if (IsCommitted(text)) {
    Logit("JOURNAL::Recover %s was committed: its backups are deleted\n", path.Text());
    DeleteBackups(text);
  } else {
    Logit("JOURNAL::Recover %s: %d changes to undo\n", path.Text(), CountLines(text));
    undone = UndoAll(text, progress, context);
  }
  FILESYSTEM::RemoveFile(path.Text());
  RemoveOwnFolders(path, text);
  return undone;
}

}  // namespace

bool RollBack(PROGRESS progress, void* context) {
  LOCKED locked;
  STATE& state = State();
  if (!state.File) return true;
  Close();
  const STRING path = state.Path;
  state.Path = STRING("");
  BINARY text;
  return !ReadJournal(path, text) || Settle(path, text, progress, context);
}

bool Recover(const STRING& path, PROGRESS progress, void* context) {
  BINARY text;
  if (!ReadJournal(path, text)) return false;
  LOCKED locked;
  Settle(path, text, progress, context);
  return true;
}

}  // namespace JOURNAL
