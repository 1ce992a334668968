// The machine snapshot: files through FindFirstFileEx, registry keys through
// the plain Reg* calls, everything named in UTF-8 so that no name is lost to
// the ANSI code page.
#include "snapshot.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// A folder loop that Wine does not mark as a reparse point still ends here.
constexpr int FOLDER_DEPTH_LIMIT = 64;
// The registry allows 512 levels of keys.
constexpr int KEY_DEPTH_LIMIT = 512;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return "";
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], length, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& text, UINT codePage) {
  if (text.empty()) return L"";
  const int length = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), &out[0], length);
  return out;
}

std::wstring Upper(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(&text[0], DWORD(text.size()));
  return text;
}

// Full, long and upper-case, without a trailing backslash: the form folders are compared in.
std::wstring FolderKey(const std::wstring& path) {
  wchar_t full[32768] = {0}, longer[32768] = {0};
  if (!GetFullPathNameW(path.c_str(), 32768, full, nullptr)) return Upper(path);
  std::wstring result = GetLongPathNameW(full, longer, 32768) ? longer : full;
  while (result.size() > 3 && result.back() == L'\\') result.pop_back();
  return Upper(result);
}

// What Wine changes by itself while programs run, each left out with
// everything below it. Found by snapshots around trivial programs.
const char* const VOLATILE_ITEMS[] = {
    // Wine's volatile copy of the display's colours and metrics, made when the
    // first window of a wineserver session opens.
    "reg HKCU\\Software\\Wine\\Temporary System Parameters",
    // Written by Wine's shell the first time a program asks for the known
    // folder of the user profiles, as the removal's folder guard does.
    "reg HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\[Users]",
};

// Files and folders count as one kind: a folder's entry covers the files in it.
std::string Comparable(const std::string& item) {
  std::string out = item.compare(0, 5, "file ") == 0 ? "dir " + item.substr(5) : item;
  for (char& c : out) c = char(tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsVolatile(const std::string& item) {
  const std::string comparable = Comparable(item);
  for (const char* entry : VOLATILE_ITEMS) {
    const std::string prefix = Comparable(entry);
    if (comparable.compare(0, prefix.size(), prefix) == 0 &&
        (comparable.size() == prefix.size() || comparable[prefix.size()] == '\\'))
      return true;
  }
  return false;
}

class WALKER {
 public:
  WALKER(SNAPSHOT& snapshot, const std::vector<std::string>& skipped) : snapshot_(snapshot) {
    for (const std::string& folder : skipped) skipped_.push_back(FolderKey(Wide(folder, CP_ACP)));
  }

  void Add(const std::string& item, const std::string& value) {
    if (!IsVolatile(item)) snapshot_.Items[item] = value;
  }

  void Folder(const std::wstring& folder, int depth) {
    if (IsSkipped(folder) || IsVolatile("dir " + Utf8(folder))) return;
    if (depth >= FOLDER_DEPTH_LIMIT) {
      Add("dir " + Utf8(folder), "deeper than the walk goes");
      return;
    }
    Add("dir " + Utf8(folder), "");
    const std::wstring base = folder.back() == L'\\' ? folder : folder + L"\\";
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileExW((L"\\\\?\\" + base + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = base + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A junction or symbolic link is recorded but not entered: it may lead back up.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
          if (!IsSkipped(path)) Add("dir " + Utf8(path), "reparse point");
        } else {
          Folder(path, depth + 1);
        }
        continue;
      }
      const ULONGLONG size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      Add("file " + Utf8(path), "size=" + std::to_string(size) + " time=" + Time(data.ftLastWriteTime));
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }

  void Key(HKEY parent, const std::wstring& subkey, const std::string& name, int depth) {
    if (IsVolatile("reg " + name)) return;
    HKEY key = nullptr;
    // Registry links are recorded as keys with their target, not followed.
    if (RegOpenKeyExW(parent, subkey.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
      return;
    Add("reg " + name, "");
    // The counts from the key's information save the failing call that ends each enumeration.
    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values, &longestName,
                     &longestData, nullptr, nullptr);
    std::vector<wchar_t> valueName(longestName + 2);
    std::vector<BYTE> data(longestData + 2);
    int retries = 0;
    for (DWORD index = 0; index < values; ++index) {
      DWORD nameLength = DWORD(valueName.size()), dataSize = DWORD(data.size()), type = 0;
      const LONG result =
          RegEnumValueW(key, index, valueName.data(), &nameLength, nullptr, &type, data.data(), &dataSize);
      if (result == ERROR_MORE_DATA && retries++ < 4) {
        // The value grew since the key was measured.
        valueName.resize(32768);
        data.resize(std::max<size_t>(data.size(), dataSize + 2) * 2);
        --index;
        continue;
      }
      if (result != ERROR_SUCCESS) break;
      Add("reg " + name + "\\[" + Utf8(std::wstring(valueName.data(), nameLength)) + "]",
          Render(type, data.data(), dataSize));
    }
    std::vector<wchar_t> child(std::max<DWORD>(longestSubkey, 255) + 2);
    for (DWORD index = 0; index < subkeys && depth < KEY_DEPTH_LIMIT; ++index) {
      DWORD length = DWORD(child.size());
      if (RegEnumKeyExW(key, index, child.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      const std::wstring childName(child.data(), length);
      Key(key, childName, name + "\\" + Utf8(childName), depth + 1);
    }
    RegCloseKey(key);
  }

  void Value(HKEY root, const wchar_t* subkey, const wchar_t* value, const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      std::vector<BYTE> data(size + 2);
      if (RegQueryValueExW(key, value, nullptr, &type, data.data(), &size) == ERROR_SUCCESS)
        Add("reg " + name, Render(type, data.data(), size));
    }
    RegCloseKey(key);
  }

 private:
  bool IsSkipped(const std::wstring& path) const {
    if (skipped_.empty()) return false;
    const std::wstring upper = Upper(path);
    for (const std::wstring& folder : skipped_) {
      if (upper.compare(0, folder.size(), folder) != 0) continue;
      if (upper.size() == folder.size() || upper[folder.size()] == L'\\' || folder.back() == L'\\') return true;
    }
    return false;
  }

  static std::string Time(const FILETIME& time) {
    SYSTEMTIME parts;
    FileTimeToSystemTime(&time, &parts);
    const ULONGLONG ticks = (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    char text[40];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u.%07u", parts.wYear, parts.wMonth, parts.wDay,
                  parts.wHour, parts.wMinute, parts.wSecond, unsigned(ticks % 10000000));
    return text;
  }

  static std::string Hex(const BYTE* data, DWORD size) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out = "hex:";
    for (DWORD at = 0; at < size; ++at) {
      out += DIGITS[data[at] >> 4];
      out += DIGITS[data[at] & 15];
    }
    return out;
  }

  // The strings of string data, when it has exactly the expected terminators,
  // no line breaks and, in a list, no quotes to blur where a string ends.
  static bool Strings(const BYTE* data, DWORD size, bool multiple, std::vector<std::wstring>& strings) {
    if (size % 2 != 0 || size < 2) return false;
    std::wstring text(reinterpret_cast<const wchar_t*>(data), size / 2);
    if (text.back() != L'\0') return false;
    text.pop_back();
    if (!multiple) text += L'\0';
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find(L'\0', start);
      if (end == std::wstring::npos || (!multiple && end + 1 != text.size())) return false;
      strings.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    for (const std::wstring& string : strings)
      for (wchar_t c : string)
        if (c < L' ' || (multiple && c == L'"')) return false;
    return true;
  }

  static std::string Render(DWORD type, const BYTE* data, DWORD size) {
    std::vector<std::wstring> strings;
    switch (type) {
      case REG_SZ:
      case REG_EXPAND_SZ:
        return std::string(type == REG_SZ ? "sz:" : "expand_sz:") +
               (Strings(data, size, false, strings) ? "\"" + Utf8(strings[0]) + "\"" : Hex(data, size));
      case REG_MULTI_SZ: {
        if (!Strings(data, size, true, strings)) return "multi_sz:" + Hex(data, size);
        std::string out = "multi_sz:";
        for (size_t at = 0; at < strings.size(); ++at) out += (at ? ",\"" : "\"") + Utf8(strings[at]) + "\"";
        return out;
      }
      case REG_DWORD:
        if (size == 4) {
          char text[16];
          std::snprintf(text, sizeof(text), "0x%08lx",
                        static_cast<unsigned long>(*reinterpret_cast<const DWORD*>(data)));
          return std::string("dword:") + text;
        }
        return "dword:" + Hex(data, size);
      case REG_QWORD:
        if (size == 8) {
          char text[24];
          std::snprintf(text, sizeof(text), "0x%016llx", *reinterpret_cast<const unsigned long long*>(data));
          return std::string("qword:") + text;
        }
        return "qword:" + Hex(data, size);
      case REG_LINK: {
        // A link's target has no terminator.
        std::vector<BYTE> terminated(data, data + size);
        terminated.insert(terminated.end(), 2, 0);
        return "link:" + (Strings(terminated.data(), size + 2, false, strings) ? "\"" + Utf8(strings[0]) + "\""
                                                                               : Hex(data, size));
      }
      case REG_BINARY:
        return "binary:" + Hex(data, size);
      case REG_NONE:
        return "none:" + Hex(data, size);
      default:
        return "type" + std::to_string(type) + ":" + Hex(data, size);
    }
  }

  SNAPSHOT& snapshot_;
  std::vector<std::wstring> skipped_;
};

std::wstring DesktopFolder() {
  HKEY key = nullptr;
  std::wstring folder;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return folder;
  wchar_t path[32768] = {0};
  DWORD size = sizeof(path) - sizeof(wchar_t), type = 0;
  if (RegQueryValueExW(key, L"Desktop", nullptr, &type, reinterpret_cast<BYTE*>(path), &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    wchar_t expanded[32768] = {0};
    folder = ExpandEnvironmentStringsW(path, expanded, 32768) ? expanded : path;
  }
  RegCloseKey(key);
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

}  // namespace

SNAPSHOT TakeSnapshot(const std::vector<std::string>& skippedFolders) {
  SNAPSHOT snapshot;
  WALKER walker(snapshot, skippedFolders);
  walker.Folder(L"C:\\", 0);
  // Under Wine the desktop is a link into the Linux home folder (or lies outside
  // C: altogether), which the walk of C: records but does not enter.
  const std::wstring desktop = DesktopFolder();
  if (!desktop.empty() && GetFileAttributesW(desktop.c_str()) != INVALID_FILE_ATTRIBUTES) walker.Folder(desktop, 0);
  walker.Key(HKEY_LOCAL_MACHINE, L"Software", "HKLM\\Software", 0);
  walker.Key(HKEY_CURRENT_USER, L"Software", "HKCU\\Software", 0);
  walker.Value(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
               L"PendingFileRenameOperations",
               "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\[PendingFileRenameOperations]");
  return snapshot;
}

std::vector<std::string> SnapshotDifference(const SNAPSHOT& before, const SNAPSHOT& after) {
  std::vector<std::string> lines;
  auto old = before.Items.begin();
  auto now = after.Items.begin();
  while (old != before.Items.end() || now != after.Items.end()) {
    if (now == after.Items.end() || (old != before.Items.end() && old->first < now->first)) {
      lines.push_back("- " + old->first);
      ++old;
    } else if (old == before.Items.end() || now->first < old->first) {
      lines.push_back("+ " + now->first);
      ++now;
    } else {
      if (old->second != now->second)
        lines.push_back("~ " + old->first + " (" + old->second + " -> " + now->second + ")");
      ++old;
      ++now;
    }
  }
  return lines;
}
