// The uninstaller end to end: started as Windows starts it, from the uninstall
// entry's command, it relocates itself, shows its three pages and removes
// what the installation recorded, and nothing else.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "pendingrenames.h"
#include "setuprun.h"
#include "smtptestserver.h"
#include "snapshot.h"
#include "storedzip.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

constexpr int IDS_UNINSTALL_CAPTION = 2901;
constexpr int IDS_UNINST_FEEDBACK_TITLE = 2932;
constexpr int IDS_UNINST_OPTIONS_TITLE = 2934;
constexpr int IDS_UNINST_DONE_TITLE = 2938;
constexpr int IDS_UNINST_DONE_ALL = 2939;
constexpr int IDS_UNINST_QUESTION = 2989;
constexpr int IDS_FEEDBACK_MAIL_TITLE = 2995;
constexpr int IDS_UNINST_CANCEL_QUESTION = 2997;
constexpr int IDS_REMOVE_ALL_WARNING_1 = 3008;
constexpr int IDS_REMOVE_ALL_WARNING_2 = 3009;
constexpr int IDS_UNINST_RESTART_NOTICE = 3017;
constexpr int IDC_FEEDBACK_MESSAGE = 202;
constexpr int IDC_FEEDBACK_SEND = 110;
constexpr int IDC_KEEP_DATA = 401;
constexpr int IDC_REMOVE_ALL = 402;
constexpr int IDC_REMOVE_DONE = 202;
constexpr int IDC_REMOVE_RESTART = 203;
constexpr int IDC_MAIL_TO = 1001;
constexpr int IDC_MAIL_FROM = 1002;
constexpr int IDC_MAIL_SUBJECT = 1003;
constexpr int IDC_MAIL_BODY = 1004;
constexpr int IDC_MAIL_STATUS = 1005;
constexpr int IDC_MAIL_SEND = 1009;
const char* const SESSION_MANAGER = "System\\CurrentControlSet\\Control\\Session Manager";

// The files and folders marked for deletion at the next restart, one a line,
// without the "\\??\\" prefix the system stores them with.
std::string PendingDeletions() {
  // The list grows with every uninstallation in a prefix until a restart.
  DWORD size = 0;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, SESSION_MANAGER, "PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                   nullptr, &size) != ERROR_SUCCESS)
    return "";
  std::vector<char> data(size + 2, 0);
  if (RegGetValueA(HKEY_LOCAL_MACHINE, SESSION_MANAGER, "PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                   data.data(), &size) != ERROR_SUCCESS)
    return "";
  std::string text;
  for (size_t at = 0; at < size && at < data.size(); at += strlen(&data[at]) + 1) {
    std::string entry = &data[at];
    if (entry.rfind("\\??\\", 0) == 0) entry.erase(0, 4);
    if (!entry.empty()) text += entry + "\n";
  }
  return text;
}

std::string TempFolder() {
  char temp[MAX_PATH] = {0};
  GetEnvironmentVariableA("TEMP", temp, MAX_PATH);
  return temp;
}

class UninstallTest : public WizardRunTest {
 protected:
  // The product: files in the archive, setup.exe and two language libraries
  // copied beside them (what the uninstaller copies to TEMP).
  void WriteProduct(const std::string& extra, const std::string& copied = "setup.exe|setupenglish.dll|setupgerman.dll") {
    WriteAll(app_ + "\\setup.fil", StoredZip({{"readme.txt", "read me"},
                                               {"bin/qrx.exe", "MZ program"},
                                               {"bin/qrx.ini", "settings"},
                                               {"logs/dummy.tmp", ""}}));
    WriteConfig("NoFinalPopup=1\r\nStartmenuName=Demo Uninstall Test\r\nStartmenuOpts=Demo;*bin\\\\qrx.exe\r\n"
                "CopyToDest=" + copied + "\r\n" + extra);
  }

  std::string Title() { return Replace(Text(IDS_UNINSTALL_CAPTION), "Arvex", "Demo"); }

  // Starts the entry's UninstallString, answers the question and returns the
  // frame of the wizard, which runs in the relocated copy.
  HWND StartFromEntry(UIDRIVER& driver) {
    const std::string command = EntryValue("UninstallString");
    EXPECT_TRUE(driver.Start(command)) << command << ": " << driver.LastError();
    UIMSGBOX box;
    if (!driver.WaitMessageBox("", WAIT_MS, box)) {
      ADD_FAILURE() << "no question: " << driver.LastError();
      return nullptr;
    }
    EXPECT_EQ(box.Title, Title());
    EXPECT_EQ(box.Text, Replace(Text(IDS_UNINST_QUESTION), "$PROGRAM", "Demo"));
    EXPECT_TRUE(driver.AnswerMessageBox(box, UI_IDYES, WAIT_MS));
    return WaitFrame(driver);
  }

  HWND WaitFrame(UIDRIVER& driver) {
    UIWINDOWQUERY query;
    query.Class = "#32770";
    query.Title = Title();
    HWND frame = driver.WaitWindow(query, WAIT_MS);
    EXPECT_NE(frame, nullptr) << driver.LastError() << "\n" << driver.DescribeWindows();
    return frame;
  }

  // Feedback, options (keep or remove everything, confirmed), removal, finish;
  // restartNotice, when given, receives the removal page's notice of files
  // left for the restart ("" when it is not shown).
  bool ClickThrough(UIDRIVER& driver, HWND frame, bool removeAll, std::string* restartNotice = nullptr) {
    if (!WaitHeading(driver, frame, AsShown(Text(IDS_UNINST_FEEDBACK_TITLE)))) return false;
    if (!driver.Click(frame, IDC_NEXT) || !WaitHeading(driver, frame, AsShown(Text(IDS_UNINST_OPTIONS_TITLE))))
      return false;
    if (!driver.SetCheck(frame, removeAll ? IDC_REMOVE_ALL : IDC_KEEP_DATA, true, WAIT_MS)) return false;
    if (!driver.Click(frame, IDC_NEXT)) return false;
    if (removeAll) {
      UIMSGBOX box;
      if (!driver.WaitMessageBox("", WAIT_MS, box)) return false;
      EXPECT_EQ(box.Text, Replace(Replace(Text(IDS_REMOVE_ALL_WARNING_1) + Text(IDS_REMOVE_ALL_WARNING_2),
                                          "$PROGRAM", "Demo"),
                                  "$DIR", target_));
      if (!driver.AnswerMessageBox(box, UI_IDYES, WAIT_MS)) return false;
    }
    if (!WaitHeading(driver, frame, AsShown(Text(IDS_UNINST_DONE_TITLE))) || !WaitEnabled(driver, frame, IDC_CANCEL))
      return false;
    if (removeAll) {
      std::string remark;
      driver.ControlText(frame, IDC_REMOVE_DONE, remark);
      EXPECT_EQ(remark, AsShown(Text(IDS_UNINST_DONE_ALL)));
    }
    if (restartNotice) {
      HWND notice = driver.FindControl(frame, IDC_REMOVE_RESTART);
      restartNotice->clear();
      if (notice && IsWindowVisible(notice)) driver.ControlText(frame, IDC_REMOVE_RESTART, *restartNotice);
    }
    return driver.Click(frame, IDC_CANCEL);
  }

  // Waits until every process of the program has ended.
  bool WaitAllEnded(UIDRIVER& driver) {
    const bool ended = driver.WaitEnded(WAIT_MS);
    EXPECT_TRUE(ended) << driver.LastError();
    return ended;
  }
};

// Installed through the wizard, removed through the entry's command: the
// machine is as it was before, except for the user data when it is kept and
// the relocated uninstaller, which goes at the next restart.
TEST_F(UninstallTest, RemovedThroughItsEntryLeavesTheMachineAsItWas) {
  InstallProgram();
  // Outside the test's scratch folder, which the snapshots leave out.
  target_ = "C:\\Program Files\\Arvex Snapshot\\" + iniKey_;  // its parent goes with it when empty
  // A sibling product of the maker, so its key is no trace of ours.
  HKEY vendor = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Arvex", 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                  &vendor, nullptr);
  RegCloseKey(vendor);
  for (bool removeAll : {false, true}) {
    SCOPED_TRACE(removeAll ? "remove everything" : "keep user data");
    const SNAPSHOT before = TakeSnapshot({root_});
    WriteProduct("FileTypes=.dmu;DemoUninstall.Document=Demo Document;bin\\\\qrx.exe %1;bin\\\\qrx.exe;\r\n");
    InstallWithPresets();
    ASSERT_EQ(ReadAll(target_ + "\\bin\\qrx.exe"), "MZ program");
    // The product at work: user data and settings of its own.
    WriteAll(target_ + "\\notes.txt", "my notes");
    const std::string settingsKey = "Software\\Arvex\\" + iniKey_;
    HKEY settings = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                    nullptr, &settings, nullptr);
    RegSetValueExA(settings, "LastFile", 0, REG_SZ, reinterpret_cast<const BYTE*>("notes.txt"), 10);
    RegCloseKey(settings);

    UIDRIVER driver;
    HWND frame = StartFromEntry(driver);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(ClickThrough(driver, frame, removeAll));
    ASSERT_TRUE(WaitAllEnded(driver));

    // What is left: the relocated uninstaller, marked for deletion at restart.
    const std::string pending = PendingDeletions();
    std::vector<std::string> left;
    for (const std::string& line : SnapshotDifference(before, TakeSnapshot({root_}))) {
      if (line.find("PendingFileRenameOperations") != std::string::npos) continue;
      const size_t at = line.find(TempFolder() + "\\ArvexUninstall-");
      if (at != std::string::npos) {
        const std::string path = line.substr(at);
        EXPECT_NE(pending.find(path + "\n"), std::string::npos) << path << " is not marked:\n" << pending;
        continue;
      }
      left.push_back(line);
    }
    std::vector<std::string> expected;
    if (!removeAll) {
      const std::string folder = "+ dir " + target_, file = "+ file " + target_;
      expected = {"+ dir " + Folder(target_), folder, folder + "\\bin", folder + "\\logs", file + "\\notes.txt", file + "\\setup.exe",
                  file + "\\setupenglish.dll", file + "\\setupgerman.dll",
                  "+ reg HKCU\\" + settingsKey, "+ reg HKCU\\" + settingsKey + "\\[LastFile]"};
      for (std::string& line : left) line = line.substr(0, line.find(" (")).substr(0, line.find(" ->"));
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(left, expected);
    RemoveTree(target_);
    RemoveDirectoryA(Folder(target_).c_str());
    RegDeleteKeyExA(HKEY_CURRENT_USER, settingsKey.c_str(), KEY_WOW64_32KEY, 0);
  }
}

// A file of the product that a running program holds (here the test, without
// sharing its deletion) cannot be deleted: it is marked for deletion at the
// next restart, and the removal says so, on its last page or, run quietly,
// with exit code 3010. Without such a file it says nothing of a restart.
TEST_F(UninstallTest, AHeldFileIsDeletedAtTheRestart) {
  InstallProgram();
  const PENDINGRENAMESAVED saved;
  const std::string program = target_ + "\\bin\\qrx.exe";
  const struct {
    const char* Name;
    bool Quiet;
    bool Held;
  } cases[] = {{"wizard", false, true}, {"quiet", true, true}, {"wizard, nothing held", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteProduct("");
    InstallWithPresets();
    HANDLE held = c.Held ? CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                         : INVALID_HANDLE_VALUE;
    EXPECT_EQ(held != INVALID_HANDLE_VALUE, c.Held);
    if (c.Quiet) {
      EXPECT_EQ(RunUnattended(EntryValue("QuietUninstallString")), 3010u);
    } else {
      UIDRIVER driver;
      HWND frame = StartFromEntry(driver);
      ASSERT_NE(frame, nullptr);
      std::string notice;
      ASSERT_TRUE(ClickThrough(driver, frame, false, &notice));
      ASSERT_TRUE(WaitAllEnded(driver));
      EXPECT_EQ(notice, c.Held ? AsShown(Text(IDS_UNINST_RESTART_NOTICE)) : "");
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(EntryValue("UninstallPath"), "<no entry>");
    EXPECT_FALSE(Exists(target_ + "\\readme.txt"));
    EXPECT_FALSE(Exists(target_ + "\\bin\\qrx.ini"));
    EXPECT_EQ(Exists(program), c.Held);
    bool marked = false;
    for (const PENDINGRENAME& rename : PendingRenames()) marked = marked || (rename.Source == program && rename.Target.empty());
    EXPECT_EQ(marked, c.Held) << DescribePendingRenames();
    RemoveTree(target_);
    saved.Restore();
  }
}

// The hook library travels with the relocated uninstaller (it is a setup*.dll
// too) and sees the uninstallation's events in their order.
TEST_F(UninstallTest, HookEventsOfAnUninstallation) {
  InstallProgram();
  InstallHook(app_);
  WriteProduct("", "setup.exe|setupenglish.dll|setupgerman.dll|SETUPHOOK.DLL");
  InstallWithPresets();
  const std::string log = root_ + "\\uninstall-hook.txt";
  SetEnvironmentVariableA("SAMPLEHOOK_LOG", log.c_str());
  UIDRIVER driver;
  HWND frame = StartFromEntry(driver);
  const bool passed = frame && ClickThrough(driver, frame, false) && WaitAllEnded(driver);
  SetEnvironmentVariableA("SAMPLEHOOK_LOG", nullptr);
  ASSERT_TRUE(passed);

  std::string expected = "new 3 0 1 0 0 1\n";
  for (int step : {11, 12, 7}) {
    expected += "new 5 " + std::to_string(step) + " 1 1 1 0\n";
    if (step == 7) expected += "new 11 0 1 1 0 0\n3 " + target_ + "\n4 <null>\nnew 12 0 1 1 0 0\n";
    expected += "new 6 " + std::to_string(step) + " 1 1 1 " + (step == 7 ? "0" : "149") + "\n";
  }
  expected += "new 4 0 0 0 0 0\n";
  EXPECT_EQ(expected, ReadAll(log));
  RemoveTree(target_);
}

TEST_F(UninstallTest, WithoutAnEntryOnlyAnError) {
  InstallProgram();
  for (const std::string& arguments : {std::string("-remove \"ArvexNoSuchProduct\""), std::string("-remove")}) {
    const DWORD exitCode =
        Run(arguments, {{"Arvex Uninstall", "Files missing or this software has already been uninstalled!", UI_IDOK}});
    EXPECT_EQ(exitCode, 0u) << arguments;
  }
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(UNINSTALL_BASE) + "ArvexNoSuchProduct").c_str(), 0,
                          KEY_READ | KEY_WOW64_32KEY, &key),
            ERROR_SUCCESS);  // asking leaves no empty entry behind
}

// One language library beside the program: no relocation, the note, and the
// removal in place; protected files, a foreign data folder and a foreign
// file in the start-menu folder stay; a second run meanwhile does nothing.
TEST_F(UninstallTest, LocalUninstallKeepsWhatIsNotOurs) {
  InstallProgram({"setupenglish.dll"});
  CreateDirectoryA(target_.c_str(), nullptr);
  CreateDirectoryA((target_ + "\\bin").c_str(), nullptr);
  for (const char* file : {"\\bin\\qrx.exe", "\\bin\\qrx.ini", "\\readme.txt"}) WriteAll(target_ + file, "x");
  const std::string group = root_ + "\\Start Menu Group";
  CreateDirectoryA(group.c_str(), nullptr);
  WriteAll(group + "\\Demo.LNK", "link");
  WriteAll(group + "\\Web.URL", "[InternetShortcut]");
  WriteAll(group + "\\Foreign.LNK", "someone else's");
  const std::string elsewhere = root_ + "\\elsewhere";
  CreateDirectoryA(elsewhere.c_str(), nullptr);
  WriteAll(elsewhere + "\\data.txt", "foreign data");
  const std::string settingsKey = "Software\\Arvex\\" + iniKey_;
  HKEY settings = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                  &settings, nullptr);
  RegSetValueExA(settings, "ApplicationDataDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(elsewhere.c_str()),
                 DWORD(elsewhere.size() + 1));
  RegCloseKey(settings);
  SeedEntry({{"UninstallPath", target_}, {"AppName", "Demo"}, {"UninstallFiles", "bin/qrx.exe|bin/qrx.ini|readme.txt"},
             {"UninstallProtect", "QRX.EXE"}, {"UninstallStartmenu", group},
             {"UninstallStartmenuFiles", "Demo|Web"}});

  UIDRIVER driver;
  ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" -remove \"" + iniKey_ + "\""));
  UIMSGBOX box;
  ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box));
  ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDYES, WAIT_MS));
  ASSERT_TRUE(driver.WaitMessageBox("Uninst", WAIT_MS, box)) << driver.LastError();
  EXPECT_EQ(box.Text, "Cannot copy to temp directory. Local uninstall.");
  ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDOK, WAIT_MS));
  HWND frame = WaitFrame(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(WaitHeading(driver, frame, AsShown(Text(IDS_UNINST_FEEDBACK_TITLE))));

  // The running uninstallation holds its guard: a second one ends at once, without a word.
  UIDRIVER second;
  ASSERT_TRUE(second.Start("\"" + app_ + "\\setup.exe\" -remove \"" + iniKey_ + "\""));
  DWORD exitCode = 0xDEAD;
  EXPECT_TRUE(second.WaitExit(WAIT_MS, &exitCode)) << second.DescribeWindows();
  EXPECT_EQ(exitCode, 0u);

  // Send stays off while the message is empty.
  EXPECT_FALSE(IsWindowEnabled(driver.FindControl(frame, IDC_FEEDBACK_SEND)));
  ASSERT_TRUE(driver.SetText(frame, IDC_FEEDBACK_MESSAGE, "Just testing"));
  for (int i = 0; i < 100 && !IsWindowEnabled(driver.FindControl(frame, IDC_FEEDBACK_SEND)); ++i) Sleep(20);
  EXPECT_TRUE(IsWindowEnabled(driver.FindControl(frame, IDC_FEEDBACK_SEND)));

  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(WaitHeading(driver, frame, AsShown(Text(IDS_UNINST_OPTIONS_TITLE))));
  ASSERT_TRUE(driver.SetCheck(frame, IDC_REMOVE_ALL, true, WAIT_MS));
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box));
  ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDYES, WAIT_MS));
  ASSERT_TRUE(WaitHeading(driver, frame, AsShown(Text(IDS_UNINST_DONE_TITLE))));
  ASSERT_TRUE(WaitEnabled(driver, frame, IDC_CANCEL));
  ASSERT_TRUE(driver.Click(frame, IDC_CANCEL));
  ASSERT_TRUE(WaitAllEnded(driver));

  EXPECT_FALSE(Exists(target_));  // everything went, the protected file with its folder
  EXPECT_FALSE(Exists(group + "\\Demo.LNK"));
  EXPECT_FALSE(Exists(group + "\\Web.URL"));
  EXPECT_EQ(ReadAll(group + "\\Foreign.LNK"), "someone else's");
  EXPECT_EQ(ReadAll(elsewhere + "\\data.txt"), "foreign data");
  EXPECT_EQ(EntryValue("UninstallPath"), "<no entry>");
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(PendingDeletions().find(app_), std::string::npos);  // nothing of a local run is marked
}

// Keeping user data keeps protected files; the rest of the recorded files go.
TEST_F(UninstallTest, ProtectedFileStaysWhenDataIsKept) {
  InstallProgram({"setupenglish.dll"});
  CreateDirectoryA(target_.c_str(), nullptr);
  CreateDirectoryA((target_ + "\\bin").c_str(), nullptr);
  for (const char* file : {"\\bin\\qrx.exe", "\\bin\\qrx.ini"}) WriteAll(target_ + file, "x");
  SeedEntry({{"UninstallPath", target_}, {"AppName", "Demo"}, {"UninstallFiles", "bin/qrx.exe|bin/qrx.ini"},
             {"UninstallProtect", "qrx.exe"}});
  UIDRIVER driver;
  ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" -remove \"" + iniKey_ + "\""));
  for (int button : {UI_IDYES, UI_IDOK}) {
    UIMSGBOX box;
    ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box));
    ASSERT_TRUE(driver.AnswerMessageBox(box, button, WAIT_MS));
  }
  HWND frame = WaitFrame(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(ClickThrough(driver, frame, false));
  ASSERT_TRUE(WaitAllEnded(driver));
  EXPECT_TRUE(Exists(target_ + "\\bin\\qrx.exe"));
  EXPECT_FALSE(Exists(target_ + "\\bin\\qrx.ini"));
}

// A product installed into the program-files folder itself: "remove
// everything" removes its recorded files and not the folder's other contents.
TEST_F(UninstallTest, RemoveEverythingNeverDeletesTheProgramFilesFolder) {
  InstallProgram();
  WriteAll(app_ + "\\setup.fil", StoredZip({{"arvex-guard-test.txt", "ours"}}));
  WriteAll(app_ + "\\setup.cfg", "AppName=Demo\r\nAppVersion=2.5\r\nIniKey=" + iniKey_ +
                                     "\r\nInstallPath=\r\nNoFinalPopup=1\r\n");
  InstallWithPresets();
  const std::string programFiles = EntryValue("UninstallPath");
  ASSERT_TRUE(Exists(programFiles + "\\arvex-guard-test.txt")) << programFiles;
  WriteAll(programFiles + "\\arvex-guard-neighbour.txt", "not ours");
  std::vector<std::string> others;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((programFiles + "\\*").c_str(), &data);
  while (search != INVALID_HANDLE_VALUE) {
    others.push_back(data.cFileName);
    if (!FindNextFileA(search, &data)) break;
  }
  FindClose(search);

  UIDRIVER driver;
  ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" -remove \"" + iniKey_ + "\""));
  for (int button : {UI_IDYES, UI_IDOK}) {  // the question; no libraries there: the local note
    UIMSGBOX box;
    ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box));
    ASSERT_TRUE(driver.AnswerMessageBox(box, button, WAIT_MS));
  }
  HWND frame = WaitFrame(driver);
  ASSERT_NE(frame, nullptr);
  target_ = programFiles;  // named in the warning
  ASSERT_TRUE(ClickThrough(driver, frame, true));
  ASSERT_TRUE(WaitAllEnded(driver));

  EXPECT_FALSE(Exists(programFiles + "\\arvex-guard-test.txt"));
  for (const std::string& other : others) {
    if (other != "arvex-guard-test.txt") {
      EXPECT_TRUE(Exists(programFiles + "\\" + other)) << other;
    }
  }
  DeleteFileA((programFiles + "\\arvex-guard-neighbour.txt").c_str());
}

// The feedback page's Send button opens the mail window with the mail filled
// in; its Send asks for the Internet connection and delivers to a real SMTP
// server, in the uninstaller's language. A refusal shows the server's whole
// reply, and an entry without a server sends nothing.
TEST_F(UninstallTest, FeedbackMailReachesTheServer) {
  const struct {
    const char* Name;
    const char* Lang;
    const char* Library;
    const char* Recipient;  // nullptr: the entry names no server
    bool Accepted;
    const char* ConnectionTitle;
    const char* ConnectionPrompt;
    const char* Result;  // the status line and the box after sending
    const char* Cancel;
    const char* Done;
  } cases[] = {
      {"english", "ENGL", "setupenglish.dll", "support@qrx.example", true, "Internet Connection",
       "Please press OK when an Internet connection is available", "Your mail has been sent. Thank you!", "Cancel",
       "Done"},
      {"german", "GER", "setupgerman.dll", "support@qrx.example", true, "Internet Verbindung",
       "Bitte klicken Sie auf OK, wenn Sie eine Internetverbindung hergestellt haben.",
       "Die eMail wurde verschickt. Vielen Dank!", "Abbruch", "Fertig"},
      {"refused", "ENGL", "setupenglish.dll", "nobody@qrx.example", false, "Internet Connection",
       "Please press OK when an Internet connection is available", "Error: 550 5.1.1 <nobody@qrx.example>: no such user here",
       "Cancel", "Done"},
      {"no server", "ENGL", "setupenglish.dll", nullptr, false, "", "", "", "", ""},
  };
  InstallProgram({"setupenglish.dll", "setupgerman.dll"});
  CreateDirectoryA(target_.c_str(), nullptr);
  const std::string message = "The host profiles were lost.\r\nPlease keep them.";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string folder = root_ + "\\smtp-" + Replace(c.Name, " ", "-");
    CreateDirectoryA(folder.c_str(), nullptr);
    SMTPTESTSERVER server;
    ASSERT_TRUE(server.Start(folder, "plain")) << server.Why();
    const std::string address = c.Recipient ? std::string(c.Recipient) + ";" + server.Host() : "support@qrx.example";
    SeedEntry({{"UninstallPath", target_}, {"AppName", "Demo"}, {"Version", "5.0"}, {"UninstallEmail", address}});

    UIDRIVER driver;
    ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" -remove \"" + iniKey_ + "\" -final /LANG:" + c.Lang));
    const std::string title = Replace(Text(IDS_UNINSTALL_CAPTION, c.Library), "Arvex", "Demo");
    HWND frame = driver.WaitWindow("#32770", title, WAIT_MS);
    ASSERT_NE(frame, nullptr) << driver.LastError() << "\n" << driver.DescribeWindows();
    ASSERT_TRUE(WaitHeading(driver, frame, AsShown(Text(IDS_UNINST_FEEDBACK_TITLE, c.Library))));
    ASSERT_TRUE(driver.SetText(frame, IDC_FEEDBACK_MESSAGE, message));
    ASSERT_TRUE(WaitEnabled(driver, frame, IDC_FEEDBACK_SEND));
    ASSERT_TRUE(driver.Click(frame, IDC_FEEDBACK_SEND));

    const std::string mailTitle = Text(IDS_FEEDBACK_MAIL_TITLE, c.Library).substr(0, Text(IDS_FEEDBACK_MAIL_TITLE, c.Library).find('|'));
    if (!c.Recipient) {
      EXPECT_EQ(driver.WaitWindow("#32770", mailTitle, 2000), nullptr) << driver.DescribeWindows();
    } else {
      HWND mail = driver.WaitWindow("#32770", mailTitle, WAIT_MS);
      ASSERT_NE(mail, nullptr) << driver.LastError() << "\n" << driver.DescribeWindows();
      const std::pair<int, std::string> fields[] = {{IDC_MAIL_TO, c.Recipient},
                                                    {IDC_MAIL_FROM, "anonymous@qrx.example"},
                                                    {IDC_MAIL_SUBJECT, "Demo V5.0 uninstall"},
                                                    {IDC_MAIL_BODY, message},
                                                    {IDC_CANCEL, c.Cancel}};
      for (const auto& field : fields) {
        std::string text;
        EXPECT_TRUE(driver.ControlText(mail, field.first, text));
        EXPECT_EQ(text, field.second) << "control " << field.first;
      }
      ASSERT_TRUE(driver.Click(mail, IDC_MAIL_SEND));
      UIMSGBOX box;
      ASSERT_TRUE(driver.WaitMessageBox(c.ConnectionTitle, WAIT_MS, box)) << driver.LastError();
      EXPECT_EQ(box.Text, c.ConnectionPrompt);
      ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDOK, WAIT_MS));
      ASSERT_TRUE(driver.WaitMessageBox(mailTitle, WAIT_MS, box)) << driver.LastError();
      if (c.Accepted) {
        EXPECT_EQ(box.Text, c.Result);
      } else {
        const std::string reply = std::string(c.Result).substr(std::string("Error: ").size());
        EXPECT_EQ(box.Text.rfind("An error occurred (" + reply + ")!", 0), 0u) << box.Text;
      }
      ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDOK, WAIT_MS));
      std::string status, cancel;
      for (int i = 0; i < 100 && (driver.ControlText(mail, IDC_CANCEL, cancel), cancel != c.Done); ++i) Sleep(20);
      EXPECT_EQ(cancel, c.Done);
      EXPECT_TRUE(driver.ControlText(mail, IDC_MAIL_STATUS, status));
      EXPECT_EQ(status, c.Result);
      // After a delivery the same mail cannot go twice; after a refusal it can be tried again.
      EXPECT_EQ(IsWindowEnabled(driver.FindControl(mail, IDC_MAIL_SEND)) != FALSE, !c.Accepted);
      ASSERT_TRUE(driver.Click(mail, IDC_CANCEL));
      EXPECT_TRUE(driver.WaitClosed(mail, WAIT_MS));
    }

    const std::vector<RECEIVEDMAIL> mails = server.Mails();
    ASSERT_EQ(mails.size(), c.Accepted ? 1u : 0u);
    if (c.Accepted) {
      std::map<std::string, std::string> headers(mails[0].Headers.begin(), mails[0].Headers.end());
      EXPECT_EQ(headers["From"], "anonymous@qrx.example");
      EXPECT_EQ(headers["To"], c.Recipient);
      EXPECT_EQ(headers["Subject"], "Demo V5.0 uninstall");
      EXPECT_EQ(mails[0].Body.rfind("The host profiles were lost.\nPlease keep them.\n", 0), 0u) << mails[0].Body;
    }

    // The user leaves the uninstallation: nothing is removed.
    ASSERT_TRUE(driver.Click(frame, IDC_CANCEL));
    UIMSGBOX question;
    ASSERT_TRUE(driver.WaitMessageBox(title, WAIT_MS, question)) << driver.LastError();
    EXPECT_EQ(question.Text, Text(IDS_UNINST_CANCEL_QUESTION, c.Library));
    ASSERT_TRUE(driver.AnswerMessageBox(question, UI_IDNO, WAIT_MS));
    ASSERT_TRUE(WaitAllEnded(driver));
    EXPECT_TRUE(Exists(target_));
  }
}

}  // namespace
