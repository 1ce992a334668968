// The relocated uninstaller's private folder in TEMP: its name cannot be
// guessed, the user's other programs cannot write to it, whatever is moved
// into it goes at the restart with it, and a logged removal logs the copy's
// work as well.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "setuprun.h"
#include "storedzip.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

const char* const SESSION_MANAGER = "System\\CurrentControlSet\\Control\\Session Manager";
const char* const FOLDER_LINE = "SETUP::CreatePrivateFolder ";
const char* const PROTECTED_AS = " protected as ";

// The files and folders marked for deletion at the next restart, in their order,
// without the "\\??\\" prefix the system stores them with.
std::vector<std::string> PendingDeletions() {
  DWORD size = 0;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, SESSION_MANAGER, "PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                   nullptr, &size) != ERROR_SUCCESS)
    return {};
  std::vector<char> data(size + 2, 0);
  if (RegGetValueA(HKEY_LOCAL_MACHINE, SESSION_MANAGER, "PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                   data.data(), &size) != ERROR_SUCCESS)
    return {};
  std::vector<std::string> entries;
  for (size_t at = 0; at < size && at < data.size(); at += strlen(&data[at]) + 1) {
    std::string entry = &data[at];
    if (entry.rfind("\\??\\", 0) == 0) entry.erase(0, 4);
    if (!entry.empty()) entries.push_back(entry);
  }
  return entries;
}

std::string TempFolder() {
  char temp[MAX_PATH] = {0};
  GetEnvironmentVariableA("TEMP", temp, MAX_PATH);
  return temp;
}

bool IsWithin(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && _strnicmp(path.c_str(), folder.c_str(), folder.size()) == 0 &&
         path[folder.size()] == '\\';
}

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!sid || !ConvertSidToStringSidA(sid, &text)) return "<no sid>";
  std::string result = text;
  LocalFree(text);
  return result;
}

std::string ProcessUserSid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  BYTE buffer[512];
  DWORD size = 0;
  const bool ok = GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size) != FALSE;
  CloseHandle(token);
  return ok ? SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : "<no user>";
}

// The SIDs an allowing entry of the descriptor gives any right to change the folder or what it holds.
std::set<std::string> Writers(PSECURITY_DESCRIPTOR descriptor) {
  const DWORD writing = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                        FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL |
                        MAXIMUM_ALLOWED;
  std::set<std::string> writers;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl) {
    writers.insert("<no access list: everyone>");
    return writers;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Mask & writing) writers.insert(SidText(PSID(&allowed->SidStart)));
  }
  return writers;
}

// Wine keeps no descriptor of a file: it reports one made from the Unix mode.
bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

class PrivateFolderTest : public WizardRunTest {
 protected:
  void SetUp() override {
    WizardRunTest::SetUp();
    group_ = "Demo Private " + iniKey_;
  }
  void TearDown() override {
    RemoveTree(ProgramsFolder() + "\\" + group_);
    DeleteFileA((ShellFolder("Desktop") + "\\Demo.LNK").c_str());
    WizardRunTest::TearDown();
  }

  // Installs the product without a window.
  void Install() {
    WriteAll(app_ + "\\setup.fil", StoredZip({{"demo.txt", "demo"}, {"bin/demo.exe", "MZ demo"}}));
    WriteConfig("NoFinalPopup=1\r\nStartmenuName=" + group_ + "\r\nDesktopIcon=0\r\n"
                "CopyToDest=setup.exe|setupenglish.dll|setupgerman.dll\r\n");
    ASSERT_EQ(RunToEnd("\"" + app_ + "\\setup.exe\" /VERYSILENT"), 0u);
    ASSERT_EQ(ReadAll(target_ + "\\bin\\demo.exe"), "MZ demo");
  }

  // The entry's quiet removal with more options; its exit code.
  DWORD Remove(const std::string& options) {
    return RunToEnd(EntryValue("QuietUninstallString") + " " + options);
  }

  DWORD RunToEnd(const std::string& commandLine) {
    UIDRIVER driver;
    EXPECT_TRUE(driver.Start(commandLine)) << driver.LastError();
    DWORD exitCode = 0xDEAD;
    EXPECT_TRUE(driver.WaitExit(60000, &exitCode)) << commandLine << "\n" << driver.DescribeWindows();
    return exitCode;
  }

  // The private folder a logged removal made, from its log; the descriptor text it set.
  static std::string FolderOf(const std::string& log, std::string* descriptor = nullptr) {
    const size_t line = log.find(FOLDER_LINE);
    if (line == std::string::npos) return "";
    const size_t start = line + strlen(FOLDER_LINE), as = log.find(PROTECTED_AS, start);
    if (as == std::string::npos) return "";
    if (descriptor) *descriptor = log.substr(as + strlen(PROTECTED_AS), log.find('\r', as) - as - strlen(PROTECTED_AS));
    return log.substr(start, as - start);
  }

  std::string group_;
};

// Two removals make two folders whose names are random (sixteen bytes in
// hex, no process id and counter); each is owned by the Administrators and
// lets neither the user nor Users, Everyone or Authenticated Users write.
TEST_F(PrivateFolderTest, FolderNameIsRandomAndOnlyAdministratorsWrite) {
  InstallProgram();
  const std::string user = ProcessUserSid();
  std::vector<std::string> names;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("removal " + std::to_string(run + 1));
    Install();
    const std::string log = root_ + "\\remove" + std::to_string(run) + ".log";
    ASSERT_EQ(Remove("/LOGIT:" + log), 0u);
    std::string asked;
    const std::string folder = FolderOf(ReadAll(log), &asked);
    ASSERT_FALSE(folder.empty()) << ReadAll(log);
    const std::string prefix = TempFolder() + "\\ArvexUninstall-";
    ASSERT_EQ(folder.rfind(prefix, 0), 0u) << folder;
    const std::string random = folder.substr(prefix.size());
    EXPECT_EQ(random.size(), 32u) << folder;
    EXPECT_EQ(random.find_first_not_of("0123456789abcdef"), std::string::npos) << folder;
    names.push_back(random);

    // What the uninstaller asked for, and what the system keeps for the folder.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(asked.c_str(), SDDL_REVISION_1, &descriptor,
                                                                     nullptr))
        << asked;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << asked;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    EXPECT_EQ(SidText(owner), "S-1-5-32-544") << asked;
    EXPECT_EQ(Writers(descriptor), (std::set<std::string>{"S-1-5-18", "S-1-5-32-544"})) << asked;
    LocalFree(descriptor);

    PSECURITY_DESCRIPTOR kept = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, nullptr, nullptr, &kept),
              DWORD(ERROR_SUCCESS))
        << folder;
    const std::set<std::string> writers = Writers(kept);
    LocalFree(kept);
    for (const char* other : {"S-1-5-32-545", "S-1-1-0", "S-1-5-11"}) EXPECT_EQ(writers.count(other), 0u) << other;
    // Wine reports the Unix owner, the user, with full access whatever was set.
    if (!UnderWine()) {
      EXPECT_EQ(writers.count(user), 0u) << user;
    }
  }
  EXPECT_NE(names[0], names[1]);
}

// A folder that cannot be deleted while a file in it is open is moved into
// the private folder; it and all it holds are marked for deletion at the
// restart before the private folder itself, so that nothing of it is left.
TEST_F(PrivateFolderTest, WhatIsMovedAsideGoesAtRestartBeforeTheFolder) {
  InstallProgram();
  Install();
  CreateDirectoryA((target_ + "\\data").c_str(), nullptr);
  CreateDirectoryA((target_ + "\\data\\deep").c_str(), nullptr);
  for (const char* file : {"\\data\\held.txt", "\\data\\deep\\also-held.txt", "\\data\\deep\\free.txt"})
    WriteAll(target_ + file, "in use");
  std::vector<HANDLE> held;
  for (const char* file : {"\\data\\held.txt", "\\data\\deep\\also-held.txt"})
    held.push_back(CreateFileA((target_ + file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
  const std::string log = root_ + "\\remove.log";
  const DWORD exitCode = Remove("/REMOVEALL /LOGIT:" + log);
  for (HANDLE handle : held) CloseHandle(handle);
  ASSERT_EQ(exitCode, 0u);
  EXPECT_FALSE(Exists(target_ + "\\data")) << ReadAll(log);

  const std::string folder = FolderOf(ReadAll(log));
  ASSERT_FALSE(folder.empty()) << ReadAll(log);
  std::vector<std::string> pending;
  for (const std::string& entry : PendingDeletions())
    if (IsWithin(entry, folder) || _stricmp(entry.c_str(), folder.c_str()) == 0) pending.push_back(entry);
  std::string listing;
  for (const std::string& entry : pending) listing += entry + "\n";
  ASSERT_FALSE(pending.empty());
  EXPECT_EQ(pending.back(), folder) << listing;
  // Each entry is marked before every folder that holds it.
  for (size_t i = 0; i < pending.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      EXPECT_FALSE(IsWithin(pending[i], pending[j])) << pending[i] << " after its folder\n" << listing;

  // Whatever is left in the private folder is marked, the held files among it.
  std::vector<std::string> left;
  std::vector<std::string> folders = {folder};
  while (!folders.empty()) {
    const std::string current = folders.back();
    folders.pop_back();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((current + "\\*").c_str(), &found);
    while (search != INVALID_HANDLE_VALUE) {
      const std::string name = found.cFileName;
      if (name != "." && name != "..") {
        left.push_back(current + "\\" + name);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) folders.push_back(current + "\\" + name);
      }
      if (!FindNextFileA(search, &found)) break;
    }
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
  }
  int heldFound = 0;
  for (const std::string& path : left) {
    bool marked = false;
    for (const std::string& entry : pending) marked = marked || _stricmp(entry.c_str(), path.c_str()) == 0;
    EXPECT_TRUE(marked) << path << " is not marked:\n" << listing;
    heldFound += path.find("held.txt") != std::string::npos;
  }
  EXPECT_EQ(heldFound, 2) << listing;
}

// A logged removal's log holds the first instance's lines, then the copy's
// that did the work, then the first instance's last ones; a relative log
// name means the first instance's folder, where its program is.
TEST_F(PrivateFolderTest, LoggedRemovalLogsTheCopysWork) {
  InstallProgram();
  const std::string documents = ShellFolder("Personal");
  const struct {
    const char* Name;
    std::string Option;
    std::string Log;  // empty: the product's folder, known after the installation
  } cases[] = {
      {"full name", "/LOGIT:" + root_ + "\\full.log", root_ + "\\full.log"},
      {"relative name", "/LOGIT:relative.log", ""},
      {"default name", "/LOGIT", documents + "\\Arvex_SETUP_LOGIT.LOG"},
      {"appended", "/LOGITKEEP:" + root_ + "\\kept.log", root_ + "\\kept.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Install();
    const std::string log = c.Log.empty() ? target_ + "\\relative.log" : c.Log;
    DeleteFileA(log.c_str());
    ASSERT_EQ(Remove(c.Option), 0u);
    const std::string text = ReadAll(log);
    const size_t starts = text.find("SETUP::RunUninstall starts");
    const size_t work = text.find("SETUP::UninstallWorker " + iniKey_);
    const size_t done = text.find("SETUP::UninstallWorker done");
    const size_t returned = text.find(" returned 0\r\n", done == std::string::npos ? 0 : done);
    EXPECT_NE(starts, std::string::npos) << text;
    EXPECT_NE(work, std::string::npos) << text;
    EXPECT_NE(done, std::string::npos) << text;
    EXPECT_LT(starts, work) << text;
    EXPECT_NE(returned, std::string::npos) << "the first instance logs on after the copy\n" << text;
    EXPECT_EQ(EntryValue("UninstallPath"), "<no entry>");
    DeleteFileA(log.c_str());
    RemoveTree(target_);
  }
}

// Asked and answered, the first instance ends once the copy is started: the
// copy's wizard logs on in the log the first instance was given.
TEST_F(PrivateFolderTest, AnsweredRemovalLogsTheCopysWizard) {
  constexpr int IDS_UNINSTALL_CAPTION = 2901;
  InstallProgram();
  Install();
  const std::string log = root_ + "\\answered.log";
  UIDRIVER driver;
  ASSERT_TRUE(driver.Start(EntryValue("UninstallString") + " /LOGIT:" + log)) << driver.LastError();
  UIMSGBOX box;
  ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError();
  ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDYES, WAIT_MS));
  const std::string title = Replace(Text(IDS_UNINSTALL_CAPTION), "Arvex", "Demo");
  HWND frame = driver.WaitWindow("#32770", title, WAIT_MS);
  ASSERT_NE(frame, nullptr) << driver.LastError() << "\n" << driver.DescribeWindows();
  // The copy left the wizard's question unanswered: the run ends, nothing removed.
  ASSERT_TRUE(driver.Click(frame, IDC_CANCEL));
  ASSERT_TRUE(driver.WaitMessageBox(title, WAIT_MS, box)) << driver.LastError();
  ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDNO, WAIT_MS));
  ASSERT_TRUE(driver.WaitEnded(WAIT_MS)) << driver.LastError();

  const std::string text = ReadAll(log);
  const std::string folder = FolderOf(text);
  ASSERT_FALSE(folder.empty()) << text;
  const size_t starts = text.find("SETUP::RunUninstall starts");
  const size_t copy = text.find("Running as " + folder + "\\setup.exe");
  const size_t wizard = text.find("SETUP::RunUninstall wizard result");
  EXPECT_NE(starts, std::string::npos) << text;
  EXPECT_NE(copy, std::string::npos) << text;
  EXPECT_NE(wizard, std::string::npos) << text;
  EXPECT_LT(starts, copy) << text;
  EXPECT_LT(copy, wizard) << text;
  RemoveTree(target_);
}

}  // namespace
