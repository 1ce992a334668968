// The application frame: command-line splitting, the argument table with its
// queries, commandline.ini lines, the development-folder adjustment and the
// language choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/appinfo.h"
#include "base/arvexapp.h"
#include "base/filename.h"
#include "base/osys.h"
#include "base/strings.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

// Returns the STRING's Text() as a std::string, so EXPECT_EQ compares plain strings and prints
// them readably on failure.
std::string T(const STRING& text) { return text.Text(); }

// Turns every '/' into '\\' and drops trailing backslashes, e.g. "C:/tmp/x/" becomes "C:\\tmp\\x".
// This is the form GetStartFolder is compared against below.
std::string WindowsForm(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// SplitCommandLine receives this path for entry 0. Every case expects it there, whatever the
// line's first word is: "setup.exe", a quoted path, or nothing at all.
constexpr const char* SELF = "C:\\Program Files\\App\\setup.exe";

// The array has MAX_ARGUMENTS + 1 slots but only MAX_ARGUMENTS is passed as the limit. Only the
// first count entries it reports are returned.
std::vector<std::string> Split(const char* line) {
  STRING arguments[ARVEXAPP::MAX_ARGUMENTS + 1];
  const int count = ARVEXAPP::SplitCommandLine(line, SELF, arguments, ARVEXAPP::MAX_ARGUMENTS);
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) result.push_back(T(arguments[i]));
  return result;
}

// A quote opening an argument runs to the next quote or to the end of the line. Text right after a
// closing quote starts a new argument. A quote inside a word stays in it. A tab does not separate.
// "" yields an empty argument. An empty, blank or null line yields only SELF.
TEST(ArvexSplitTest, CommandLines) {
  const struct {
    const char* Line;
    std::vector<std::string> Expected;
  } cases[] = {
      {"setup.exe \"C:\\Program Files\\X\" /LANG:GER", {SELF, "C:\\Program Files\\X", "/LANG:GER"}},
      {"   setup.exe   a   b   ", {SELF, "a", "b"}},
      {"setup.exe \"unclosed arg", {SELF, "unclosed arg"}},
      {"setup.exe \"quoted\"text more", {SELF, "quoted", "text", "more"}},
      {"\"C:\\Program Files\\App\\setup.exe\" /S", {SELF, "/S"}},
      {"setup.exe a\"b c", {SELF, "a\"b", "c"}},
      {"setup.exe a\tb", {SELF, "a\tb"}},
      {"setup.exe \"\" x", {SELF, "", "x"}},
      {"setup.exe a \"", {SELF, "a", ""}},
      {"setup.exe", {SELF}},
      {"", {SELF}},
      {"     ", {SELF}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Expected, Split(c.Line)) << "[" << c.Line << "]";
  EXPECT_EQ(std::vector<std::string>{SELF}, Split(nullptr));
}

// With the program as entry 0, the 126 arguments fill 127 entries. Each argument is still split on
// its own.
TEST(ArvexSplitTest, LongCommandLines) {
  // The program and 126 arguments: every one separate.
  std::string line = "setup.exe";
  std::vector<std::string> expected = {SELF};
  for (int i = 1; i <= 126; ++i) {
    line += " a" + std::to_string(i);
    expected.push_back("a" + std::to_string(i));
  }
  EXPECT_EQ(expected, Split(line.c_str()));

  // Beyond that the rest of the line is one last argument; nothing overflows.
  line += "  a127 a128   a129";
  // The last entry takes everything from "a126" to the end of the line, with its inner runs of
  // blanks kept as they were.
  expected.back() = "a126  a127 a128   a129";
  EXPECT_EQ(expected, Split(line.c_str()));
}

// Names are matched without regard to case. "GER" and "ENGL" are accepted, but the longer "GERMAN"
// and "ENGLISH" are not, while "French" and "HUNGARIAN" are. Unknown, empty and null names give
// -1.
TEST(ArvexLanguageTest, NamesAndLibraries) {
  const struct {
    const char* Value;
    int Id;
  } names[] = {{"GER", 7}, {"ger", 7}, {"ENGL", 9}, {"French", 12}, {"HUNGARIAN", 14},
               {"GERMAN", -1}, {"ENGLISH", -1}, {"=GER", -1}, {"", -1}};
  for (const auto& n : names) EXPECT_EQ(n.Id, ARVEXAPP::LanguageOfName(STRING(n.Value))) << n.Value;
  EXPECT_EQ(-1, ARVEXAPP::LanguageOfName(STRING()));

  // An id with no library of its own, such as 3, falls back to english.dll.
  const struct {
    int Id;
    const char* Suffix;
  } libraries[] = {{7, "german.dll"}, {9, "english.dll"}, {12, "french.dll"}, {14, "hungarian.dll"}, {3, "english.dll"}};
  for (const auto& l : libraries) EXPECT_STREQ(l.Suffix, ARVEXAPP::LanguageFileSuffix(l.Id)) << l.Id;
}

// ProcessArguments moves the current folder and sets the program's identity:
// both are put back, and the argument table is emptied around each test.
class ArvexAppTest : public testfiles::TempDirTest {
 protected:
  // ProcessArguments changes the current folder, the name and the language, so these are saved
  // here and restored in TearDown. The argument table is emptied so that each test starts from
  // nothing.
  void SetUp() override {
    TempDirTest::SetUp();
    savedFolder_ = fs::current_path();
    savedName_ = APPINFO::GetName();
    savedLanguage_ = APPINFO::GetLanguageId();
    ARVEXAPP::ClearArguments();
  }

  void TearDown() override {
    ARVEXAPP::ClearArguments();
    fs::current_path(savedFolder_);
    APPINFO::SetName(savedName_.c_str());
    APPINFO::SetLanguageId(savedLanguage_);
    TempDirTest::TearDown();
  }

  // Runs the argument processing from the scratch folder; entry 0 is the program.
  void Process(const std::vector<std::string>& arguments, int defaultLanguage = 3) {
    // The tests write commandline.ini into dir_, and processing must start with dir_ as the
    // current folder. It is also the start folder that FoldersAndIdentity expects.
    fs::current_path(dir_);
    // Entry 0 is the program path. FoldersAndIdentity expects it back unchanged as the first entry
    // of Table().
    std::vector<STRING> table = {OSYS::GetModulePath()};
    for (const std::string& argument : arguments) table.emplace_back(argument.c_str());
    ARVEXAPP::ProcessArguments(int(table.size()), table.data(), defaultLanguage);
  }

  std::vector<std::string> Table() const {
    std::vector<std::string> entries;
    for (int i = 0; i < ARVEXAPP::GetArgCount(); ++i) entries.push_back(T(ARVEXAPP::GetArg(i)));
    return entries;
  }

  // Joins dir_ with a relative path such as "proj\\Debug" into a FILENAME, so expected and actual
  // folders are built the same way.
  FILENAME In(const char* relative) const { return FILENAME(FILENAME(dir_.string().c_str()), STRING(relative)); }

  fs::path savedFolder_;
  std::string savedName_;
  int savedLanguage_ = 0;
};

// TestArg returns 1 only for a whole switch name after '/' or '-', in any case: "-LANG" and
// "/lang" match, "/LANGGER" and "/LAN" do not. TestArgValue matches the name as a prefix and takes
// the rest after an optional ':'; '=' is kept in the value. A bare switch takes the next argument
// as its value, even "/S". Arguments without '/' or '-' never match.
TEST_F(ArvexAppTest, ArgumentQueries) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Name;
    int Arg, Value;
    const char* Text;
  } cases[] = {
      {{"/LANG:GER"}, "LANG", 0, 1, "GER"},
      {{"/LANGGER"}, "LANG", 0, 1, "GER"},
      {{"/LANG=GER"}, "LANG", 0, 1, "=GER"},
      {{"-LANG", "ger"}, "LANG", 1, 1, "ger"},
      {{"-LANG", "/S"}, "LANG", 1, 1, "/S"},
      {{"x", "-LANG"}, "LANG", 1, 1, ""},
      {{"/lang"}, "LANG", 1, 1, ""},
      {{"/LANG:"}, "LANG", 0, 1, ""},
      {{"/LANGUAGE"}, "LANG", 0, 1, "UAGE"},
      {{"/LAN"}, "LANG", 0, 0, ""},
      {{"LANG:GER", "LANG"}, "LANG", 0, 0, ""},
      {{"/STARTUPDELAY:0"}, "STARTUPDELAY", 0, 1, "0"},
      {{"-Remove"}, "REMOVE", 1, 1, ""},
  };
  for (const auto& c : cases) {
    // The table is cleared for each case so that arguments from earlier cases don't answer these
    // queries.
    ARVEXAPP::ClearArguments();
    Process(c.Arguments);
    const std::string label = c.Arguments[0] + (c.Arguments.size() > 1 ? " " + c.Arguments[1] : "");
    EXPECT_EQ(c.Arg, TestArg(c.Name)) << label;
    EXPECT_EQ(c.Value, TestArgValue(c.Name, 0)) << label;
    EXPECT_EQ(c.Text, T(GetArgValue(c.Name, 0))) << label;
  }
}

// Occurrences are counted over matching arguments in table order: "/FILE:a" is 0, "-FILE b" is 1,
// "/file:c" is 2 and "/FILES" is 3 with value "S". The value argument "b" is not counted as an
// occurrence itself.
TEST_F(ArvexAppTest, NthOccurrence) {
  Process({"/FILE:a", "-FILE", "b", "/file:c", "/FILES"});
  const char* values[] = {"a", "b", "c", "S"};
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(1, TestArgValue("FILE", n)) << n;
    EXPECT_EQ(values[n], T(GetArgValue("FILE", n))) << n;
  }
  // A fifth occurrence doesn't exist, so the query gives 0 and an empty value.
  EXPECT_EQ(0, TestArgValue("FILE", 4));
  EXPECT_EQ("", T(GetArgValue("FILE", 4)));
  EXPECT_EQ(1, TestArg("file"));
}

// A recognised /LANG value sets the language. A rejected value ("=GER", "GERMAN", empty) or no
// switch at all leaves the default passed in. IsGerman is true only for id 7.
TEST_F(ArvexAppTest, LanguageChoice) {
  const struct {
    std::vector<std::string> Arguments;
    int Default;
    int Id;
  } cases[] = {
      {{"/LANG:GER"}, 9, 7},     {{"-LANG", "ger"}, 9, 7},   {{"/LANG:engl"}, 7, 9}, {{"/LANG:FRENCH"}, 9, 12},
      {{"/LANG:Hungarian"}, 9, 14}, {{"/LANG=GER"}, 12, 12}, {{"/LANG:GERMAN"}, 14, 14}, {{"/LANG:"}, 7, 7},
      {{}, 9, 9},                {{"/X"}, 12, 12},
  };
  for (const auto& c : cases) {
    ARVEXAPP::ClearArguments();
    Process(c.Arguments, c.Default);
    const std::string label = c.Arguments.empty() ? "(none)" : c.Arguments[0];
    EXPECT_EQ(c.Id, APPINFO::GetLanguageId()) << label;
    EXPECT_EQ(c.Id == 7, APPINFO::IsGerman()) << label;
  }
}

TEST_F(ArvexAppTest, FoldersAndIdentity) {
  fs::current_path(dir_);
  // The start folder is recorded in backslash form without a trailing separator, hence
  // WindowsForm.
  const std::string start = WindowsForm(fs::current_path().string());
  Process({"/A"});
  EXPECT_EQ((std::vector<std::string>{T(OSYS::GetModulePath()), "/A"}), Table());
  EXPECT_TRUE(ARVEXAPP::GetStartFolder() == start.c_str()) << T(ARVEXAPP::GetStartFolder()) << " vs " << start;
  const FILENAME self("<self>");
  // The application folder is the directory of FILENAME("<self>"). After processing, it is also
  // the current folder.
  EXPECT_TRUE(ARVEXAPP::GetApplicationFolder() == self.GetDirectory()) << T(ARVEXAPP::GetApplicationFolder());
  EXPECT_TRUE(OSYS::GetCurrentDirectory() == ARVEXAPP::GetApplicationFolder()) << T(OSYS::GetCurrentDirectory());
  EXPECT_STREQ("basetests", APPINFO::GetName());
  EXPECT_FALSE(ARVEXAPP::IsService());
}

TEST_F(ArvexAppTest, CommandLineIniLinesAreAdded) {
  // Blanks, tabs and CR are trimmed from each line and blank lines are skipped. The lines go after
  // the command-line arguments, and a /LANG line from the file takes effect.
  testfiles::WriteFile(dir_ / "commandline.ini", "  -remove  \r\n   \r\n\t/LANG:GER\t\r\n\r\n/X1\n");
  Process({"/A"});
  EXPECT_EQ((std::vector<std::string>{T(OSYS::GetModulePath()), "/A", "-remove", "/LANG:GER", "/X1"}), Table());
  EXPECT_EQ(1, TestArg("REMOVE"));
  EXPECT_EQ(1, TestArg("X1")) << "a line of blanks does not hide later lines";
  EXPECT_EQ(7, APPINFO::GetLanguageId());
}

// The table is program + "/A" + 125 file lines = 127 entries. So the last kept line is /X1000 +
// 124 = /X1124, and /X1125 and later are dropped.
TEST_F(ArvexAppTest, TableHoldsAtMost127Arguments) {
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "/X" + std::to_string(1000 + i) + "\n";
  testfiles::WriteFile(dir_ / "commandline.ini", lines);
  Process({"/A"});
  ASSERT_EQ(ARVEXAPP::MAX_ARGUMENTS, ARVEXAPP::GetArgCount());
  EXPECT_EQ("/X1124", T(ARVEXAPP::GetArg(ARVEXAPP::MAX_ARGUMENTS - 1)));
  EXPECT_EQ(1, TestArg("X1124"));
  EXPECT_EQ(0, TestArg("X1125"));
  EXPECT_EQ("", T(ARVEXAPP::GetArg(ARVEXAPP::MAX_ARGUMENTS)));
}

// A trailing Debug or Release folder, in any case, bare or followed by "2", is dropped when its
// parent holds main.cpp or approot.cpp. "bare" holds neither, so its folder stays. "Build",
// "MyDebug" and "Debug3" are also left as they are.
TEST_F(ArvexAppTest, AppRootDropsABuildFolderBesideTheSources) {
  fs::create_directories(dir_ / "proj");
  testfiles::WriteFile(dir_ / "proj" / "main.cpp", "");
  fs::create_directories(dir_ / "other");
  testfiles::WriteFile(dir_ / "other" / "approot.cpp", "");
  fs::create_directories(dir_ / "bare");
  const struct {
    const char* Folder;
    const char* Expected;
  } cases[] = {
      {"proj\\Debug", "proj"},       {"proj\\debug", "proj"},     {"proj\\Debug2", "proj"},
      {"proj\\Release", "proj"},     {"proj\\RELEASE2", "proj"},  {"other\\Release", "other"},
      {"bare\\Debug", "bare\\Debug"}, {"proj\\Build", "proj\\Build"}, {"proj\\MyDebug", "proj\\MyDebug"},
      {"proj\\Debug3", "proj\\Debug3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(T(In(c.Expected)), T(ARVEXAPP::ApplyAppRoot(In(c.Folder)))) << c.Folder;
}

}  // namespace
