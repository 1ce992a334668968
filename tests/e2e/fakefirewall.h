// The tests' stand-in for the Windows Firewall (Wine's keeps nothing):
// fakefirewall.dll, registered for the current user under the firewall's
// class ids, keeps its authorised applications in a text file, one line
// "<enabled 0|1>|<name>|<path>" (UTF-8) each. These helpers register it,
// read and seed that list and make its calls fail; the server itself shares
// the format code.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

inline const char* const FAKEFW_KEY = "Software\\ArvexTests\\FakeFirewall";
inline const char* const FAKEFW_LISTVALUE = "ListFile";
inline const char* const FAKEFW_CLSIDS[] = {
    "{304CE942-6E39-40D8-943A-B913C40C9CD4}",  // NetFwMgr
    "{EC9846B3-2762-4A6B-A214-6ACB603462D2}",  // NetFwAuthorizedApplication
};

struct FAKEFWENTRY {
  bool Enabled = true;
  std::string Name;
  std::string Path;
  bool operator==(const FAKEFWENTRY& other) const {
    return Enabled == other.Enabled && Name == other.Name && Path == other.Path;
  }
};

// The path is the last field (paths cannot hold '|'), so names may.
inline std::vector<FAKEFWENTRY> ParseFakeFirewall(const std::string& text) {
  std::vector<FAKEFWENTRY> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find('|');
    const size_t last = line.rfind('|');
    if (first == std::string::npos || first == last) continue;
    FAKEFWENTRY entry;
    entry.Enabled = line.substr(0, first) != "0";
    entry.Name = line.substr(first + 1, last - first - 1);
    entry.Path = line.substr(last + 1);
    entries.push_back(entry);
  }
  return entries;
}

inline std::string FormatFakeFirewall(const std::vector<FAKEFWENTRY>& entries) {
  std::string text;
  for (const FAKEFWENTRY& entry : entries)
    text += std::string(entry.Enabled ? "1" : "0") + "|" + entry.Name + "|" + entry.Path + "\n";
  return text;
}

// Serialises read-modify-write of the list between the server's processes and the tests.
class FAKEFWLOCK {
 public:
  FAKEFWLOCK() : Mutex(CreateMutexA(nullptr, FALSE, "ArvexFakeFirewallList")) {
    if (Mutex) WaitForSingleObject(Mutex, INFINITE);
  }
  ~FAKEFWLOCK() {
    if (Mutex) {
      ReleaseMutex(Mutex);
      CloseHandle(Mutex);
    }
  }
  FAKEFWLOCK(const FAKEFWLOCK&) = delete;
  FAKEFWLOCK& operator=(const FAKEFWLOCK&) = delete;

 private:
  HANDLE Mutex;
};

// Without the lock; a missing file is an empty list.
inline std::string ReadFakeFirewallText(const std::wstring& listFile) {
  std::string text;
  HANDLE file = CreateFileW(listFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

inline bool WriteFakeFirewallText(const std::wstring& listFile, const std::string& text) {
  HANDLE file = CreateFileW(listFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = text.empty() || (WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) &&
                                   written == text.size());
  CloseHandle(file);
  return ok;
}

inline std::wstring FakeFirewallWide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], int(wide.size()));
  return wide;
}

inline std::vector<FAKEFWENTRY> ReadFakeFirewall(const std::string& listFile) {
  FAKEFWLOCK lock;
  return ParseFakeFirewall(ReadFakeFirewallText(FakeFirewallWide(listFile)));
}

inline bool WriteFakeFirewall(const std::string& listFile, const std::vector<FAKEFWENTRY>& entries) {
  FAKEFWLOCK lock;
  return WriteFakeFirewallText(FakeFirewallWide(listFile), FormatFakeFirewall(entries));
}

inline bool FakeFirewallSetValue(HKEY root, REGSAM view, const std::string& key, const char* name,
                                 const std::string& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const bool ok = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 DWORD(value.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}

inline bool FakeFirewallGetValue(HKEY root, REGSAM view, const std::string& key, const char* name,
                                 std::string& value) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS) return false;
  char data[MAX_PATH * 2] = {0};
  DWORD size = sizeof(data) - 1;
  DWORD type = 0;
  const bool ok = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
                      ERROR_SUCCESS &&
                  type == REG_SZ;
  RegCloseKey(handle);
  if (ok) value = data;
  return ok;
}

// A failure the firewall reports, as one whose service is stopped or that
// refuses a change: the value "Fault <method>" of the fake's key holds the
// HRESULT in hexadecimal, and after a '|' the one program it fails for (any
// program without). UnregisterFakeFirewall clears them with the key.
inline std::string FakeFirewallFaultName(const char* method) { return std::string("Fault ") + method; }

inline bool SetFakeFirewallFault(const char* method, HRESULT code, const std::string& program = "") {
  char hex[16] = {0};
  std::snprintf(hex, sizeof(hex), "0x%08lx", static_cast<unsigned long>(code));
  const std::string data = program.empty() ? std::string(hex) : std::string(hex) + "|" + program;
  return FakeFirewallSetValue(HKEY_CURRENT_USER, 0, FAKEFW_KEY, FakeFirewallFaultName(method).c_str(), data);
}

inline void ClearFakeFirewallFault(const char* method) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, FAKEFW_KEY, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, FakeFirewallFaultName(method).c_str());
  RegCloseKey(key);
}

inline const char* const FAKEFW_NONE = "<none>";

inline std::string FakeFirewallServerKey(const char* clsid) {
  return std::string("Software\\Classes\\CLSID\\") + clsid + "\\InprocServer32";
}

inline std::string FakeFirewallSavedName(REGSAM view, const char* clsid) {
  return std::string(view == KEY_WOW64_32KEY ? "Saved32 " : "Saved64 ") + clsid;
}

// Per-user classes override the machine's on Windows, but Wine reads only
// the machine's: both are written, the machine's previous server saved in
// the fake's key for UnregisterFakeFirewall. Both registry views: the 64-bit
// test build and the 32-bit shipped program each look in their own.
inline bool RegisterFakeFirewall(const std::string& dllPath, const std::string& listFile) {
  bool ok = FakeFirewallSetValue(HKEY_CURRENT_USER, 0, FAKEFW_KEY, FAKEFW_LISTVALUE, listFile);
  for (REGSAM view : {REGSAM(KEY_WOW64_64KEY), REGSAM(KEY_WOW64_32KEY)})
    for (const char* clsid : FAKEFW_CLSIDS) {
      const std::string server = FakeFirewallServerKey(clsid);
      const std::string saved = FakeFirewallSavedName(view, clsid);
      std::string previous;
      if (!FakeFirewallGetValue(HKEY_CURRENT_USER, 0, FAKEFW_KEY, saved.c_str(), previous)) {
        if (!FakeFirewallGetValue(HKEY_LOCAL_MACHINE, view, server, nullptr, previous)) previous = FAKEFW_NONE;
        ok = FakeFirewallSetValue(HKEY_CURRENT_USER, 0, FAKEFW_KEY, saved.c_str(), previous) && ok;
      }
      for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        ok = FakeFirewallSetValue(root, view, server, nullptr, dllPath) && ok;
        ok = FakeFirewallSetValue(root, view, server, "ThreadingModel", "Both") && ok;
      }
    }
  return ok;
}

// Puts the machine's previous servers back.
inline void UnregisterFakeFirewall() {
  for (REGSAM view : {REGSAM(KEY_WOW64_64KEY), REGSAM(KEY_WOW64_32KEY)})
    for (const char* clsid : FAKEFW_CLSIDS) {
      const std::string server = FakeFirewallServerKey(clsid);
      const std::string key = std::string("Software\\Classes\\CLSID\\") + clsid;
      RegDeleteKeyExA(HKEY_CURRENT_USER, server.c_str(), view, 0);
      RegDeleteKeyExA(HKEY_CURRENT_USER, key.c_str(), view, 0);
      std::string previous;
      if (!FakeFirewallGetValue(HKEY_CURRENT_USER, 0, FAKEFW_KEY, FakeFirewallSavedName(view, clsid).c_str(),
                                previous))
        continue;
      if (previous != FAKEFW_NONE) {
        FakeFirewallSetValue(HKEY_LOCAL_MACHINE, view, server, nullptr, previous);
      } else {
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, server.c_str(), view, 0);
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), view, 0);  // only if it is left empty
      }
    }
  RegDeleteKeyA(HKEY_CURRENT_USER, FAKEFW_KEY);
}
