// Operating-system services only Windows has: system error texts, the version
// class, shell folders, named mutexes and the runtime's text mode.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "base/arvex.h"
#include "base/osys.h"
#include "base/strings.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

// The system's own message for an error code, as FormatMessage gives it.
std::string SystemMessage(DWORD code) {
  char text[512] = {0};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof(text),
                 nullptr);
  return text;
}

TEST(OsysWin32Test, ErrorTextIsTheSystemMessageWithoutLineEnd) {
  std::string expected = SystemMessage(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(expected.empty());
  while (!expected.empty() && (expected.back() == '\r' || expected.back() == '\n')) expected.pop_back();
  EXPECT_EQ(expected, OSYS::GetErrorText(ERROR_FILE_NOT_FOUND).Text());
}

TEST(OsysWin32Test, ErrorTextOfLastErrorUsesTheThreadsLastError) {
  SetLastError(ERROR_ACCESS_DENIED);
  const STRING text = OSYS::GetErrorText(OSYS::LASTERROR);
  EXPECT_STREQ(OSYS::GetErrorText(ERROR_ACCESS_DENIED).Text(), text.Text());
  EXPECT_STRNE(OSYS::GetErrorText(ERROR_FILE_NOT_FOUND).Text(), text.Text());
}

TEST(OsysWin32Test, VersionClassOfThisSystemIsVistaOrLater) { EXPECT_EQ(5, OSYS::GetOSType()); }

class OsysWin32FolderTest : public testfiles::TempCurrentDirTest {};

TEST_F(OsysWin32FolderTest, ShellFoldersEndWithABackslashAndExist) {
  const testfiles::Reports reports;
  for (int id : {2, 5, 14}) {
    const std::string path = OSYS::GetSystemPath(id).Text();
    SCOPED_TRACE(id);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ('\\', path.back()) << path;
    EXPECT_EQ(std::string::npos, path.find('%')) << "environment references are expanded: " << path;
    EXPECT_TRUE(fs::is_directory(path)) << path;
  }
  EXPECT_EQ(0, reports.Count());
}

TEST_F(OsysWin32FolderTest, UnknownFolderIdsAreReportedAndEmpty) {
  for (int id : {3, 4, 15, -1}) {
    const testfiles::Reports reports;
    EXPECT_STREQ("", OSYS::GetSystemPath(id).Text()) << id;
    EXPECT_EQ(1, reports.Count()) << id;
    EXPECT_NE(std::string::npos, reports.LastDetails().find("    Condition: FALSE\n")) << reports.LastDetails();
  }
}

TEST_F(OsysWin32FolderTest, MutexesOfTheSameNameAreOneMutex) {
  const std::string name = "ArvexTestMutex" + std::to_string(GetCurrentProcessId());
  MUTEXSEM first(false, name.c_str());
  MUTEXSEM second(false, name.c_str());
  ASSERT_TRUE(first.Obtain(0));
  std::thread([&] { EXPECT_FALSE(second.Obtain(0)); }).join();
  EXPECT_TRUE(first.Release());
  std::thread([&] {
    EXPECT_TRUE(second.Obtain(0));
    EXPECT_TRUE(second.Release());
  }).join();
}

TEST_F(OsysWin32FolderTest, TextModeReadingTurnsCrLfIntoLfAndStopsAtCtrlZ) {
  const std::string path = Write("text.txt", std::string("one\r\ntwo\r\nlone\rcr\r\n\x1A" "after"));
  BINARY text;
  ASSERT_TRUE(text.Load(path.c_str(), "r"));
  EXPECT_EQ("one\ntwo\nlone\rcr\n", testfiles::Bytes(text));
  BINARY raw;
  ASSERT_TRUE(raw.Load(path.c_str(), "rb"));
  EXPECT_EQ(std::string("one\r\ntwo\r\nlone\rcr\r\n\x1A" "after"), testfiles::Bytes(raw));
}

}  // namespace
