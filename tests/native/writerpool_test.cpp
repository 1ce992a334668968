// An installation's new files written by other threads while the next members
// are decoded: every file whole and recorded in the archive's order, a large
// member passing through the bounded queue, and a file the writers cannot
// make reported for its own member (message and name), once, after which a
// retry or giving up leaves the folder as it should be.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/journal.h"
#include "storedzip.h"
#include "testfiles.h"
#include "unzip/unzip.h"
#include "unzip/unzipper.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;

namespace {

std::string WindowsForm(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::map<std::string, std::string> FilesBelow(const fs::path& dir) {
  std::map<std::string, std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).generic_string()] = ReadFile(entry.path());
  return files;
}

void Capture(int, const char* text, void* context) { *static_cast<std::string*>(context) += text; }

class WriterPoolTest : public testfiles::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    product_ = dir_ / "product";
    fs::create_directories(product_);
    journal_ = (dir_ / "journal" / "product.journal").string();
    ASSERT_TRUE(JOURNAL::Begin(STRING(journal_.c_str())));
    UNZIP::SetMessageSink(Capture, &messages_);
    UNZIPPER::SetWriterThreads(2);
  }
  void TearDown() override {
    UNZIPPER::SetWriterThreads(0);
    UNZIP::SetMessageSink(nullptr, nullptr);
    JOURNAL::RollBack();
    TempDirTest::TearDown();
  }
  // The order in which the journal names the files below the product.
  std::vector<std::string> RecordedFiles() {
    std::vector<std::string> names;
    const std::string text = ReadFile(journal_);
    const std::string prefix = "F\t" + WindowsForm(product_.string()) + "\\";
    for (size_t at = 0; (at = text.find(prefix, at)) != std::string::npos; at += prefix.size()) {
      const size_t end = text.find('\n', at);
      std::string name = text.substr(at + prefix.size(), end - at - prefix.size());
      for (char& c : name)
        if (c == '\\') c = '/';
      names.push_back(name);
    }
    return names;
  }

  fs::path product_;
  std::string journal_;
  std::string messages_;
};

TEST_F(WriterPoolTest, ManyNewFilesAreWrittenWholeAndRecordedInTheArchivesOrder) {
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < 400; ++i) {
    const std::string name = "d" + std::to_string(i / 60) + "/s" + std::to_string(i / 20 % 3) + "/f" + std::to_string(i) + ".txt";
    members.emplace_back(name, std::string(size_t(i * 37 % 5000), char('a' + i % 26)));
  }
  // Larger than the writers' queue: it must pass through in pieces.
  members.insert(members.begin() + 200, {"big/large.bin", std::string(9 << 20, 'L')});
  const std::string archive = Write("many.zip", StoredZip(members));
  {
    UNZIPPER unzipper(STRING(archive.c_str()), STRING(""), STRING(""));
    for (const auto& member : members)
      ASSERT_TRUE(unzipper.Extract(STRING(member.first.c_str()), STRING(WindowsForm(product_.string()).c_str())))
          << member.first << "\n" << messages_;
    EXPECT_TRUE(unzipper.Finish()) << unzipper.FailedMember().Text();
  }
  std::map<std::string, std::string> expected(members.begin(), members.end());
  EXPECT_TRUE(FilesBelow(product_) == expected) << "every file whole, no staged file beside it";
  std::vector<std::string> order;
  for (const auto& member : members) order.push_back(member.first);
  EXPECT_EQ(RecordedFiles(), order);
  EXPECT_TRUE(JOURNAL::RollBack());
  EXPECT_TRUE(FilesBelow(product_).empty());
}

// dir/b.txt cannot be made: an earlier member made a folder of that name, and
// a name below a new folder is written without a look-up. The writers find
// out after its Extract has returned; a later call says so, for dir/b.txt,
// with the message the member gives by itself.
TEST_F(WriterPoolTest, AFileTheWritersCannotMakeIsReportedForItsOwnMember) {
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < 30; ++i) members.emplace_back("dir/a" + std::to_string(i) + ".txt", std::string(3000, 'a'));
  members.emplace_back("dir/b.txt/c.txt", "the obstacle");
  members.emplace_back("dir/b.txt", "b's data");
  for (int i = 0; i < 30; ++i) members.emplace_back("dir/z" + std::to_string(i) + ".txt", std::string(3000, 'z'));
  const std::string archive = Write("failing.zip", StoredZip(members));
  for (bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "tried again once the folder is gone" : "given up");
    messages_.clear();
    std::vector<std::string> asked;
    bool gaveUp = false;
    {
      UNZIPPER unzipper(STRING(archive.c_str()), STRING(""), STRING(""));
      const STRING folder(WindowsForm(product_.string()).c_str());
      // As the copy page does: the member a false is about is asked about.
      auto settle = [&](auto step) {
        while (!step()) {
          asked.push_back(unzipper.FailedMember().Text());
          if (!retry || asked.size() > 3) return false;
          fs::remove_all(product_ / "dir" / "b.txt");
        }
        return true;
      };
      for (const auto& member : members) {
        if (!settle([&] { return unzipper.Extract(STRING(member.first.c_str()), folder); })) {
          gaveUp = true;
          break;
        }
      }
      if (!gaveUp) gaveUp = !settle([&] { return unzipper.Finish(); });
    }
    EXPECT_EQ(asked, std::vector<std::string>{"dir/b.txt"});
    EXPECT_NE(messages_.find("(a folder of that name exists)"), std::string::npos) << messages_;
    EXPECT_EQ(gaveUp, !retry);
    const auto files = FilesBelow(product_);
    for (const auto& file : files) {
      bool whole = false;
      for (const auto& member : members) whole = whole || (member.first == file.first && member.second == file.second);
      EXPECT_TRUE(whole) << file.first << " is a member's file, whole";
    }
    if (retry) {
      EXPECT_EQ(files.size(), members.size() - 1) << "all but the obstacle removed for the retry";
      EXPECT_EQ(ReadFile(product_ / "dir" / "b.txt"), "b's data");
    } else {
      EXPECT_FALSE(fs::is_regular_file(product_ / "dir" / "b.txt"));
    }
    EXPECT_TRUE(JOURNAL::RollBack());
    EXPECT_TRUE(FilesBelow(product_).empty());
    EXPECT_FALSE(fs::exists(product_ / "dir"));
    ASSERT_TRUE(JOURNAL::Begin(STRING(journal_.c_str())));
  }
}

}  // namespace
