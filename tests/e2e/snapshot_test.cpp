// The machine snapshot under Wine: made changes show up as their difference
// lines, undoing them leaves none, a skipped folder stays out, and programs
// that change nothing leave no difference (which is what proves the list of
// items Wine changes by itself complete).
#include <windows.h>
// The shell's GUIDs are defined here, as the test program links no uuid library;
// and not shlobj.h: its Folder interface would clash with the test helpers' Folder().
#include <initguid.h>
#include <objbase.h>
#include <shobjidl.h>
#include <intshcut.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "setuprun.h"
#include "snapshot.h"
#include "uidriver.h"

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The lines sorted as SnapshotDifference sorts them: by item.
std::vector<std::string> ByItem(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return a.substr(2) < b.substr(2); });
  return lines;
}

// The user's folder by its name in Shell Folders, where the setup reads it.
std::string ShellFolder(const char* name) {
  char path[MAX_PATH] = {0};
  DWORD size = sizeof(path) - 1;
  RegGetValueA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", name,
               RRF_RT_REG_SZ, nullptr, path, &size);
  return path;
}

// A fixed file time plus some 100-nanosecond ticks, to see none of the fraction's digits lost.
FILETIME Time(WORD year, DWORD ticks) {
  SYSTEMTIME parts = {year, 2, 0, 3, 4, 5, 6, 0};
  FILETIME time;
  SystemTimeToFileTime(&parts, &time);
  ULARGE_INTEGER value = {{time.dwLowDateTime, time.dwHighDateTime}};
  value.QuadPart += ticks;
  return {value.LowPart, value.HighPart};
}

void WriteTimed(const std::string& path, const std::string& bytes, const FILETIME& time) {
  WriteAll(path, bytes);
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time)) << path;
  CloseHandle(file);
}

void SetValue(HKEY root, REGSAM view, const std::string& key, const std::string& name, DWORD type,
              const std::string& bytes) {
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &handle, nullptr))
      << key;
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(handle, UiWide(name).c_str(), 0, type,
                                          reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size())))
      << key << "\\" << name;
  RegCloseKey(handle);
}

void DeleteValue(HKEY root, REGSAM view, const std::string& key, const std::string& name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE | view, &handle) != ERROR_SUCCESS) return;
  RegDeleteValueA(handle, name.c_str());
  RegCloseKey(handle);
}

void DeleteKey(HKEY root, REGSAM view, const std::string& key) {
  RegDeleteTreeA(root, key.c_str());
  RegDeleteKeyExA(root, key.c_str(), view, 0);
}

// UTF-16 bytes of a text, as registry string data holds it.
std::string Utf16(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// The scratch folders' removal, shared with the setup tests.
struct TREE : SetupRunTest {
  using SetupRunTest::RemoveTree;
};

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string id = std::to_string(GetCurrentProcessId());
    char temp[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, temp);
    scratch_ = std::string(temp) + "arvex-snapshot-" + id;
    folder_ = "C:\\arvex-snapshot-" + id;
    desktopFile_ = ShellFolder("Desktop") + "\\arvex-snapshot-" + id + ".txt";
    key_ = "Software\\ArvexSnapshot" + id;
    CreateDirectoryA(scratch_.c_str(), nullptr);
  }

  void TearDown() override {
    TREE::RemoveTree(scratch_);
    TREE::RemoveTree(folder_);
    DeleteFileA(desktopFile_.c_str());
    DeleteKey(HKEY_CURRENT_USER, KEY_WOW64_64KEY, key_);
    DeleteKey(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key_);
  }

  SNAPSHOT Take() {
    const auto start = std::chrono::steady_clock::now();
    SNAPSHOT snapshot = TakeSnapshot({scratch_});
    const auto took = std::chrono::steady_clock::now() - start;
    RecordProperty("snapshot_ms", int(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    RecordProperty("snapshot_items", int(snapshot.Items.size()));
    return snapshot;
  }

  std::string scratch_, folder_, desktopFile_, key_;
};

constexpr const char* SESSION_MANAGER = "System\\CurrentControlSet\\Control\\Session Manager";

TEST_F(SnapshotTest, ChangesShowAsTheirLinesAndUndoingThemLeavesNone) {
  const std::string hkcu = "reg HKCU\\" + key_, wow = "reg HKLM\\Software\\Wow6432Node\\" + key_.substr(9);
  const FILETIME before = Time(2001, 1234567), after = Time(2002, 1);
  const std::string oldTime = "2001-02-03 04:05:06.1234567", newTime = "2002-02-03 04:05:06.0000001";
  ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_;

  // The pending renames may already hold something of the prefix: the change is then a "~".
  REGVALUE pending;
  {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SESSION_MANAGER, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &handle) ==
        ERROR_SUCCESS) {
      // Saved as the wide bytes it is restored from: the ANSI call would convert
      // them, and the list grows with every uninstallation until a restart.
      DWORD size = 0;
      pending.Found = RegQueryValueExW(handle, L"PendingFileRenameOperations", nullptr, &pending.Type, nullptr,
                                       &size) == ERROR_SUCCESS;
      std::string data(size, '\0');
      pending.Found = pending.Found && RegQueryValueExW(handle, L"PendingFileRenameOperations", nullptr, &pending.Type,
                                                        reinterpret_cast<BYTE*>(&data[0]), &size) == ERROR_SUCCESS;
      if (pending.Found) pending.Bytes.assign(data.data(), size);
      RegCloseKey(handle);
    }
  }
  const std::string pendingItem =
      "reg HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\[PendingFileRenameOperations]";

  struct LINE {
    std::string Line;   // the difference the change makes
    std::string Value;  // an added item's value; a changed one's new value when the old is not known here
  };
  struct CHANGE {
    std::string What;
    std::function<void()> Prepare, Make, Undo;
    std::vector<LINE> Lines;
  };
  const auto nothing = [] {};
  const std::vector<CHANGE> changes = {
      {"a folder on C:", nothing, [&] { CreateDirectoryA((folder_ + "\\added").c_str(), nullptr); },
       [&] { RemoveDirectoryA((folder_ + "\\added").c_str()); }, {{"+ dir " + folder_ + "\\added", ""}}},
      {"a file on C:", nothing, [&] { WriteTimed(folder_ + "\\added.txt", "12345", after); },
       [&] { DeleteFileA((folder_ + "\\added.txt").c_str()); },
       {{"+ file " + folder_ + "\\added.txt", "size=5 time=" + newTime}}},
      {"a file rewritten", [&] { WriteTimed(folder_ + "\\changed.txt", "abc", before); },
       [&] { WriteTimed(folder_ + "\\changed.txt", "abcde", after); },
       [&] { WriteTimed(folder_ + "\\changed.txt", "abc", before); },
       {{"~ file " + folder_ + "\\changed.txt (size=3 time=" + oldTime + " -> size=5 time=" + newTime + ")", ""}}},
      {"a file deleted", [&] { WriteTimed(folder_ + "\\deleted.txt", "abc", before); },
       [&] { DeleteFileA((folder_ + "\\deleted.txt").c_str()); },
       [&] { WriteTimed(folder_ + "\\deleted.txt", "abc", before); },
       {{"- file " + folder_ + "\\deleted.txt", ""}}},
      {"a file on the desktop", nothing, [&] { WriteTimed(desktopFile_, "x", after); },
       [&] { DeleteFileA(desktopFile_.c_str()); }, {{"+ file " + desktopFile_, "size=1 time=" + newTime}}},
      {"a key of the user with its default value", nothing,
       [&] { SetValue(HKEY_CURRENT_USER, 0, key_ + "\\Sub", "", REG_SZ, Utf16({L"d", 2})); },
       [&] { DeleteKey(HKEY_CURRENT_USER, KEY_WOW64_64KEY, key_ + "\\Sub"); },
       {{"+ " + hkcu + "\\Sub", ""}, {"+ " + hkcu + "\\Sub\\[]", "sz:\"d\""}}},
      {"a string value changed", [&] { SetValue(HKEY_CURRENT_USER, 0, key_, "Text", REG_SZ, Utf16({L"old", 4})); },
       [&] { SetValue(HKEY_CURRENT_USER, 0, key_, "Text", REG_SZ, Utf16({L"n\u00e9w", 4})); },
       [&] { SetValue(HKEY_CURRENT_USER, 0, key_, "Text", REG_SZ, Utf16({L"old", 4})); },
       {{"~ " + hkcu + "\\[Text] (sz:\"old\" -> sz:\"n\xc3\xa9w\")", ""}}},
      {"a value deleted",
       [&] { SetValue(HKEY_CURRENT_USER, 0, key_, "Gone", REG_DWORD, std::string("\1\0\0\0", 4)); },
       [&] { DeleteValue(HKEY_CURRENT_USER, 0, key_, "Gone"); },
       [&] { SetValue(HKEY_CURRENT_USER, 0, key_, "Gone", REG_DWORD, std::string("\1\0\0\0", 4)); },
       {{"- " + hkcu + "\\[Gone]", ""}}},
      {"a key of the 32-bit view with a value of each type", nothing,
       [&] {
         const std::pair<const char*, std::pair<DWORD, std::string>> values[] = {
             {"Count", {REG_DWORD, std::string("\x2a\0\0\x80", 4)}},
             {"Big", {REG_QWORD, std::string("\1\0\0\0\0\0\0\x90", 8)}},
             {"Bytes", {REG_BINARY, std::string("\x0a\xff\0", 3)}},
             {"List", {REG_MULTI_SZ, Utf16({L"a b\0c\0", 7})}},
             {"Path", {REG_EXPAND_SZ, Utf16({L"%TEMP%\\x", 9})}},
             {"Raw", {REG_SZ, Utf16({L"a\0b", 4})}},
             {"Quoted", {REG_SZ, Utf16({L"say \"hi\"", 9})}},
             {"QuotedList", {REG_MULTI_SZ, Utf16({L"\"\0\0", 3})}},
             {"Empty", {REG_NONE, ""}},
         };
         for (const auto& value : values)
           SetValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key_, value.first, value.second.first, value.second.second);
       },
       [&] { DeleteKey(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key_); },
       {{"+ " + wow, ""},
        {"+ " + wow + "\\[Count]", "dword:0x8000002a"},
        {"+ " + wow + "\\[Big]", "qword:0x9000000000000001"},
        {"+ " + wow + "\\[Bytes]", "binary:hex:0aff00"},
        {"+ " + wow + "\\[List]", "multi_sz:\"a b\",\"c\""},
        {"+ " + wow + "\\[Path]", "expand_sz:\"%TEMP%\\x\""},
        // Text with a stray terminator, or a list whose quotes would blur where its strings end, shows as bytes.
        {"+ " + wow + "\\[Raw]", "sz:hex:6100000062000000"},
        {"+ " + wow + "\\[Quoted]", "sz:\"say \"hi\"\""},
        {"+ " + wow + "\\[QuotedList]", "multi_sz:hex:220000000000"},
        {"+ " + wow + "\\[Empty]", "none:hex:"}}},
      {"a rename at the next start", nothing,
       [&] {
         SetValue(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, SESSION_MANAGER, "PendingFileRenameOperations", REG_MULTI_SZ,
                  Utf16({L"\\??\\C:\\gone\0\0\\??\\C:\\old\0!\\??\\C:\\new\0", 37}));
       },
       [&] {
         if (pending.Found)
           SetValue(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, SESSION_MANAGER, "PendingFileRenameOperations", pending.Type,
                    pending.Bytes);
         else
           DeleteValue(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, SESSION_MANAGER, "PendingFileRenameOperations");
       },
       {{(pending.Found ? "~ " : "+ ") + pendingItem,
         "multi_sz:\"\\??\\C:\\gone\",\"\",\"\\??\\C:\\old\",\"!\\??\\C:\\new\""}}},
      {"a file and a folder in the skipped folder", nothing,
       [&] {
         CreateDirectoryA((scratch_ + "\\deep").c_str(), nullptr);
         WriteAll(scratch_ + "\\deep\\ignored.txt", "x");
       },
       nothing, {}},
  };

  for (const CHANGE& change : changes) change.Prepare();
  const SNAPSHOT first = Take();
  for (const CHANGE& change : changes) change.Make();
  const SNAPSHOT second = Take();
  for (auto change = changes.rbegin(); change != changes.rend(); ++change) change->Undo();
  const SNAPSHOT third = Take();

  std::vector<std::string> expected;
  for (const CHANGE& change : changes) {
    for (const LINE& line : change.Lines) {
      const size_t open = line.Line.find(" (");
      const std::string item = line.Line.substr(2, open == std::string::npos ? std::string::npos : open - 2);
      if (line.Line[0] == '~' && open == std::string::npos)
        expected.push_back(line.Line + " (" + first.Items.at(item) + " -> " + line.Value + ")");
      else
        expected.push_back(line.Line);
      if (line.Line[0] == '+') {
        EXPECT_EQ(line.Value, second.Items.count(item) ? second.Items.at(item) : "<none>") << change.What;
      }
    }
  }
  EXPECT_EQ(Joined(ByItem(expected)), Joined(SnapshotDifference(first, second)));
  EXPECT_EQ("", Joined(SnapshotDifference(first, third)));
}

TEST_F(SnapshotTest, SkippedFolderStaysOutWithEverythingBelowIt) {
  // Spelt in other case and with a trailing backslash; a sibling sharing the name's start still counts.
  std::string spelt = scratch_ + "\\";
  std::transform(spelt.begin(), spelt.end(), spelt.begin(), [](char c) { return char(toupper(c)); });
  const std::string sibling = scratch_ + "-sibling";
  const SNAPSHOT first = TakeSnapshot({spelt});
  ASSERT_TRUE(CreateDirectoryA((scratch_ + "\\deep").c_str(), nullptr));
  WriteAll(scratch_ + "\\deep\\file.txt", "x");
  WriteAll(scratch_ + "\\file.txt", "x");
  ASSERT_TRUE(CreateDirectoryA(sibling.c_str(), nullptr));
  const SNAPSHOT second = TakeSnapshot({spelt});
  RemoveDirectoryA(sibling.c_str());

  EXPECT_EQ("+ dir " + sibling + "\n", Joined(SnapshotDifference(first, second)));
  for (const SNAPSHOT* snapshot : {&first, &second})
    for (const auto& item : snapshot->Items)
      EXPECT_EQ(std::string::npos, item.first.find("arvex-snapshot-" + std::to_string(GetCurrentProcessId()) + "\\"))
          << item.first;
  EXPECT_EQ(0u, second.Items.count("dir " + scratch_));
  // Without the skip the folder is there.
  EXPECT_EQ(1u, TakeSnapshot().Items.count("file " + scratch_ + "\\deep\\file.txt"));
}

void RunToEnd(const std::string& command) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  std::string line = command;
  ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
      << command;
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, WAIT_MS)) << command;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// Saved and deleted as the setup saves its shortcuts, through the shell's objects.
void SaveShortcuts(const std::string& folder) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IShellLinkA* link = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                         reinterpret_cast<void**>(&link))));
  link->SetPath("C:\\windows\\notepad.exe");
  link->SetDescription("Snapshot");
  link->SetWorkingDirectory("C:\\windows");
  link->SetIconLocation("C:\\windows\\notepad.exe", 0);
  IPersistFile* persist = nullptr;
  ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))));
  const std::string shortcut = folder + "\\Snapshot.lnk";
  EXPECT_TRUE(SUCCEEDED(persist->Save(UiWide(shortcut).c_str(), TRUE)));
  persist->Release();
  link->Release();
  IUniformResourceLocatorA* locator = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IUniformResourceLocatorA, reinterpret_cast<void**>(&locator))));
  locator->SetURL("https://example.com/", IURL_SETURL_FL_GUESS_PROTOCOL);
  ASSERT_TRUE(SUCCEEDED(locator->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))));
  const std::string address = folder + "\\Snapshot.url";
  EXPECT_TRUE(SUCCEEDED(persist->Save(UiWide(address).c_str(), TRUE)));
  persist->Release();
  locator->Release();
  EXPECT_TRUE(Exists(shortcut) && Exists(address));
  DeleteFileA(shortcut.c_str());
  DeleteFileA(address.c_str());
  CoUninitialize();
}

TEST_F(SnapshotTest, ProgramsThatChangeNothingLeaveNoDifference) {
  const std::string msgboxapp = "\"" + ModuleFolder() + "\\msgboxapp.exe\"";
  struct RUN {
    std::string What;
    std::function<void()> Run;
  };
  const RUN runs[] = {
      {"cmd /c exit", [] { RunToEnd("cmd /c exit"); }},
      {"a window program that quits", [&] { RunToEnd(msgboxapp + " quit 0"); }},
      {"a message box answered",
       [&] {
         UIDRIVER driver;
         ASSERT_TRUE(driver.Start(msgboxapp + " info Snapshot Nothing")) << driver.LastError();
         UIMSGBOX box;
         ASSERT_TRUE(driver.WaitMessageBox("Snapshot", WAIT_MS, box)) << driver.LastError();
         EXPECT_TRUE(driver.AnswerMessageBox(box, UI_IDOK, WAIT_MS)) << driver.LastError();
         EXPECT_TRUE(driver.WaitExit(WAIT_MS)) << driver.LastError();
       }},
      {"shortcuts saved and deleted on the desktop", [] { SaveShortcuts(ShellFolder("Desktop")); }},
      {"shortcuts saved and deleted in the start menu", [] { SaveShortcuts(ShellFolder("Programs")); }},
  };
  for (const RUN& run : runs) {
    const SNAPSHOT before = Take();
    run.Run();
    // What Wine does after a program ends (its desktop process, the registry's flush) has time to happen.
    Sleep(2000);
    const SNAPSHOT after = Take();
    EXPECT_LT(1000u, before.Items.size()) << run.What;
    EXPECT_EQ("", Joined(SnapshotDifference(before, after))) << run.What;
  }
}

}  // namespace
