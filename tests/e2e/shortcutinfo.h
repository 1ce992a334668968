// A shortcut file as an independent reader sees it: under Wine the tests run
// the host's lnkinfo on the .LNK and take its "name : value" lines, so a
// shortcut is checked by something other than the shell that wrote it.
#pragma once

#include <windows.h>

#include <map>
#include <string>

// The fields lnkinfo printed ("Local path", "Working directory",
// "Command line arguments", "Icon location", "Icon index", "Description", ...),
// or an empty map with the reason in `why`.
inline std::map<std::string, std::string> ReadShortcut(const std::string& path, std::string& why) {
  std::map<std::string, std::string> fields;
  using UNIXNAME = char*(CDECL*)(LPCWSTR);
  auto unixName = reinterpret_cast<UNIXNAME>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName || GetFileAttributesA("Z:\\usr\\bin\\lnkinfo") == INVALID_FILE_ATTRIBUTES) {
    why = "lnkinfo runs only under Wine with liblnk-utils installed";
    return fields;
  }
  // Wine does not let a Windows process wait for a host program, so a small
  // shell script renames the output into place when lnkinfo is done.
  auto hostName = [&](const std::string& windowsPath) {
    wchar_t wide[MAX_PATH] = {0};
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH);
    char* name = unixName(wide);
    std::string result = name ? name : "";
    if (name) HeapFree(GetProcessHeap(), 0, name);
    return result;
  };
  char temp[MAX_PATH] = {0}, base[MAX_PATH] = {0};
  GetTempPathA(MAX_PATH, temp);
  GetTempFileNameA(temp, "lnk", 0, base);
  const std::string script = std::string(base) + ".sh", output = std::string(base) + ".txt";
  {
    HANDLE file = CreateFileA(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const char text[] = "lnkinfo \"$1\" >\"$2.part\" 2>&1; mv \"$2.part\" \"$2\"\n";
    DWORD written = 0;
    WriteFile(file, text, sizeof(text) - 1, &written, nullptr);
    CloseHandle(file);
  }
  std::string command = "sh \"" + hostName(script) + "\" \"" + hostName(path) + "\" \"" + hostName(output) + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA("Z:\\bin\\sh", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    why = "lnkinfo did not start: error " + std::to_string(GetLastError());
  } else {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 600 && GetFileAttributesA(output.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  }
  std::string text;
  HANDLE in = CreateFileA(output.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  char buffer[4096];
  DWORD got = 0;
  while (in != INVALID_HANDLE_VALUE && ReadFile(in, buffer, sizeof(buffer), &got, nullptr) && got > 0)
    text.append(buffer, got);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  for (const std::string& file : {std::string(base), script, output}) DeleteFileA(file.c_str());

  // Lines look like "\tWorking directory\t\t: C:\folder".
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t colon = line.find(" : ") != std::string::npos ? line.find(" : ") : line.find("\t: ");
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon), value = line.substr(colon + 3);
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    fields[name] = value;
  }
  if (fields.empty() && why.empty()) why = "lnkinfo printed nothing readable:\n" + text;
  return fields;
}
