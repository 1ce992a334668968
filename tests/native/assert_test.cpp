// Assert: the report's details in English and German, assert.log in the
// current folder, the trace log entry and the quiet paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "base/appinfo.h"
#include "base/arvex.h"
#include "base/osys.h"
#include "base/strings.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

// Runs every test inside its scratch folder, where assert.log is written, and
// puts the application's identity and language back afterwards.
class AssertTest : public testfiles::TempCurrentDirTest {
 protected:
  // The name, version and quiet setting are saved because tests change them. The base class makes
  // the scratch folder current, which is where assert.log is written.
  void SetUp() override {
    TempCurrentDirTest::SetUp();
    name_ = APPINFO::GetName();
    version_ = APPINFO::GetVersion();
    quiet_ = AssertIsQuiet();
  }
  void TearDown() override {
    // Closes the trace log that FailureIsWrittenToTheTraceLog opens. The language is not saved, so
    // it is set back to 9.
    LogitOption("/LOGITCLOSE");
    APPINFO::SetLanguageId(9);
    APPINFO::SetName(name_.c_str());
    APPINFO::SetVersion(version_.c_str());
    AssertSetQuiet(quiet_);
    TempCurrentDirTest::TearDown();
  }

  // assert.log read as text, so that both runtimes give "\n" line ends.
  static std::string AssertLog() {
    // Opened in text mode, so CR LF line ends read as "\n".
    std::ifstream in("assert.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string name_, version_;
  bool quiet_ = true;
};

// Each detail line is indented four spaces and the source path is cut to its file name. The last
// error is shown as its number with "L", followed by the system text in parentheses, which is
// empty for 0. Null information is shown as "<null>".
TEST_F(AssertTest, EnglishDetailsNameConditionLocationErrorAndInformation) {
  struct CASE {
    int LastError;
    const char* Information;
    std::string Expected;
  } cases[] = {
      {0, nullptr,
       "    Condition: size > 0\n    Location : widget.cpp line 4711\n    Last Err.: 0L ()\n"
       "    Add. Info: <null>\n"},
      {2, "name= a.txt",
       "    Condition: size > 0\n    Location : widget.cpp line 4711\n    Last Err.: 2L (" +
           std::string(OSYS::GetErrorText(2).Text()) + ")\n    Add. Info: name= a.txt\n"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.LastError);
    const testfiles::Reports reports;
    // The details record the error code current at the Assert call, so it is set immediately
    // before.
    OSYS::SetLastErrorCode(c.LastError);
    EXPECT_TRUE(Assert(false, "size > 0", "/work/src/widget.cpp", 4711, c.Information));
    EXPECT_EQ(1, reports.Count());
    EXPECT_EQ(c.Expected, reports.LastDetails());
  }
}

// The German labels appear only for language id 7. Ids 9, 12 and 14 all give the English form.
TEST_F(AssertTest, GermanDetailsOnlyForLanguageSeven) {
  const std::string german = "    Bedingung: p != 0\n    Datei: g.cpp Zeile 12\n    Code : 0L ()\n    Info : <null>\n";
  const std::string english =
      "    Condition: p != 0\n    Location : g.cpp line 12\n    Last Err.: 0L ()\n    Add. Info: <null>\n";
  for (const auto& c : {std::make_pair(7, german), std::make_pair(9, english), std::make_pair(12, english),
                        std::make_pair(14, english)}) {
    SCOPED_TRACE(c.first);
    APPINFO::SetLanguageId(c.first);
    OSYS::SetLastErrorCode(0);
    Assert(false, "p != 0", "g.cpp", 12);
    EXPECT_EQ(c.second, AssertLastDetails());
  }
}

// The path is cut after its last '/', '\\' or drive ':', so "D:logit.cpp" gives "logit.cpp" and
// mixed separators give "x.cpp".
TEST_F(AssertTest, SourceFileIsReducedToItsName) {
  for (const auto& c : {std::make_pair("/work/src/base/logit.cpp", "logit.cpp"),
                        std::make_pair("C:\\src\\base\\logit.cpp", "logit.cpp"),
                        std::make_pair("D:logit.cpp", "logit.cpp"), std::make_pair("src/base\\mixed/x.cpp", "x.cpp"),
                        std::make_pair("plain.cpp", "plain.cpp")}) {
    Assert(false, "c", c.first, 1);
    const std::string location = std::string("Location : ") + c.second + " line 1\n";
    EXPECT_NE(std::string::npos, std::string(AssertLastDetails()).find(location))
        << c.first << " gives " << AssertLastDetails();
  }
  ARVEXASSERT(false, "macro");
  // The macro reports the file and the line where it stands, which is the line before this one.
  const int line = __LINE__ - 1;
  EXPECT_NE(std::string::npos,
            std::string(AssertLastDetails()).find("Location : assert_test.cpp line " + std::to_string(line) + "\n"))
      << AssertLastDetails();
}

// assert.log is appended to, so "earlier" stays. Each failure adds a header with the name,
// version, date and time, a blank line, the details and two line ends. The date must match
// FormatDate; the stamps are then replaced so that the rest can be compared exactly.
TEST_F(AssertTest, AssertLogGetsATitledBlockPerFailure) {
  testfiles::WriteFile(dir_ / "assert.log", "earlier\n");
  Assert(false, "first", "a.cpp", 1);
  const std::string first = AssertLastDetails();
  APPINFO::SetName("Setup QRX5");
  APPINFO::SetVersion("5.1");
  Assert(false, "second", "b.cpp", 2, "info");
  const std::string second = AssertLastDetails();

  const std::string log = AssertLog();
  std::smatch stamp;
  ASSERT_TRUE(std::regex_search(log, stamp, std::regex(R"((\d{4}-\d\d-\d\d) \d\d:\d\d:\d\d)"))) << log;
  EXPECT_EQ(OSYS::FormatDate().Text(), stamp[1].str());
  const std::string withoutStamps =
      std::regex_replace(log, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"), "DATE TIME");
  EXPECT_EQ("earlier\n"
            "--- Arvex Application (0.00) --- DATE TIME ---\n\n" + first + "\n\n"
            "--- Arvex Setup QRX5 (5.1) --- DATE TIME ---\n\n" + second + "\n\n",
            withoutStamps);
}

// A passing condition reports nothing, leaves the last details as they were and creates no
// assert.log.
TEST_F(AssertTest, PassingConditionReportsNothing) {
  const testfiles::Reports reports;
  const std::string last = AssertLastDetails();
  EXPECT_TRUE(Assert(true, "fine", "a.cpp", 1));
  EXPECT_TRUE(ARVEXASSERTINFO(true, "fine", "info"));
  EXPECT_EQ(0, reports.Count());
  EXPECT_EQ(last, AssertLastDetails());
  EXPECT_FALSE(fs::exists("assert.log"));
}

// Quiet mode and the quiet argument each make a failed Assert return true. The report still goes
// to assert.log.
TEST_F(AssertTest, QuietReportsContinue) {
  AssertSetQuiet(true);
  EXPECT_TRUE(Assert(false, "quiet mode", "a.cpp", 1));
  AssertSetQuiet(false);
  EXPECT_TRUE(Assert(false, "quiet argument", "a.cpp", 2, nullptr, true));
  AssertSetQuiet(true);
  EXPECT_NE(std::string::npos, AssertLog().find("Condition: quiet argument")) << "a quiet report is still logged";
}

TEST_F(AssertTest, FailureIsWrittenToTheTraceLog) {
  const std::string trace = PathOf("trace.log");
  ASSERT_TRUE(LogitOption(("/LOGIT:" + trace).c_str()));
  OSYS::SetLastErrorCode(0);
  Assert(false, "ptr", "t.cpp", 3, "info x");
  LogitOption("/LOGITCLOSE");
  const std::string logged = testfiles::ReadFile(trace);
  // The trace entry ends its prefix with ']', then has the heading line, the details and a CR LF.
  EXPECT_NE(std::string::npos, logged.find(std::string("] *** ASSERTION FAILED: \n") + AssertLastDetails() + "\r\n"))
      << logged;
}

TEST_F(AssertTest, UnwritableAssertLogIsSkipped) {
  // A folder named assert.log can't be opened as a file. The failure is still reported and its
  // details are still kept.
  fs::create_directory(dir_ / "assert.log");
  const testfiles::Reports reports;
  EXPECT_TRUE(Assert(false, "no log", "a.cpp", 1));
  EXPECT_EQ(1, reports.Count());
  EXPECT_NE(std::string::npos, std::string(AssertLastDetails()).find("Condition: no log"));
}

}  // namespace
