// setup.exe as a command-line tool, end to end: each maintenance command runs
// the real program under Wine, its message boxes are answered through the UI
// driver, and the registry, the files and the exit code are checked.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "uidriver.h"

namespace {

constexpr DWORD WAIT_MS = 20000;
constexpr int IDS_SETUP_CAPTION = 2900;
constexpr int IDS_MAINT_PRINTER_ADDED = 3300;
constexpr int IDS_MAINT_REG_FAILED = 3302;
constexpr int IDS_MAINT_REG_WRITTEN = 3303;
const char* const LANGUAGE_LIBRARIES[] = {"setupenglish.dll", "setupgerman.dll", "setupfrench.dll",
                                          "setuphungarian.dll"};

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

std::string ModuleFolder() {
  char path[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return Folder(path);
}

// The build's setup.exe and language libraries: <build>\src\setup, the tests run from <build>\tests\e2e.
std::string BuildSetupFolder() { return Folder(Folder(ModuleFolder())) + "\\src\\setup"; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A string of a language library, as the program shows it.
std::string LibraryString(const std::string& library, int id) {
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

REGVALUE ReadMakerValue(const std::string& key, const std::string& name) {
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

void DeleteMakerKey(const std::string& key) {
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

  void InstallHook(const std::string& folder) {
    ASSERT_TRUE(CopyFileA((ModuleFolder() + "\\testhook.dll").c_str(), (folder + "\\SETUPHOOK.DLL").c_str(), FALSE));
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
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
        else {
          SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileA(path.c_str());
        }
      } while (FindNextFileA(search, &data));
      FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
  }

  static int counter_;
  std::string root_, app_, work_, key_;
  char previous_[MAX_PATH] = {0};
};

int SetupRunTest::counter_ = 0;

TEST_F(SetupRunTest, RegistryCommandsWriteExactBytesAndReport) {
  InstallProgram();
  struct CASE {
    std::string Arguments;
    std::string Value;
    std::string Bytes;
    bool Reported;
  };
  const std::string k = key_;
  const CASE cases[] = {
      {"/WRITEREG:" + k + "|Path|C:\\Data", "Path", std::string("C:\\Data\0", 8), true},
      {"-WRITEREG \"" + k + "|Spaced Name|a b\"", "Spaced Name", std::string("a b\0", 4), true},
      {"/writereg:" + k + "|Empty", "Empty", std::string("\0", 1), true},
      {"/WRITEHEXREG:" + k + "|Flags|0a0B|1", "Flags", "\x0a\x0b", false},
      {"/WRITEHEXREG:" + k + "|Loud|ff00", "Loud", std::string("\xff\x00", 2), true},
  };
  for (const CASE& c : cases) {
    std::vector<BOX> boxes;
    if (c.Reported) boxes.push_back({Text(IDS_SETUP_CAPTION), Text(IDS_MAINT_REG_WRITTEN), UI_IDOK});
    EXPECT_EQ(1u, Run(c.Arguments, boxes)) << c.Arguments;
    const REGVALUE value = ReadMakerValue(k, c.Value);
    ASSERT_TRUE(value.Found) << c.Arguments;
    EXPECT_EQ(DWORD(REG_BINARY), value.Type) << c.Arguments;
    EXPECT_EQ(c.Bytes, value.Bytes) << c.Arguments;
  }

  EXPECT_EQ(0u, Run("/DELETEREG:" + k + "|Path", {}));
  EXPECT_FALSE(ReadMakerValue(k, "Path").Found);
  EXPECT_TRUE(ReadMakerValue(k, "Flags").Found);
}

TEST_F(SetupRunTest, FailedRegistryWriteReportsErrorAndExitsZero) {
  InstallProgram();
  // A value name longer than the registry allows cannot be written.
  const std::string name(20000, 'n');
  EXPECT_EQ(0u, Run("/WRITEREG:" + key_ + "|" + name + "|x", {{Text(IDS_SETUP_CAPTION), Text(IDS_MAINT_REG_FAILED),
                                                                  UI_IDOK}}));
}

TEST_F(SetupRunTest, FileCommandsUseTheApplicationFolderAndSetTheExitCode) {
  InstallProgram();
  WriteAll(app_ + "\\a.txt", "new");
  WriteAll(app_ + "\\b.txt", "old");
  EXPECT_EQ(0u, Run("-COPYFILE a.txt|b.txt", {}));
  EXPECT_EQ("old", ReadAll(app_ + "\\b.txt"));
  EXPECT_EQ(1u, Run("-COPYFILE \"a.txt|b.txt|1\"", {}));
  EXPECT_EQ("new", ReadAll(app_ + "\\b.txt"));
  EXPECT_EQ(0u, Run("/COPYFILE:a.txt", {}));  // no target
  EXPECT_EQ(0u, Run("/COPYFILE:b.txt|b.txt|1", {}));  // onto itself: refused, content kept
  EXPECT_EQ("new", ReadAll(app_ + "\\b.txt"));

  WriteAll(app_ + "\\x.tmp", "x");
  EXPECT_EQ(1u, Run("/DELETEFILE:x.tmp -remove", {}));  // the command wins over the uninstallation
  EXPECT_FALSE(Exists(app_ + "\\x.tmp"));
  EXPECT_EQ(0u, Run("/DELETEFILE:x.tmp", {}));
}

TEST_F(SetupRunTest, CommandlineIniLinesAreArguments) {
  InstallProgram();
  WriteAll(app_ + "\\gone.tmp", "x");
  WriteAll(app_ + "\\commandline.ini", "  /DELETEFILE:gone.tmp  \r\n\r\n");
  EXPECT_EQ(1u, Run("", {}));
  EXPECT_FALSE(Exists(app_ + "\\gone.tmp"));
}

TEST_F(SetupRunTest, OrderEndsWithoutAnyWindow) {
  InstallProgram();
  const std::string log = root_ + "\\order.log";
  EXPECT_EQ(0u, Run("/ORDER \"/LOGIT:" + log + "\"", {}));
  const std::string text = ReadAll(log);
  EXPECT_NE(std::string::npos, text.find("ARVEXAPP Program Argument 1= /ORDER")) << text;
  EXPECT_NE(std::string::npos, text.find("ARVEXAPP AppMain returned 0")) << text;
}

TEST_F(SetupRunTest, LanguageChoiceAndEnglishFallback) {
  InstallProgram({"setupenglish.dll", "setupgerman.dll"});
  const std::string write = " /WRITEHEXREG:" + key_ + "|L|01";
  EXPECT_EQ(1u, Run("/LANG:GER" + write, {{Text(IDS_SETUP_CAPTION, "setupgerman.dll"),
                                           Text(IDS_MAINT_REG_WRITTEN, "setupgerman.dll"), UI_IDOK}}));
  EXPECT_EQ(1u, Run("-LANG hungarian" + write, {{Text(IDS_SETUP_CAPTION), Text(IDS_MAINT_REG_WRITTEN), UI_IDOK}}));
  EXPECT_EQ(1u, Run("/LANG:FRENCH" + write, {{Text(IDS_SETUP_CAPTION), Text(IDS_MAINT_REG_WRITTEN), UI_IDOK}}));

  ASSERT_TRUE(DeleteFileA((app_ + "\\setupgerman.dll").c_str()));
  EXPECT_EQ(1u, Run("/LANG:GER" + write, {{Text(IDS_SETUP_CAPTION), Text(IDS_MAINT_REG_WRITTEN), UI_IDOK}}));
}

TEST_F(SetupRunTest, NoLanguageLibraryEndsWith99) {
  InstallProgram({});
  const std::string expected = "DLL not found:\r" + app_ + "\\setupenglish.dll";
  EXPECT_EQ(99u, Run("/LANG:GER /ORDER", {{"Arvex Application", expected, UI_IDOK}}));
}

TEST_F(SetupRunTest, AdminCommandGoesThroughTheHook) {
  InstallProgram();
  // Without a hook library the built-in hook says it did the work.
  EXPECT_EQ(0u, Run("/ADMIN:ADDPRINTER", {{Text(IDS_SETUP_CAPTION), Text(IDS_MAINT_PRINTER_ADDED), UI_IDOK}}));
  EXPECT_EQ(0u, Run("/ADMIN:OTHER", {}));
}

TEST_F(SetupRunTest, HookLibraryLoadsOnlyFromTheProgramFolder) {
  InstallProgram();
  InstallHook(work_);  // planted in the current folder: never loaded
  EXPECT_EQ(0u, Run("/ADMIN:SOMETHING", {}));
  EXPECT_FALSE(Exists(work_ + "\\hookcalls.txt"));

  InstallHook(app_);
  EXPECT_EQ(0u, Run("/ADMIN:SOMETHING", {}));  // the hook refuses: no message
  EXPECT_EQ(0u, Run("/ADMIN:ADDPRINTER", {{Text(IDS_SETUP_CAPTION), Text(IDS_MAINT_PRINTER_ADDED), UI_IDOK}}));
  // The program runs in its own folder, so that is where the hook writes.
  EXPECT_EQ("256 SOMETHING\n256 ADDPRINTER\n", ReadAll(app_ + "\\hookcalls.txt"));
}

}  // namespace
