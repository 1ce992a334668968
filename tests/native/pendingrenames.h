// What Windows does at the next restart on a program's behalf: the pairs of
// PendingFileRenameOperations under the Session Manager's key. Read as the
// tests compare them, and saved and put back so that a test leaves the list
// as it found it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

inline const char* const SESSION_MANAGER_KEY = "System\\CurrentControlSet\\Control\\Session Manager";

// One pair, without the "\??\" the system writes before each name: Target is
// "" for a deletion and begins with "!" for a replacement of an existing file.
struct PENDINGRENAME {
  std::string Source;
  std::string Target;
};

inline std::string PendingRenamesBytes(bool* found = nullptr) {
  HKEY key = nullptr;
  std::string bytes;
  bool there = false;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SESSION_MANAGER_KEY, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    DWORD size = 0;
    there = RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
    bytes.assign(size, '\0');
    if (there && size)
      there = RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&bytes[0]), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  if (found) *found = there;
  return there ? bytes : std::string();
}

inline std::vector<PENDINGRENAME> PendingRenames() {
  const std::string bytes = PendingRenamesBytes();
  std::vector<std::wstring> names;
  std::wstring name;
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const wchar_t unit = wchar_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
    if (unit) {
      name += unit;
    } else {
      names.push_back(name);
      name.clear();
    }
  }
  auto plain = [](std::wstring wide) {
    const bool replace = !wide.empty() && wide[0] == L'!';
    if (replace) wide.erase(0, 1);
    if (wide.rfind(L"\\??\\", 0) == 0) wide.erase(0, 4);
    std::string narrow(wide.size() * 3 + 1, '\0');
    narrow.resize(size_t(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), int(wide.size()), &narrow[0],
                                             int(narrow.size()), nullptr, nullptr)));
    return (replace ? "!" : "") + narrow;
  };
  std::vector<PENDINGRENAME> pairs;
  for (size_t i = 0; i + 1 < names.size() && !names[i].empty(); i += 2)  // an empty source ends the list
    pairs.push_back(PENDINGRENAME{plain(names[i]), plain(names[i + 1])});
  return pairs;
}

inline std::string DescribePendingRenames() {
  std::string text = "pending at the restart:\n";
  for (const PENDINGRENAME& rename : PendingRenames()) text += "  " + rename.Source + " -> " + rename.Target + "\n";
  return text;
}

// The list as it was when made, put back by Restore and at the end.
class PENDINGRENAMESAVED {
 public:
  PENDINGRENAMESAVED() : Bytes(PendingRenamesBytes(&Found)) {}
  ~PENDINGRENAMESAVED() { Restore(); }
  PENDINGRENAMESAVED(const PENDINGRENAMESAVED&) = delete;
  PENDINGRENAMESAVED& operator=(const PENDINGRENAMESAVED&) = delete;

  void Restore() const {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SESSION_MANAGER_KEY, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    if (Found)
      RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                     reinterpret_cast<const BYTE*>(Bytes.data()), DWORD(Bytes.size()));
    else
      RegDeleteValueW(key, L"PendingFileRenameOperations");
    RegCloseKey(key);
  }

 private:
  bool Found = false;
  std::string Bytes;
};
