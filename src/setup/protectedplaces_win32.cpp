// The protected folders compared by place and by identity on the disk.
#include "protectedplaces.h"

#include <cwchar>

#include "base/arvex.h"
#include "uninstallrules.h"

namespace SETUP {

namespace {

// Wide paths are kept in a WSTRING: the system's UTF-16 units, zero-terminated.
const wchar_t* Units(const WSTRING& path) { return path.Buffer ? reinterpret_cast<const wchar_t*>(path.Buffer) : L""; }

WSTRING WideOf(const wchar_t* units, int count) {
  WSTRING wide(nullptr);
  wide.Make(count * int(sizeof(wchar_t)), units);
  return wide;
}

WSTRING Wide(const STRING& text) {
  const int length = MultiByteToWideChar(CP_ACP, 0, text.Text(), -1, nullptr, 0);
  WSTRING wide(nullptr);
  wide.Make(length > 0 ? length * int(sizeof(wchar_t)) : 0);
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.Text(), -1, reinterpret_cast<wchar_t*>(wide.Buffer), length);
  return WideOf(Units(wide), int(wcslen(Units(wide))));
}

WSTRING FullPath(const WSTRING& path) {
  const DWORD size = GetFullPathNameW(Units(path), 0, nullptr, nullptr);
  if (size == 0) return path;
  WSTRING full(nullptr);
  full.Make(int(size) * int(sizeof(wchar_t)));
  const DWORD length = GetFullPathNameW(Units(path), size, reinterpret_cast<wchar_t*>(full.Buffer), nullptr);
  if (length == 0 || length >= size) return path;
  return WideOf(Units(full), int(length));
}

// The folder above, or "" above a root.
WSTRING ParentOf(const WSTRING& path) {
  const wchar_t* units = Units(path);
  int length = path.UnitCount();
  while (length > 3 && (units[length - 1] == L'\\' || units[length - 1] == L'/')) --length;
  int cut = length - 1;
  while (cut >= 0 && units[cut] != L'\\' && units[cut] != L'/') --cut;
  if (cut < 0 || cut + 1 >= length) return WideOf(L"", 0);
  return WideOf(units, cut == 2 && units[1] == L':' ? cut + 1 : cut);
}

// Long names for the part of the path that exists (a short name such as
// PROGRA~1 names the same place); the rest stays as written.
WSTRING LongPath(const WSTRING& path) {
  for (WSTRING head = path; head.UnitCount() > 0; head = ParentOf(head)) {
    const DWORD size = GetLongPathNameW(Units(head), nullptr, 0);
    if (size == 0) continue;
    WSTRING longer(nullptr);
    longer.Make(int(size) * int(sizeof(wchar_t)));
    const DWORD length = GetLongPathNameW(Units(head), reinterpret_cast<wchar_t*>(longer.Buffer), size);
    if (length == 0 || length >= size) continue;
    WSTRING whole = WideOf(Units(longer), int(length));
    whole.AppendBytes(Units(path) + head.UnitCount(), (path.UnitCount() - head.UnitCount()) * int(sizeof(wchar_t)));
    return whole;
  }
  return path;
}

// Where the text leads on this system: full, long and canonical.
STRING PlaceOf(const STRING& folder) { return CanonicalFolder(NarrowText(Units(LongPath(FullPath(Wide(folder)))))); }

// The folder itself on the disk, whatever its name.
bool IdentityOf(const WSTRING& path, FOLDERIDENTITY* identity) {
  // Backup semantics open a folder; a link is followed to the folder it leads to.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileW(Units(path), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != FALSE;
  CloseHandle(handle);
  if (known) *identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
  return known;
}

}  // namespace

STRING NarrowText(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  STRING narrow("");
  narrow.Make(length > 0 ? length : 0);
  if (length > 0) WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.Buffer, length, nullptr, nullptr);
  return STRING(narrow.Text());
}

// The shell and the environment name many folders twice, and most share
// their parents: each text is looked up on the disk once, every look-up
// being a round trip to the system.
PROTECTEDPLACES ProtectedPlaces(const STRINGARRAY& folders) {
  PROTECTEDPLACES guard;
  guard.Folders = folders;
  DYNARRAY<WSTRING> folderSeen{16}, placeSeen{16};
  const auto firstTime = [](DYNARRAY<WSTRING>& seen, const WSTRING& path) {
    for (const WSTRING& known : seen)
      if (_wcsicmp(Units(known), Units(path)) == 0) return false;
    seen.Add(path);
    return true;
  };
  for (const STRING& folder : folders) {
    const WSTRING full = FullPath(Wide(folder));
    if (!firstTime(folderSeen, full)) continue;  // the same folder again: its place is in already
    guard.Places.Add(PlaceOf(folder));
    for (WSTRING place = full; place.UnitCount() > 0; place = ParentOf(place)) {
      FOLDERIDENTITY identity;
      if (firstTime(placeSeen, place) && IdentityOf(place, &identity)) guard.Identities.Add(identity);
    }
  }
  return guard;
}

bool MayDeleteTree(const STRING& folder, const PROTECTEDPLACES& guard) {
  if (!OwnsFolderTree(folder, guard.Folders) || !OwnsFolderTree(PlaceOf(folder), guard.Places)) return false;
  FOLDERIDENTITY own;
  if (!IdentityOf(Wide(folder), &own)) return true;  // nothing there: the texts decide
  for (const FOLDERIDENTITY& identity : guard.Identities)
    if (identity == own) {
      Logit("SETUP::MayDeleteTree %s is or holds a protected folder on the disk\n", folder.Text());
      return false;
    }
  return true;
}

}  // namespace SETUP
