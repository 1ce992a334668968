// The protected folders compared by place and by identity on the disk.
#include "protectedplaces.h"

#include <cwchar>

#include "base/arvex.h"
#include "uninstallrules.h"

namespace SETUP {

namespace {

std::wstring Wide(const STRING& text) {
  const int length = MultiByteToWideChar(CP_ACP, 0, text.Text(), -1, nullptr, 0);
  std::wstring wide(length > 0 ? size_t(length) : 1, L'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.Text(), -1, &wide[0], length);
  wide.resize(wcslen(wide.c_str()));
  return wide;
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

// The folder above, or "" above a root.
std::wstring ParentOf(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  const size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut + 1 >= path.size()) return L"";
  return path.substr(0, cut == 2 && path[1] == L':' ? cut + 1 : cut);
}

// Long names for the part of the path that exists (a short name such as
// PROGRA~1 names the same place); the rest stays as written.
std::wstring LongPath(const std::wstring& path) {
  for (std::wstring head = path; !head.empty(); head = ParentOf(head)) {
    const DWORD size = GetLongPathNameW(head.c_str(), nullptr, 0);
    if (size == 0) continue;
    std::wstring longer(size, L'\0');
    const DWORD length = GetLongPathNameW(head.c_str(), &longer[0], size);
    if (length == 0 || length >= size) continue;
    longer.resize(length);
    return longer + path.substr(head.size());
  }
  return path;
}

// Where the text leads on this system: full, long and canonical.
STRING PlaceOf(const STRING& folder) { return CanonicalFolder(NarrowText(LongPath(FullPath(Wide(folder))))); }

// The folder itself on the disk, whatever its name.
bool IdentityOf(const std::wstring& path, FOLDERIDENTITY* identity) {
  // Backup semantics open a folder; a link is followed to the folder it leads to.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != FALSE;
  CloseHandle(handle);
  if (known) *identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
  return known;
}

}  // namespace

STRING NarrowText(const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(length > 0 ? size_t(length) : 1, '\0');
  if (length > 0) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &narrow[0], length, nullptr, nullptr);
  return STRING(narrow.c_str());
}

// The shell and the environment name many folders twice, and most share
// their parents: each text is looked up on the disk once, every look-up
// being a round trip to the system.
PROTECTEDPLACES ProtectedPlaces(const std::vector<STRING>& folders) {
  PROTECTEDPLACES guard;
  guard.Folders = folders;
  std::vector<std::wstring> seen;
  const auto firstTime = [&seen](const std::wstring& path) {
    for (const std::wstring& known : seen)
      if (_wcsicmp(known.c_str(), path.c_str()) == 0) return false;
    seen.push_back(path);
    return true;
  };
  for (const STRING& folder : folders) {
    const std::wstring full = FullPath(Wide(folder));
    if (!firstTime(L"*" + full)) continue;  // the same folder again: its place is in already
    guard.Places.push_back(PlaceOf(folder));
    for (std::wstring place = full; !place.empty(); place = ParentOf(place)) {
      FOLDERIDENTITY identity;
      if (firstTime(place) && IdentityOf(place, &identity)) guard.Identities.push_back(identity);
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
