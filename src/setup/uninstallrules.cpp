// The uninstaller's rules that need no window.
#include "uninstallrules.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace SETUP {

// IsPrivateTempFolder matches this prefix case-insensitively, and PrivateFolderName starts every
// name with it.
const char* const PRIVATE_FOLDER_PREFIX = "ArvexUninstall-";

namespace {

const char* const SYSTEM_SID = "S-1-5-18";
const char* const ADMINISTRATORS_SID = "S-1-5-32-544";
constexpr uint32_t FULL_ACCESS = 0x001F01FF;     // FILE_ALL_ACCESS
constexpr uint32_t READ_AND_RUN = 0x001200A9;    // FILE_GENERIC_READ | FILE_GENERIC_EXECUTE
constexpr uint8_t INHERITED_BY_ALL = 0x03;       // OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE
// FILE_WRITE_DATA/ADD_FILE, FILE_APPEND_DATA/ADD_SUBDIRECTORY, FILE_WRITE_EA,
// FILE_DELETE_CHILD, FILE_WRITE_ATTRIBUTES, DELETE, WRITE_DAC, WRITE_OWNER,
// GENERIC_ALL, GENERIC_WRITE, MAXIMUM_ALLOWED.
constexpr uint32_t ANY_WRITE = 0x0002 | 0x0004 | 0x0010 | 0x0040 | 0x0100 | 0x00010000 | 0x00040000 | 0x00080000 |
                               0x10000000 | 0x40000000 | 0x02000000;

// Every field must match, Flags included, so an entry that differs only in inheritance does not
// count as the same.
bool SameEntry(const ACCESSENTRY& a, const ACCESSENTRY& b) {
  return a.Sid == b.Sid && a.Mask == b.Mask && a.Type == b.Type && a.Flags == b.Flags;
}

}  // namespace

namespace {

// Backslashes only and none at the end, so that folders compare as texts.
STRING Normal(const STRING& path) {
  STRING text(path.Text());
  text.Replace("/", "\\", true);
  while (text.Length() > 0 && text.Buffer[text.StrLen - 1] == '\\') text.Truncate(text.StrLen - 1);
  return text;
}

// Whether inner lies below (or is) outer.
bool IsWithin(const STRING& inner, const STRING& outer) {
  if (outer.IsEmpty() || inner.Length() < outer.Length()) return false;
  if (StrICmp(inner.Left(outer.Length()).Text(), outer.Text()) != 0) return false;
  // The character after the prefix must be a separator. For inner "C:\Program Files2" and outer
  // "C:\Program Files", the prefix matches but the next character is '2', so it is not within.
  return inner.Length() == outer.Length() || inner.Buffer[outer.Length()] == '\\';
}

bool IsRoot(const STRING& folder) {
  // "C:" after normalising; "\\server\share" has no more than three separators.
  if (folder.Length() == 2 && folder.Buffer[1] == ':') return true;
  // For UNC text, backslashes after the leading pair are counted: "\\srv\share" has one and is a
  // root, while "\\srv\share\dir" has two and is not.
  if (folder.Left(2) == "\\\\") {
    int separators = 0;
    for (int i = 2; i < folder.Length(); ++i) separators += folder.Buffer[i] == '\\';
    return separators < 2;
  }
  return false;
}

bool IsAbsolute(const STRING& folder) {
  // A drive counts only with a backslash after the colon; any text starting with two backslashes
  // counts as absolute.
  return (folder.Length() >= 3 && folder.Buffer[1] == ':' && folder.Buffer[2] == '\\') || folder.Left(2) == "\\\\";
}

// Prefixes that pass a path to the system unparsed; what follows names the same place.
const struct {
  const char* Prefix;
  const char* Becomes;
} RAW_PREFIXES[] = {
    {"\\\\?\\UNC\\", "\\\\"}, {"\\\\.\\UNC\\", "\\\\"}, {"\\??\\UNC\\", "\\\\"},
    {"\\\\?\\", ""},          {"\\\\.\\", ""},          {"\\??\\", ""},
};

STRING WithBackslashes(const char* text) {
  STRING path(text);
  for (int i = 0; i < path.Length(); ++i)
    if (path.Buffer[i] == '/') path.Buffer[i] = '\\';
  return path;
}

const char* RawPrefixOf(const STRING& path, const char** becomes = nullptr) {
  // The first match wins, so the UNC forms come first in the table: "\\?\UNC\srv\sh" gets "\\" in
  // becomes and is not cut to "UNC\srv\sh" by the shorter "\\?\".
  for (const auto& raw : RAW_PREFIXES) {
    const int length = int(std::strlen(raw.Prefix));
    if (path.Length() >= length && StrICmp(path.Left(length).Text(), raw.Prefix) == 0) {
      if (becomes) *becomes = raw.Becomes;
      return raw.Prefix;
    }
  }
  return nullptr;
}

bool IsUnc(const STRING& path) { return path.Length() >= 2 && path.Buffer[0] == '\\' && path.Buffer[1] == '\\'; }

// The components after a UNC path's leading "\\", empty ones included.
STRINGARRAY Components(const STRING& path) {
  STRINGARRAY components;
  STRING component("");
  // Each backslash closes a component, so "C:\a\" gives "C:", "a", "", and an empty path gives one
  // empty component.
  for (int i = IsUnc(path) ? 2 : 0; i < path.Length(); ++i) {
    if (path.Buffer[i] != '\\') {
      component.Append(path.Buffer + i, 1);
      continue;
    }
    components.Add(component);
    component = STRING("");
  }
  components.Add(component);
  return components;
}

// The system drops such endings when it opens the folder.
bool EndsInDotOrBlank(const STRING& component) {
  const int length = component.Length();
  return length > 0 && (component.Buffer[length - 1] == '.' || component.Buffer[length - 1] == ' ');
}

}  // namespace

STRING CanonicalFolder(const STRING& path) {
  STRING text = WithBackslashes(path.Text());
  const char* becomes = "";
  // Drops the raw prefix and puts back a UNC lead where the prefix had one: "\\?\UNC\srv\sh"
  // becomes "\\srv\sh" and "\\?\C:\x" becomes "C:\x".
  if (const char* prefix = RawPrefixOf(text, &becomes)) text = becomes || text.Mid(int(std::strlen(prefix)));
  const bool unc = IsUnc(text);
  // What ".." cannot climb out of: the drive, or the server with its share.
  const int top = unc ? 2 : 1;
  STRINGARRAY kept;
  for (STRING component : Components(text)) {
    // ".." is tested before trimming. For "C:\a\..\..\b", the first ".." drops "a". The second is
    // ignored because only the drive is left. The result is "C:\b".
    if (std::strcmp(component.Text(), "..") == 0) {
      if (kept.NumItems() > top) kept.DeleteItem(kept.NumItems() - 1);
      continue;
    }
    while (EndsInDotOrBlank(component)) component.Truncate(component.Length() - 1);
    if (component.Length() > 0) kept.Add(component);
  }
  // Components skipped the UNC lead, so it is restored here.
  STRING canonical(unc ? "\\\\" : "");
  for (int i = 0; i < kept.NumItems(); ++i) {
    if (i > 0) canonical.Append("\\");
    canonical.Append(kept[i]);
  }
  return canonical;
}

bool IsPlainFolderText(const STRING& folder) {
  const STRING text = WithBackslashes(folder.Text());
  if (RawPrefixOf(text)) return false;
  STRINGARRAY components = Components(text);
  for (int i = 0; i < components.NumItems(); ++i) {
    const char* component = components[i].Text();
    // One separator at the end is usual; an empty component elsewhere is a doubled one.
    if (!*component && i + 1 < components.NumItems()) return false;
    // A component that CanonicalFolder would resolve or trim makes the text not plain.
    if (std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0 || EndsInDotOrBlank(components[i]))
      return false;
  }
  return true;
}

// One pass over the text: taking element i by its position would scan the
// list from its start each time, and a file list has as many elements as
// the archive had members.
STRINGARRAY ListElements(const STRING& list) {
  STRINGARRAY elements;
  // An empty list gives no elements. "a||b" gives "a", "", "b", and "a|" gives "a" and a final "".
  if (list.IsEmpty()) return elements;
  const char* text = list.Text();
  // The scan ends at an embedded NUL within Length, if there is one.
  const int length = int(strnlen(text, list.Length()));
  for (int start = 0;;) {
    const void* bar = std::memchr(text + start, '|', length - start);
    const int end = bar ? int(static_cast<const char*>(bar) - text) : length;
    STRING element;
    element.Make(end - start, text + start);
    elements.Add(element);
    if (!bar) break;
    start = end + 1;
  }
  return elements;
}

namespace {

int LastBackslash(const STRING& path) {
  for (int i = path.Length() - 1; i >= 0; --i)
    if (path.Buffer[i] == '\\') return i;
  return -1;
}

int Depth(const STRING& path) {
  int depth = 0;
  for (int i = 0; i < path.Length(); ++i) depth += path.Buffer[i] == '\\';
  return depth;
}

}  // namespace

STRINGARRAY FoldersDeepestFirst(const STRINGARRAY& files) {
  // Depth first, then the name as the key, so that one pass drops doubles.
  std::vector<std::pair<int, STRING>> folders;
  STRING previous("");
  for (const STRING& file : files) {
    const STRING path = WithBackslashes(file.Text());
    const int last = LastBackslash(path);
    // A file with no backslash sits in the product's folder itself, which is never listed.
    if (last < 0) continue;
    const STRING folder = path.Left(last);
    // Files of one folder usually follow each other: its ancestors are known.
    if (StrICmp(folder.Text(), previous.Text()) == 0) continue;
    previous = folder;
    // The walk goes up by cutting at the last backslash. "a\b" adds (1, "a\b") and then (0, "a");
    // Left(0) then gives an empty text, which ends the loop.
    for (STRING above = folder; above.Length() > 0;) {
      folders.emplace_back(Depth(above), above);
      const int cut = LastBackslash(above);
      above = above.Left(cut < 0 ? 0 : cut);
    }
  }
  // Deeper entries first means a folder always precedes its parent, which has one backslash fewer.
  // Within one depth, case-insensitive order places duplicates next to each other.
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return StrICmp(a.second.Text(), b.second.Text()) < 0;
  });
  STRINGARRAY ordered;
  // Only the first entry of each run of equal entries is kept. Files "a\b\c", "x\y", "a\b\d" push
  // "a\b" and "a" twice, and each survives once.
  for (size_t i = 0; i < folders.size(); ++i)
    if (i == 0 || folders[i].first != folders[i - 1].first ||
        StrICmp(folders[i].second.Text(), folders[i - 1].second.Text()) != 0)
      ordered.Add(folders[i].second);
  return ordered;
}

bool IsProtectedFile(const STRING& recorded, const STRING& protectList) {
  STRING name = Normal(recorded);
  int separator = -1;
  for (int i = 0; i < name.Length(); ++i)
    if (name.Buffer[i] == '\\') separator = i;
  // Only the part after the last separator is compared. Normal already removed trailing
  // separators, so "dir\file.dll" is compared as "file.dll".
  if (separator >= 0) name = name.Mid(separator + 1);
  // Empty elements of the protect list never match.
  for (const STRING& entry : ListElements(protectList))
    if (entry.NotEmpty() && StrICmp(entry.Text(), name.Text()) == 0) return true;
  return false;
}

bool OwnsFolderTree(const STRING& folder, const STRINGARRAY& systemFolders) {
  if (!IsPlainFolderText(folder)) return false;
  const STRING own = CanonicalFolder(folder);
  // Roots such as "C:" or "\\srv\share" are refused, and so is any relative text.
  if (!IsAbsolute(own) || IsRoot(own)) return false;
  for (const STRING& system : systemFolders)
    if (IsWithin(CanonicalFolder(system), own)) return false;
  return true;
}

bool IsPrivateTempFolder(const STRING& folder, const STRING& temp) {
  const STRING own = Normal(folder), parent = Normal(temp);
  // The folder must lie strictly below a non-empty TEMP.
  if (parent.IsEmpty() || !IsWithin(own, parent) || own.Length() == parent.Length()) return false;
  // This skips TEMP and the separator after it, so name is the path relative to TEMP.
  const STRING name = own.Mid(parent.Length() + 1);
  const int prefix = int(std::strlen(PRIVATE_FOLDER_PREFIX));
  return name.Length() > prefix && StrICmp(name.Left(prefix).Text(), PRIVATE_FOLDER_PREFIX) == 0 &&
         !name.Find("\\");
}

STRING PrivateFolderName(const uint8_t* random, int count) {
  static const char digits[] = "0123456789abcdef";
  STRING name(PRIVATE_FOLDER_PREFIX);
  for (int i = 0; i < count; ++i) {
    // Each byte becomes two lowercase hex digits, high nibble first: 0x3C appends "3c". Count
    // bytes therefore add 2*count characters.
    const char pair[3] = {digits[random[i] >> 4], digits[random[i] & 0xF], 0};
    name.Append(pair);
  }
  return name;
}

PROTECTION PrivateFolderProtection(const STRING& userSid, bool elevated) {
  PROTECTION protection;
  // When elevated, Administrators own the folder and the user only reads and runs. Otherwise the
  // user owns it and keeps full access.
  protection.Owner = elevated ? STRING(ADMINISTRATORS_SID) : userSid;
  protection.Protected = true;
  // Three allowing entries, each inherited by both files and subfolders.
  protection.Entries = {{STRING(SYSTEM_SID), FULL_ACCESS, 0, INHERITED_BY_ALL},
                        {STRING(ADMINISTRATORS_SID), FULL_ACCESS, 0, INHERITED_BY_ALL},
                        {userSid, elevated ? READ_AND_RUN : FULL_ACCESS, 0, INHERITED_BY_ALL}};
  return protection;
}

bool SameProtection(const PROTECTION& set, const PROTECTION& found) {
  if (!(set.Owner == found.Owner) || set.Protected != found.Protected) return false;
  // Equal counts, together with each set entry being present in found, make the order of entries
  // irrelevant.
  if (set.Entries.size() != found.Entries.size()) return false;
  for (const ACCESSENTRY& entry : set.Entries) {
    bool present = false;
    for (const ACCESSENTRY& other : found.Entries) present = present || SameEntry(entry, other);
    if (!present) return false;
  }
  return true;
}

bool GrantsWrite(const PROTECTION& protection, const STRING& sid) {
  // Denying entries are skipped. A single write-type bit in an allowing entry for sid is enough.
  for (const ACCESSENTRY& entry : protection.Entries)
    if (entry.Type == 0 && entry.Sid == sid && (entry.Mask & ANY_WRITE)) return true;
  return false;
}

bool KeptFromOthers(const PROTECTION& found, const STRING& userSid) {
  // With an empty userSid, only SYSTEM and Administrators are trusted; an empty SID never matches.
  const auto trusted = [&userSid](const STRING& sid) {
    return sid == SYSTEM_SID || sid == ADMINISTRATORS_SID || (userSid.NotEmpty() && sid == userSid);
  };
  // An unprotected folder takes its parent's entries as well, so it is not kept from others.
  if (!found.Protected || found.Owner.IsEmpty() || !trusted(found.Owner)) return false;
  // Denying entries and read-only grants to other SIDs are accepted; only a write grant to an
  // untrusted SID fails the check.
  for (const ACCESSENTRY& entry : found.Entries)
    if (entry.Type == 0 && (entry.Mask & ANY_WRITE) && !trusted(entry.Sid)) return false;
  return true;
}

}  // namespace SETUP
