// The uninstaller's rules that need no window.
#include "uninstallrules.h"

#include <cstring>
#include <string>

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

bool IsAbsolute(const STRING& folder) {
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

std::string WithBackslashes(const char* text) {
  std::string path(text);
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

const char* RawPrefixOf(const std::string& path, const char** becomes = nullptr) {
  for (const auto& raw : RAW_PREFIXES) {
    const size_t length = std::strlen(raw.Prefix);
    if (path.size() >= length && StrICmp(path.substr(0, length).c_str(), raw.Prefix) == 0) {
      if (becomes) *becomes = raw.Becomes;
      return raw.Prefix;
    }
  }
  return nullptr;
}

bool IsUnc(const std::string& path) { return path.rfind("\\\\", 0) == 0; }

// The components after a UNC path's leading "\\", empty ones included.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> components(1);
  for (size_t i = IsUnc(path) ? 2 : 0; i < path.size(); ++i) {
    if (path[i] == '\\') components.emplace_back();
    else components.back() += path[i];
  }
  return components;
}

// The system drops such endings when it opens the folder.
bool EndsInDotOrBlank(const std::string& component) {
  return !component.empty() && (component.back() == '.' || component.back() == ' ');
}

}  // namespace

STRING CanonicalFolder(const STRING& path) {
  std::string text = WithBackslashes(path.Text());
  const char* becomes = "";
  if (const char* prefix = RawPrefixOf(text, &becomes)) text = becomes + text.substr(std::strlen(prefix));
  const bool unc = IsUnc(text);
  // What ".." cannot climb out of: the drive, or the server with its share.
  const size_t top = unc ? 2 : 1;
  std::vector<std::string> kept;
  for (std::string component : Components(text)) {
    if (component == "..") {
      if (kept.size() > top) kept.pop_back();
      continue;
    }
    while (EndsInDotOrBlank(component)) component.pop_back();
    if (!component.empty()) kept.push_back(component);
  }
  std::string canonical = unc ? "\\\\" : "";
  for (size_t i = 0; i < kept.size(); ++i) canonical += (i > 0 ? "\\" : "") + kept[i];
  return STRING(canonical.c_str());
}

bool IsPlainFolderText(const STRING& folder) {
  const std::string text = WithBackslashes(folder.Text());
  if (RawPrefixOf(text)) return false;
  const std::vector<std::string> components = Components(text);
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    // One separator at the end is usual; an empty component elsewhere is a doubled one.
    if (component.empty() && i + 1 < components.size()) return false;
    if (component == "." || component == ".." || EndsInDotOrBlank(component)) return false;
  }
  return true;
}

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
  if (!IsPlainFolderText(folder)) return false;
  const STRING own = CanonicalFolder(folder);
  if (!IsAbsolute(own) || IsRoot(own)) return false;
  for (const STRING& system : systemFolders)
    if (IsWithin(CanonicalFolder(system), own)) return false;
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
