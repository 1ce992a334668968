// The journal's Windows part: registry records and their undo, the flush to
// disk, and taking back a replacement left for the next restart.
#include <windows.h>
#include <io.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/arvex.h"
#include "base/journal.h"
#include "base/journalplatform.h"

namespace JOURNAL {

namespace {

// Each predefined root handle paired with the short name that K and V records carry. RootName and
// RootKey search it in opposite directions, so a root missing here is never recorded and no record
// could name it for undo.
const struct {
  HKEY Key;
  const char* Name;
} ROOTS[] = {
    {HKEY_LOCAL_MACHINE, "HKLM"},
    {HKEY_CURRENT_USER, "HKCU"},
    {HKEY_CLASSES_ROOT, "HKCR"},
    {HKEY_USERS, "HKU"},
};

// Where the system keeps the renames it makes at the next restart: pairs of
// names in the "\??\" form, a source and its target ("" to delete it, "!"
// before it to replace it). Some versions of Windows use the second value too.
const wchar_t* const SESSION_MANAGER = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t* const PENDING_RENAMES[] = {L"PendingFileRenameOperations", L"PendingFileRenameOperations2"};

// Null for a root outside ROOTS, which makes KeyCreating and ValueWriting return without writing a
// record.
const char* RootName(uintptr_t root) {
  for (const auto& entry : ROOTS)
    if (reinterpret_cast<uintptr_t>(entry.Key) == root) return entry.Name;
  return nullptr;
}

HKEY RootKey(const STRING& name) {
  for (const auto& entry : ROOTS)
    if (name == entry.Name) return entry.Key;
  return nullptr;
}

// The head shared by K and V records: kind, root name, view in hex, then the escaped path. For
// example, kind K, root HKLM, view 256 and path Soft\A give K, HKLM, 100 and Soft\A, separated by
// tabs.
STRING Fields(const char* kind, const char* root, uint32_t view, const char* path) {
  STRING line;
  line.Format("%s\t%s\t%lx\t", kind, root, static_cast<unsigned long>(view));
  return line || RECORD::Escape(path);
}

// Opened in the recorded view, so the check looks where the change itself will be made.
bool KeyExists(HKEY root, REGSAM view, const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A key already gone counts as undone. The subtree is cleared first because RegDeleteKeyExA
// removes only a key without subkeys. The key itself then goes by its path from root, in the same
// view.
bool UndoKey(HKEY root, REGSAM view, const STRING& path) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(root, path.Text(), 0, KEY_ALL_ACCESS | view, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  if (rc != ERROR_SUCCESS) return false;
  rc = RegDeleteTreeA(key, nullptr);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && RegDeleteKeyExA(root, path.Text(), view, 0) == ERROR_SUCCESS;
}

// Type "-" means the value did not exist before the change, so it is deleted, and one already
// missing counts as success. Otherwise the old bytes are decoded from hex and written back with
// the type, which is parsed as hex the way ValueWriting wrote it. An empty name stands for the
// key's default value and is passed as null.
bool UndoValue(HKEY root, REGSAM view, const STRING& path, const STRING& name, const STRING& type, const STRING& hex) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(root, path.Text(), 0, KEY_SET_VALUE | view, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return true;  // gone with a key made later
  if (rc != ERROR_SUCCESS) return false;
  const char* valueName = name.IsEmpty() ? nullptr : name.Text();
  if (type == "-") {
    rc = RegDeleteValueA(key, valueName);
    if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
  } else {
    const BINARY data = hex.FromHex();
    rc = RegSetValueExA(key, valueName, 0, DWORD(std::strtoul(type.Text(), nullptr, 16)),
                        reinterpret_cast<const BYTE*>(data.Buffer), DWORD(data.Length()));
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

const wchar_t* WithoutPrefix(const wchar_t* name) { return std::wcsncmp(name, L"\\??\\", 4) == 0 ? name + 4 : name; }

// The pending pairs without those whose source is wanted; removed counts them.
void KeepOthers(const wchar_t* names, DWORD units, const wchar_t* wanted, BINARY& kept, int* removed) {
  for (DWORD at = 0; at < units && names[at];) {  // an empty source ends the list
    const wchar_t* source = names + at;
    at += DWORD(std::wcslen(source)) + 1;
    const wchar_t* target = names + at;  // the terminators after the value make a missing one ""
    at += DWORD(std::wcslen(target)) + 1;
    if (_wcsicmp(WithoutPrefix(source), wanted) == 0) {
      ++*removed;
      continue;
    }
    kept.AppendBytes(source, int((std::wcslen(source) + 1) * sizeof(wchar_t)));
    kept.AppendBytes(target, int((std::wcslen(target) + 1) * sizeof(wchar_t)));
  }
}

// A missing value has nothing pending and counts as success. Any type other than REG_MULTI_SZ
// fails without being touched. The size is asked for first. The data then goes into a zeroed
// buffer two units longer, so the scan in KeepOthers finds terminators even when the stored data
// lacks them.
bool RemovePendingRename(HKEY key, const wchar_t* value, const wchar_t* wanted, int* removed) {
  DWORD type = 0, size = 0;
  LONG rc = RegQueryValueExW(key, value, nullptr, &type, nullptr, &size);
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  if (rc != ERROR_SUCCESS || type != REG_MULTI_SZ) return false;
  const DWORD units = size / sizeof(wchar_t);
  wchar_t* names = new wchar_t[units + 2]();  // terminators a value written carelessly may lack
  rc = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(names), &size);
  BINARY kept;
  int found = 0;
  if (rc == ERROR_SUCCESS) KeepOthers(names, size / sizeof(wchar_t), wanted, kept, &found);
  delete[] names;
  if (rc != ERROR_SUCCESS) return false;
  *removed += found;
  // No pair matched, so the value stays as it was.
  if (found == 0) return true;
  // Every pair matched, so the value is deleted rather than left as an empty list.
  if (kept.Length() == 0) return RegDeleteValueW(key, value) == ERROR_SUCCESS;
  // A multi-string ends with one more empty string. kept holds only each name's own terminator.
  const wchar_t end = 0;
  kept.AppendBytes(&end, sizeof(end));
  return RegSetValueExW(key, value, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.Buffer),
                        DWORD(kept.Length())) == ERROR_SUCCESS;
}

}  // namespace

// Builds the path one character at a time. At each backslash and at the end it tests the prefix
// built so far, and records the first missing one, because deleting that tree on undo removes
// every key made below it. For example, for A\B\C where only A exists, A\B is recorded. When every
// prefix exists, nothing is recorded.
void KeyCreating(uintptr_t root, uint32_t view, const char* path) {
  const char* rootName = RootName(root);
  if (!Active() || !path || !rootName) return;
  // The topmost key of the path that is missing: undoing it undoes the rest.
  STRING prefix;
  for (const char* c = path;; ++c) {
    if (*c == '\\' || *c == 0) {
      // An empty prefix, from a leading backslash, is skipped instead of tested.
      if (prefix.NotEmpty() && !KeyExists(reinterpret_cast<HKEY>(root), view, prefix.Text())) {
        RECORD::Write(Fields("K", rootName, view, prefix.Text()), false);
        return;
      }
      if (*c == 0) return;
    }
    const char one[2] = {*c, 0};
    prefix.Append(one);
  }
}

// No record is written when the key cannot be opened for querying.
void ValueWriting(uintptr_t root, uint32_t view, const char* path, const char* name) {
  const char* rootName = RootName(root);
  if (!Active() || !path || !rootName) return;
  HKEY key = nullptr;
  if (RegOpenKeyExA(reinterpret_cast<HKEY>(root), path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return;
  DWORD type = 0, size = 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
  BINARY data;
  // A zero-size value skips the second read, so data stays empty and the record carries the type
  // with no hex.
  if (rc == ERROR_SUCCESS && size > 0) {
    char* buffer = new char[size];
    rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (rc == ERROR_SUCCESS) data = BINARY(buffer, int(size));
    delete[] buffer;
  }
  RegCloseKey(key);
  STRING line = Fields("V", rootName, view, path) || "\t" || RECORD::Escape(name ? name : "") || "\t";
  // A missing value is recorded with type "-" and no flush to disk, since undoing it needs no old
  // data. An existing one keeps its type and bytes and reaches the disk before the change.
  if (rc == ERROR_FILE_NOT_FOUND) {
    RECORD::Write(line || "-\t", false);
    return;
  }
  STRING typeText;
  typeText.Format("%lx", static_cast<unsigned long>(type));
  RECORD::Write(line || typeText || "\t" || STRING(data).ToHex(), true);
}

namespace PLATFORM {

// RECORD::Write has already fflushed the stream. This goes from the stream to its system handle
// and flushes the system's cache to the disk.
bool FlushToDisk(FILE* file) {
  return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != 0;
}

// "X:\..." or a network path; "\..." alone depends on the current drive.
bool IsFullPath(const char* path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  // Two leading separators form a network path. One alone depends on the current drive and fails.
  // C:\x passes, while C:x does not.
  if (separator(path[0])) return separator(path[1]);
  return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && separator(path[2]);
}

// The fields are those of a K or V record: kind, root name, view in hex, path, and for V also
// name, type and hex data. An unknown root name fails the record.
bool UndoRegistry(const STRING* f, int count) {
  const HKEY root = RootKey(f[1]);
  if (!root) return false;
  const REGSAM view = REGSAM(std::strtoul(f[2].Text(), nullptr, 16));
  if (f[0] == "K") return UndoKey(root, view, f[3]);
  return count >= 7 && UndoValue(root, view, f[3], f[4], f[5], f[6]);
}

// The staged name is converted to wide text in the ANSI code page, with slashes turned into
// backslashes so it matches the list's form. Both pending values are cleaned. The && chain stops
// at the first failure, and a Session Manager key that cannot be opened fails the whole. removed
// counts matches across both values for the log only.
bool CancelAtRestart(const STRING& staged) {
  const int length = MultiByteToWideChar(CP_ACP, 0, staged.Text(), -1, nullptr, 0);
  if (length <= 0) return false;
  wchar_t* wanted = new wchar_t[length];
  MultiByteToWideChar(CP_ACP, 0, staged.Text(), -1, wanted, length);
  for (int i = 0; i < length; ++i)
    if (wanted[i] == L'/') wanted[i] = L'\\';
  HKEY key = nullptr;
  int removed = 0;
  bool cancelled =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, SESSION_MANAGER, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) == ERROR_SUCCESS;
  for (const wchar_t* value : PENDING_RENAMES) cancelled = cancelled && RemovePendingRename(key, value, wanted, &removed);
  if (key) RegCloseKey(key);
  delete[] wanted;
  Logit("JOURNAL::RollBack takes back %d replacements at the restart by %s: %s\n", removed, staged.Text(),
        cancelled ? "done" : "failed");
  return cancelled;
}

}  // namespace PLATFORM
}  // namespace JOURNAL
