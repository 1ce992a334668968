// The uninstaller's rules that need no window.
#include "uninstallrules.h"

#include <cstring>

namespace SETUP {

const char* const PRIVATE_FOLDER_PREFIX = "ArvexUninstall-";

namespace {

// Backslashes only and none at the end, so that folders compare as texts.
STRING Normal(const STRING& path) {
  STRING text(path.Text());
  text.Replace("/", "\\", true);
  while (text.Length() > 0 && text.Buffer[text.StrLen - 1] == '\\') text.Truncate(text.StrLen - 1);
  return text;
}

bool SameFolder(const STRING& a, const STRING& b) { return StrICmp(a.Text(), b.Text()) == 0; }

// Whether inner lies below (or is) outer.
bool IsWithin(const STRING& inner, const STRING& outer) {
  if (outer.IsEmpty() || inner.Length() < outer.Length()) return false;
  if (StrICmp(inner.Left(outer.Length()).Text(), outer.Text()) != 0) return false;
  return inner.Length() == outer.Length() || inner.Buffer[outer.Length()] == '\\';
}

bool IsRoot(const STRING& folder) {
  // "C:" after normalising; "\\server\share" has no more than three separators.
  if (folder.Length() == 2 && folder.Buffer[1] == ':') return true;
  if (folder.Left(2) == "\\\\") {
    int separators = 0;
    for (int i = 2; i < folder.Length(); ++i) separators += folder.Buffer[i] == '\\';
    return separators < 2;
  }
  return false;
}

// A "." or ".." component would make the text name another folder than it seems.
bool HasDotComponent(const STRING& folder) {
  for (int i = 0; i < folder.Length(); ++i) {
    if (i > 0 && folder.Buffer[i - 1] != '\\') continue;
    int dots = 0;
    while (i + dots < folder.Length() && folder.Buffer[i + dots] == '.') ++dots;
    if (dots > 0 && (i + dots == folder.Length() || folder.Buffer[i + dots] == '\\')) return true;
  }
  return false;
}

bool IsAbsolute(const STRING& folder) {
  return (folder.Length() >= 3 && folder.Buffer[1] == ':' && folder.Buffer[2] == '\\') || folder.Left(2) == "\\\\";
}

}  // namespace

std::vector<STRING> ListElements(const STRING& list) {
  std::vector<STRING> elements;
  if (list.IsEmpty()) return elements;
  for (int i = 0;; ++i) {
    const STRING element = list.Token(i, "|");
    if (!element.NotNull()) break;
    elements.push_back(element);
  }
  return elements;
}

bool IsProtectedFile(const STRING& recorded, const STRING& protectList) {
  STRING name = Normal(recorded);
  int separator = -1;
  for (int i = 0; i < name.Length(); ++i)
    if (name.Buffer[i] == '\\') separator = i;
  if (separator >= 0) name = name.Mid(separator + 1);
  for (const STRING& entry : ListElements(protectList))
    if (entry.NotEmpty() && StrICmp(entry.Text(), name.Text()) == 0) return true;
  return false;
}

bool OwnsFolderTree(const STRING& folder, const std::vector<STRING>& systemFolders) {
  const STRING own = Normal(folder);
  if (!IsAbsolute(own) || IsRoot(own) || HasDotComponent(own)) return false;
  for (const STRING& system : systemFolders) {
    const STRING other = Normal(system);
    if (other.NotEmpty() && (SameFolder(own, other) || IsWithin(other, own))) return false;
  }
  return true;
}

bool IsPrivateTempFolder(const STRING& folder, const STRING& temp) {
  const STRING own = Normal(folder), parent = Normal(temp);
  if (parent.IsEmpty() || !IsWithin(own, parent) || own.Length() == parent.Length()) return false;
  const STRING name = own.Mid(parent.Length() + 1);
  const int prefix = int(std::strlen(PRIVATE_FOLDER_PREFIX));
  return name.Length() > prefix && StrICmp(name.Left(prefix).Text(), PRIVATE_FOLDER_PREFIX) == 0 &&
         !name.Find("\\");
}

}  // namespace SETUP
