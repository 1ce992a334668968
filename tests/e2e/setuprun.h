// The end-to-end tests' view of setup.exe: a private copy of the program with
// a chosen set of libraries beside it, a separate current folder, and the
// helpers to read what the program left behind.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "uidriver.h"

inline constexpr DWORD WAIT_MS = 20000;
inline const char* const LANGUAGE_LIBRARIES[] = {"setupenglish.dll", "setupgerman.dll", "setupfrench.dll",
                                          "setuphungarian.dll"};

inline std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

inline std::string ModuleFolder() {
  char path[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return Folder(path);
}

// The build's setup.exe and language libraries: <build>\src\setup, the tests run from <build>\tests\e2e.
inline std::string BuildSetupFolder() { return Folder(Folder(ModuleFolder())) + "\\src\\setup"; }

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A string of a language library, as the program shows it.
inline std::string LibraryString(const std::string& library, int id) {
  HMODULE module = LoadLibraryExA(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return "<no library " + library + ">";
  wchar_t text[256] = {0};
  const int length = LoadStringW(module, UINT(id), text, 256);
  FreeLibrary(module);
  return length > 0 ? UiUtf8(text) : "<no string>";
}

// The maker's key in the view the shipped 32-bit program writes to.
struct REGVALUE {
  bool Found = false;
  DWORD Type = 0;
  std::string Bytes;
};

inline REGVALUE ReadMakerValue(const std::string& key, const std::string& name) {
  REGVALUE value;
  HKEY handle = nullptr;
  const std::string path = "Software\\Arvex\\" + key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS)
    return value;
  char data[1024];
  DWORD size = sizeof(data);
  value.Found = RegQueryValueExA(handle, name.c_str(), nullptr, &value.Type, reinterpret_cast<BYTE*>(data), &size) ==
                ERROR_SUCCESS;
  if (value.Found) value.Bytes.assign(data, size);
  RegCloseKey(handle);
  return value;
}

inline void DeleteMakerKey(const std::string& key) {
  HKEY arvex = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Arvex", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &arvex) !=
      ERROR_SUCCESS)
    return;
  RegDeleteTreeA(arvex, key.c_str());
  RegDeleteKeyExA(arvex, key.c_str(), KEY_WOW64_32KEY, 0);
  RegCloseKey(arvex);
}

// A private copy of setup.exe with a chosen set of libraries beside it, and a
// separate current folder, so that tests can vary what the program finds.
class SetupRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, temp);
    root_ = std::string(temp) + "arvex-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(counter_++);
    app_ = root_ + "\\app";
    work_ = root_ + "\\work";
    CreateDirectoryA(root_.c_str(), nullptr);
    CreateDirectoryA(app_.c_str(), nullptr);
    CreateDirectoryA(work_.c_str(), nullptr);
    key_ = "E2E" + std::to_string(GetCurrentProcessId());
    GetCurrentDirectoryA(MAX_PATH, previous_);
    SetCurrentDirectoryA(work_.c_str());
  }

  void TearDown() override {
    SetCurrentDirectoryA(previous_);
    DeleteMakerKey(key_);
    RemoveTree(root_);
  }

  void InstallProgram(std::vector<std::string> libraries = {"setupenglish.dll", "setupgerman.dll",
                                                             "setupfrench.dll", "setuphungarian.dll"}) {
    ASSERT_TRUE(CopyFileA((BuildSetupFolder() + "\\setup.exe").c_str(), (app_ + "\\setup.exe").c_str(), FALSE))
        << BuildSetupFolder();
    for (const std::string& library : libraries)
      ASSERT_TRUE(CopyFileA((BuildSetupFolder() + "\\" + library).c_str(), (app_ + "\\" + library).c_str(), FALSE));
  }

  // The build's sample hook library from <build>\examples\hook; oldStyleOnly: its
  // variant that exports SetupHook only.
  void InstallHook(const std::string& folder, bool oldStyleOnly = false) {
    const std::string built = Folder(Folder(ModuleFolder())) + "\\examples\\hook\\" +
                              (oldStyleOnly ? "oldstylehook.dll" : "SETUPHOOK.dll");
    ASSERT_TRUE(CopyFileA(built.c_str(), (folder + "\\SETUPHOOK.DLL").c_str(), FALSE)) << built;
  }

  // Runs setup.exe with the arguments, answers the expected boxes in order, and returns the exit code.
  struct BOX {
    std::string Title;
    std::string Text;
    int Button;
  };

  DWORD Run(const std::string& arguments, const std::vector<BOX>& boxes) {
    UIDRIVER driver;
    EXPECT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" " + arguments)) << driver.LastError();
    for (const BOX& expected : boxes) {
      UIMSGBOX box;
      if (!driver.WaitMessageBox("", WAIT_MS, box)) {
        ADD_FAILURE() << arguments << ": no message box: " << driver.LastError();
        break;
      }
      EXPECT_EQ(expected.Title, box.Title) << arguments;
      EXPECT_EQ(expected.Text, box.Text) << arguments;
      EXPECT_TRUE(driver.AnswerMessageBox(box, expected.Button, WAIT_MS)) << driver.LastError();
    }
    DWORD exitCode = 0xDEAD;
    EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode)) << arguments << "\n" << driver.DescribeWindows();
    return exitCode;
  }

  // Runs the command line to its end, within a minute; windowless: whether no
  // window of it was ever visible.
  DWORD RunUnattended(const std::string& commandLine, bool* windowless = nullptr) {
    UIDRIVER driver;
    EXPECT_TRUE(driver.Start(commandLine)) << driver.LastError();
    bool none = true;
    DWORD exitCode = 0xDEAD;
    for (int i = 0; i < 3000 && !driver.WaitExit(20, &exitCode); ++i)
      for (HWND window : driver.TopWindows())
        if (IsWindowVisible(window)) none = false;
    EXPECT_NE(exitCode, 0xDEADu) << commandLine << "\n" << driver.DescribeWindows();
    if (windowless) *windowless = none;
    return exitCode;
  }

  std::string Text(int id, const char* library = "setupenglish.dll") {
    return LibraryString(BuildSetupFolder() + "\\" + library, id);
  }

  static void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          RemoveDirectoryA(path.c_str());  // a link: never what it points to
        else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
        else {
          SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileA(path.c_str());
        }
      } while (FindNextFileA(search, &data));
      FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
  }

  static inline int counter_ = 0;
  std::string root_, app_, work_, key_;
  char previous_[MAX_PATH] = {0};
};

