// Starting programs, threads, the autostart entry, thread priority and the
// owner of a message box. The test program doubles as the started program:
// given "--arvex-child-report FILE" it writes what it was started with to FILE
// and ends before any test runs.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "base/arvex.h"
#include "base/osys.h"
#include "base/osys_win32.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

const char CHILD_SWITCH[] = "--arvex-child-report";
const wchar_t CHILD_SWITCH_W[] = L"--arvex-child-report";
// In the started copy: never end, as a program that hangs.
const wchar_t HANG_SWITCH_W[] = L"--arvex-child-hang";

// In the started copy: report the command line, the show state (-1 when none
// was given), the working folder and the window title, then end at once.
struct CHILDMODE {
  CHILDMODE() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) return;
    if (count == 2 && wcscmp(args[1], HANG_SWITCH_W) == 0) Sleep(INFINITE);
    if (count == 3 && wcscmp(args[1], CHILD_SWITCH_W) == 0) {
      STARTUPINFOA startup{};
      startup.cb = sizeof(startup);
      GetStartupInfoA(&startup);
      char folder[MAX_PATH] = {0};
      GetCurrentDirectoryA(sizeof(folder), folder);
      std::string report = GetCommandLineA();
      report += "\n" + std::to_string((startup.dwFlags & STARTF_USESHOWWINDOW) ? int(startup.wShowWindow) : -1);
      report += "\n" + std::string(folder);
      report += "\n" + std::string(startup.lpTitle ? startup.lpTitle : "<none>") + "\n";
      HANDLE file = CreateFileW(args[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD written = 0;
      if (file != INVALID_HANDLE_VALUE) {
        WriteFile(file, report.data(), DWORD(report.size()), &written, nullptr);
        CloseHandle(file);
      }
      ExitProcess(file != INVALID_HANDLE_VALUE ? 0 : 2);
    }
    LocalFree(args);
  }
} childMode;

struct CHILDREPORT {
  bool Written = false;
  std::string CommandLine;
  int ShowState = -2;
  std::string Folder;
  std::string Title;
};

CHILDREPORT ReadReport(const std::string& path) {
  CHILDREPORT report;
  std::istringstream in(testfiles::ReadFile(path));
  std::string show;
  report.Written = bool(std::getline(in, report.CommandLine)) && bool(std::getline(in, show)) &&
                   bool(std::getline(in, report.Folder)) && bool(std::getline(in, report.Title));
  if (report.Written) report.ShowState = std::stoi(show);
  return report;
}

bool HandleIsOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

// A scratch folder that is also the current one (assert.log goes there), with a
// copy of this program in a folder whose name has blanks.
class StartProgramTest : public testfiles::TempCurrentDirTest {
 protected:
  std::string ReportArguments(const char* report) const {
    return std::string(CHILD_SWITCH) + " \"" + PathOf(report) + "\"";
  }

  // The copy of this program: ...\with blank\child program.exe, made on first use.
  const std::string& Child() {
    if (child_.empty()) {
      fs::create_directories(dir_ / "with blank");
      const fs::path copy = dir_ / "with blank" / "child program.exe";
      fs::copy_file(OSYS::GetModulePath().Text(), copy);
      child_ = copy.string();
    }
    return child_;
  }

  std::string child_;
};

TEST(BuildCommandLineTest, QuotesTheProgramOnlyWhenArgumentsFollow) {
  struct CASE {
    const char* Program;
    const char* Arguments;
    const char* Expected;
  };
  const CASE cases[] = {
      {"C:\\Program Files\\Arvex\\app.exe", "-x 1", "\"C:\\Program Files\\Arvex\\app.exe\" -x 1"},
      {"app.exe", "a b", "\"app.exe\" a b"},
      {"C:\\Program Files\\Arvex\\app.exe", "", "C:\\Program Files\\Arvex\\app.exe"},
      {"C:\\Program Files\\Arvex\\app.exe", nullptr, "C:\\Program Files\\Arvex\\app.exe"},
      {"\"C:\\Program Files\\Arvex\\app.exe\"", "-x", "\"C:\\Program Files\\Arvex\\app.exe\" -x"},
      {"\"C:\\Program Files\\Arvex\\app.exe\" /s", nullptr, "\"C:\\Program Files\\Arvex\\app.exe\" /s"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.Program) + " + " + (c.Arguments ? c.Arguments : "<none>"));
    EXPECT_TRUE(testfiles::HoldsText(OSYS::BuildCommandLine(c.Program, c.Arguments), c.Expected));
  }
}

TEST_F(StartProgramTest, ShowStateFollowsTheFlagsAndAnAsteriskMinimises) {
  struct CASE {
    bool Asterisk;
    int Flags;
    int Expected;  // the child's show state; -1: none given
  };
  const CASE cases[] = {
      {false, 0, -1},
      {false, STARTPROGRAM_HIDDEN, SW_HIDE},
      {false, STARTPROGRAM_MINIMIZED, SW_SHOWMINIMIZED},
      {false, STARTPROGRAM_MAXIMIZED, SW_SHOWMAXIMIZED},
      {false, STARTPROGRAM_HIDDEN | STARTPROGRAM_MINIMIZED | STARTPROGRAM_MAXIMIZED, SW_HIDE},
      {false, STARTPROGRAM_MINIMIZED | STARTPROGRAM_MAXIMIZED, SW_SHOWMINIMIZED},
      {true, 0, SW_SHOWMINIMIZED},
      {true, STARTPROGRAM_MAXIMIZED, SW_SHOWMINIMIZED},
      {true, STARTPROGRAM_HIDDEN, SW_SHOWMINIMIZED},
  };
  int n = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.Asterisk ? "*" : "") + " flags " + std::to_string(c.Flags));
    const std::string report = "report" + std::to_string(n++) + ".txt";
    const std::string program = (c.Asterisk ? "*" : "") + Child();
    const std::string arguments = ReportArguments(report.c_str());
    int exitCode = -5;
    ASSERT_TRUE(OSYS::StartProgram(program.c_str(), arguments.c_str(), nullptr, nullptr, c.Flags | STARTPROGRAM_WAIT,
                                   nullptr, &exitCode));
    EXPECT_EQ(0, exitCode);
    const CHILDREPORT seen = ReadReport(PathOf(report.c_str()));
    ASSERT_TRUE(seen.Written);
    // The path with blanks arrives quoted, the asterisk dropped.
    EXPECT_EQ("\"" + Child() + "\" " + arguments, seen.CommandLine);
    EXPECT_EQ(c.Expected, seen.ShowState);
  }
}

TEST_F(StartProgramTest, WorkingFolderAndTitleReachTheProgram) {
  fs::create_directories(dir_ / "work folder");
  const std::string work = PathOf("work folder");
  const std::string arguments = ReportArguments("given.txt");
  ASSERT_TRUE(OSYS::StartProgram(Child().c_str(), arguments.c_str(), work.c_str(), "Arvex child title",
                                 STARTPROGRAM_WAIT, nullptr, nullptr));
  const CHILDREPORT given = ReadReport(PathOf("given.txt"));
  ASSERT_TRUE(given.Written);
  EXPECT_EQ(fs::path(work), fs::path(given.Folder));
  EXPECT_EQ("Arvex child title", given.Title);

  // Without a folder the program starts in the current one.
  const std::string inherited = ReportArguments("inherited.txt");
  ASSERT_TRUE(OSYS::StartProgramSimple(Child().c_str(), inherited.c_str(), nullptr, 1));
  const CHILDREPORT current = ReadReport(PathOf("inherited.txt"));
  ASSERT_TRUE(current.Written);
  EXPECT_EQ(fs::current_path(), fs::path(current.Folder));
}

TEST_F(StartProgramTest, WaitingGivesTheExitCode) {
  for (int flags : {STARTPROGRAM_WAIT, STARTPROGRAM_WAIT | STARTPROGRAM_KEEPUIALIVE,
                    STARTPROGRAM_WAIT | STARTPROGRAM_HIDDEN}) {
    SCOPED_TRACE(flags);
    int exitCode = -5;
    EXPECT_TRUE(OSYS::StartProgram("cmd.exe", "/c exit 7", nullptr, nullptr, flags, nullptr, &exitCode));
    EXPECT_EQ(7, exitCode);
  }
  EXPECT_EQ(7, OSYS::StartProgramExitCode("cmd.exe", "/c exit 7", nullptr, nullptr));
  EXPECT_EQ(0, OSYS::StartProgramExitCode("cmd.exe", "/c exit 0", nullptr, "title"));
}

// A limited wait ends at its limit and leaves the program running, in both
// kinds of wait.
TEST_F(StartProgramTest, WaitEndsAtItsLimit) {
  for (int flags : {STARTPROGRAM_WAIT, STARTPROGRAM_WAIT | STARTPROGRAM_KEEPUIALIVE}) {
    SCOPED_TRACE(flags);
    OSYS::PROCESSINFO info;
    int exitCode = -5;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(OSYS::StartProgram(Child().c_str(), "--arvex-child-hang", nullptr, nullptr, flags, &info, &exitCode, 300));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(int(STILL_ACTIVE), exitCode);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(info.hProcess, 0)) << "the program was ended";
    TerminateProcess(info.hProcess, 0);
    WaitForSingleObject(info.hProcess, 5000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  EXPECT_EQ(7, OSYS::StartProgramExitCode("cmd.exe", "/c exit 7", nullptr, nullptr, 20000));
}

TEST_F(StartProgramTest, ProcessInformationIsHandedToTheCaller) {
  OSYS::PROCESSINFO info;
  ASSERT_TRUE(OSYS::StartProgram("cmd.exe", "/c exit 5", nullptr, nullptr, 0, &info, nullptr));
  ASSERT_NE(nullptr, info.hProcess);
  ASSERT_NE(nullptr, info.hThread);
  EXPECT_EQ(GetProcessId(info.hProcess), info.ProcessId);
  EXPECT_EQ(GetThreadId(info.hThread), info.ThreadId);
  EXPECT_NE(0u, info.ProcessId);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, INFINITE));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(5u, code);
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_TRUE(CloseHandle(info.hProcess));

  // Waiting and handing out the handles go together too.
  OSYS::PROCESSINFO waited;
  int exitCode = -5;
  ASSERT_TRUE(OSYS::StartProgram("cmd.exe", "/c exit 6", nullptr, nullptr, STARTPROGRAM_WAIT, &waited, &exitCode));
  EXPECT_EQ(6, exitCode);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(waited.hProcess, 0));
  EXPECT_TRUE(CloseHandle(waited.hThread));
  EXPECT_TRUE(CloseHandle(waited.hProcess));
}

TEST_F(StartProgramTest, AProgramThatCannotStartFails) {
  const std::string missingProgram = PathOf("no such program.exe");
  const std::string missingFolder = PathOf("no such folder");
  const std::string asterisk = "*" + missingProgram;
  struct CASE {
    const char* What;
    const char* Program;
    const char* Folder;
  };
  const CASE cases[] = {
      {"missing program", missingProgram.c_str(), nullptr},
      {"missing program, asterisk", asterisk.c_str(), nullptr},
      {"missing working folder", "cmd.exe", missingFolder.c_str()},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.What);
    OSYS::PROCESSINFO info;
    info.hProcess = info.hThread = reinterpret_cast<HANDLE>(0x1234);
    info.ProcessId = info.ThreadId = 99;
    int exitCode = -5;
    EXPECT_FALSE(OSYS::StartProgram(c.Program, "/c exit 7", c.Folder, nullptr, STARTPROGRAM_WAIT, &info, &exitCode));
    EXPECT_EQ(nullptr, info.hProcess);
    EXPECT_EQ(nullptr, info.hThread);
    EXPECT_EQ(0u, info.ProcessId);
    EXPECT_EQ(0u, info.ThreadId);
    EXPECT_EQ(-5, exitCode) << "no exit code without a process";
    EXPECT_EQ(1, OSYS::StartProgramExitCode(c.Program, "/c exit 7", c.Folder, nullptr));
    if (!c.Folder) {
      EXPECT_FALSE(OSYS::StartProgramSimple(c.Program, "/c exit 7", nullptr, 1));
    }
  }
}

// Threads, in the same scratch folder (a missing handle writes assert.log).
class WaitThreadTest : public StartProgramTest {};

TEST_F(WaitThreadTest, PollsARunningThreadAndClosesAnEndedOne) {
  struct SHARED {
    EVENTSEM Go{false};
    int Value = 0;
  } shared;
  HANDLE thread = OSYS::CreateThread(
      [](void* argument) {
        auto* s = static_cast<SHARED*>(argument);
        s->Go.Wait(-1);
        s->Value = 42;
      },
      &shared);
  ASSERT_NE(nullptr, thread);
  EXPECT_FALSE(OSYS::WaitThread(thread, 0));
  EXPECT_TRUE(HandleIsOpen(thread)) << "a poll leaves the handle open";
  EXPECT_FALSE(OSYS::WaitThread(thread, 1));
  EXPECT_TRUE(HandleIsOpen(thread));
  EXPECT_EQ(0, shared.Value);
  ASSERT_TRUE(shared.Go.Set());
  EXPECT_TRUE(OSYS::WaitThread(thread, -1));
  EXPECT_EQ(42, shared.Value);
  EXPECT_FALSE(HandleIsOpen(thread)) << "the handle of an ended thread is closed";
}

TEST_F(WaitThreadTest, AMissingHandleIsReported) {
  const testfiles::Reports reports;
  EXPECT_FALSE(OSYS::WaitThread(nullptr, 0));
  EXPECT_EQ(1, reports.Count());
  EXPECT_NE(std::string::npos, reports.LastDetails().find("hthread!=NULL")) << reports.LastDetails();
}

// Autostart values under HKCU\...\Run with a name of this test's own, removed afterwards.
class AutostartTest : public ::testing::Test {
 protected:
  static constexpr const char* RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  void SetUp() override {
    name_ = "ArvexTest-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  void TearDown() override { RegDeleteKeyValueA(HKEY_CURRENT_USER, RUN_KEY, name_.c_str()); }

  // The stored value's bytes; "<none>" when there is none, "<type N>" when it is no REG_SZ.
  std::string Stored() const {
    char data[1024];
    DWORD size = sizeof(data);
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
    const LONG rc = RegQueryValueExA(key, name_.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return "<none>";
    if (type != REG_SZ) return "<type " + std::to_string(type) + ">";
    return std::string(data, size);
  }

  std::string name_;
};

TEST_F(AutostartTest, OwnNamesStoreTheQuotedProgramPathOtherCommandsAsGiven) {
  const std::string self = OSYS::GetModulePath().Text();
  std::string selfUpper = self;
  for (char& c : selfUpper) c = char(toupper(static_cast<unsigned char>(c)));
  const std::string quoted = "\"" + self + "\"";
  struct CASE {
    std::string Command;
    std::string Expected;  // without the terminating zero
  };
  const CASE cases[] = {
      {"<SELF>", quoted},
      {"<self>", quoted},
      {"<OwnFile>", quoted},
      {selfUpper, quoted},
      {"C:\\Tools\\tray.exe /minimized", "C:\\Tools\\tray.exe /minimized"},
      {"<other>", "<other>"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Command);
    ASSERT_TRUE(OSYS::SetAutostart(name_.c_str(), c.Command.c_str()));
    EXPECT_EQ(c.Expected + std::string(1, '\0'), Stored());
  }
}

TEST_F(AutostartTest, NoCommandDeletesTheValueAndAMissingValueFails) {
  ASSERT_TRUE(OSYS::SetAutostart(name_.c_str(), "tray.exe"));
  EXPECT_TRUE(OSYS::SetAutostart(name_.c_str(), nullptr));
  EXPECT_EQ("<none>", Stored());
  EXPECT_FALSE(OSYS::SetAutostart(name_.c_str(), nullptr));
}

TEST(RaiseThreadPriorityTest, RestoresThePriorityWhenItEnds) {
  // In a thread of its own, so the test thread keeps its priority whatever happens.
  std::thread([] {
    const HANDLE self = GetCurrentThread();
    ASSERT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_NORMAL));
    {
      RAISETHREADPRIORITY raise(THREAD_PRIORITY_ABOVE_NORMAL);
      EXPECT_EQ(THREAD_PRIORITY_ABOVE_NORMAL, GetThreadPriority(self));
      EXPECT_TRUE(raise.SetPriority(THREAD_PRIORITY_HIGHEST));
      EXPECT_EQ(THREAD_PRIORITY_HIGHEST, GetThreadPriority(self));
    }
    EXPECT_EQ(THREAD_PRIORITY_NORMAL, GetThreadPriority(self)) << "the priority it found";
    {
      // (THREAD_PRIORITY_BELOW_NORMAL is -1, the "present priority" argument, so it cannot be given.)
      RAISETHREADPRIORITY raise(THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_LOWEST);
      EXPECT_EQ(THREAD_PRIORITY_ABOVE_NORMAL, GetThreadPriority(self));
    }
    EXPECT_EQ(THREAD_PRIORITY_LOWEST, GetThreadPriority(self)) << "the priority it was given";
    {
      RAISETHREADPRIORITY failed(12345, THREAD_PRIORITY_NORMAL);
    }
    EXPECT_EQ(THREAD_PRIORITY_LOWEST, GetThreadPriority(self)) << "nothing restored after a failed raise";
  }).join();
}

TEST(OwnerOfTest, WalksFromAChildWindowToItsTopLevelWindow) {
  HWND top = CreateWindowExA(0, "STATIC", "top", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(nullptr, top);
  HWND child = CreateWindowExA(0, "STATIC", "child", WS_CHILD, 0, 0, 50, 50, top, nullptr, nullptr, nullptr);
  HWND grandchild = CreateWindowExA(0, "STATIC", "grandchild", WS_CHILD, 0, 0, 20, 20, child, nullptr, nullptr, nullptr);
  // An owned pop-up is a top-level window of its own, though GetParent gives its owner.
  HWND popup = CreateWindowExA(0, "STATIC", "popup", WS_POPUP, 0, 0, 50, 50, top, nullptr, nullptr, nullptr);
  HWND popupChild = CreateWindowExA(0, "STATIC", "in popup", WS_CHILD, 0, 0, 20, 20, popup, nullptr, nullptr, nullptr);
  ASSERT_TRUE(child && grandchild && popup && popupChild);
  ASSERT_EQ(top, GetParent(popup));

  struct CASE {
    const char* What;
    HWND Window;
    HWND Expected;
  };
  const CASE cases[] = {
      {"none", nullptr, nullptr},       {"top", top, top},
      {"child", child, top},            {"grandchild", grandchild, top},
      {"popup", popup, popup},          {"child of popup", popupChild, popup},
  };
  for (const CASE& c : cases) EXPECT_EQ(c.Expected, WINARVEX::OwnerOf(c.Window)) << c.What;
  DestroyWindow(popup);
  DestroyWindow(top);
}

}  // namespace
