// setup.exe as a command-line tool, end to end: each maintenance command runs
// the real program under Wine, its message boxes are answered through the UI
// driver, and the registry, the files and the exit code are checked.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "setuprun.h"
#include "uidriver.h"

namespace {

constexpr int IDS_SETUP_CAPTION = 2900;
constexpr int IDS_MAINT_PRINTER_ADDED = 3300;
constexpr int IDS_MAINT_REG_FAILED = 3302;
constexpr int IDS_MAINT_REG_WRITTEN = 3303;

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
