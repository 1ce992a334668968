// The installation's journal: every change it records is undone in reverse
// order by a rollback, or by the recovery after a killed run, leaving the tree
// as it was (contents and times); a commit keeps the changes and removes the
// backups and the journal.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "base/filename.h"
#include "base/journal.h"
#include "storedzip.h"
#include "testfiles.h"
#include "unzip/engine.h"
#include "unzip/unzipper.h"
#include "unzip/volume.h"

namespace fs = std::filesystem;

namespace {

// The library's spelling of a path: backslashes.
STRING W(const fs::path& path) {
  std::string text = path.string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return STRING(text.c_str());
}

// Every file below a folder with its content and time, and every folder.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).generic_string();
    if (entry.is_directory()) {
      tree[name + "/"] = "";
    } else {
      const auto time = fs::last_write_time(entry.path()).time_since_epoch().count();
      tree[name] = testfiles::ReadFile(entry.path()) + " @" + std::to_string(time);
    }
  }
  return tree;
}

class JournalTest : public testfiles::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    product_ = dir_ / "product";
    fs::create_directories(product_ / "keep");
    testfiles::WriteFile(product_ / "app.ini", "[old]\n");
    testfiles::WriteFile(product_ / "notes.txt", "the user's notes\n");
    testfiles::WriteFile(product_ / "keep" / "old.dll", "old library");
    fs::last_write_time(product_ / "app.ini", fs::last_write_time(product_ / "app.ini") - std::chrono::hours(48));
    archive_ = Write("setup.fil", StoredZip({{"app.ini", "[new]\n"},
                                             {"keep/old.dll", "new library"},
                                             {"bin/tool.exe", "MZ tool"},
                                             {"bin/deep/er/data.bin", std::string(5000, 'x')}}));
    journal_ = (dir_ / "journal" / "product.journal").string();
    before_ = TreeOf(product_);
  }
  void TearDown() override {
    JOURNAL::RollBack();  // a failed check leaves no journal open for the next test
    TempDirTest::TearDown();
  }

  // The changes an installation makes: the archive over the product, a loose
  // file copied over one of the user's, a new folder chain.
  void Install() {
    ASSERT_TRUE(JOURNAL::Begin(STRING(journal_.c_str())));
    UNZIPPER unzipper(STRING(archive_.c_str()), STRING(""), STRING(""));
    for (const char* member : {"app.ini", "keep/old.dll", "bin/tool.exe", "bin/deep/er/data.bin"})
      ASSERT_TRUE(unzipper.Extract(STRING(member), W(product_))) << member;
    const std::string loose = Write("loose.txt", "loose");
    ASSERT_TRUE(FILENAME(W(loose)).Copy(FILENAME(W(product_ / "notes.txt")), true));
    ASSERT_TRUE(FILENAME::MakeDirectories(W(product_ / "logs" / "today")));
  }

  fs::path product_;
  std::string archive_, journal_;
  std::map<std::string, std::string> before_;
};

TEST_F(JournalTest, RollBackLeavesTheTreeAsItWas) {
  Install();
  EXPECT_NE(TreeOf(product_), before_);
  EXPECT_EQ(testfiles::ReadFile(product_ / "app.ini"), "[new]\n");
  EXPECT_TRUE(JOURNAL::RollBack());
  EXPECT_FALSE(JOURNAL::Active());
  EXPECT_EQ(TreeOf(product_), before_);
  EXPECT_FALSE(fs::exists(journal_));
}

TEST_F(JournalTest, CommitKeepsTheChangesAndDropsTheBackups) {
  Install();
  const auto installed = TreeOf(product_);
  EXPECT_TRUE(JOURNAL::Commit());
  EXPECT_FALSE(JOURNAL::Active());
  EXPECT_FALSE(fs::exists(journal_));
  std::map<std::string, std::string> after = TreeOf(product_);
  EXPECT_EQ(after.size(), installed.size() - 3) << "the three backups are gone";
  for (const auto& entry : after) EXPECT_EQ(entry.first.find(".old"), std::string::npos) << entry.first;
  EXPECT_EQ(testfiles::ReadFile(product_ / "keep" / "old.dll"), "new library");
  EXPECT_EQ(testfiles::ReadFile(product_ / "notes.txt"), "loose");
  EXPECT_FALSE(JOURNAL::Recover(STRING(journal_.c_str()))) << "nothing left to recover";
}

#ifndef _WIN32
// A run killed before its commit (here: a child process that ends without
// one, in the middle of a line) is undone by the next run's recovery.
TEST_F(JournalTest, RecoveryUndoesAKilledRun) {
  for (int cut : {0, 1}) {
    SCOPED_TRACE(cut ? "a record cut off" : "whole records");
    const pid_t child = fork();
    if (child == 0) {
      Install();
      if (cut) {
        FILE* journal = std::fopen(journal_.c_str(), "ab");
        std::fputs("F\t/etc/passw", journal);  // the rest never reached the file
        std::fclose(journal);
      }
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(TreeOf(product_), before_);
    EXPECT_TRUE(JOURNAL::Recover(STRING(journal_.c_str())));
    EXPECT_EQ(TreeOf(product_), before_);
    EXPECT_FALSE(fs::exists(journal_));
  }
}

// A member's file whose process ends at its second write, as a kill would.
class KILLEDFILE : public UNZIP::STAGEDFILE {
 public:
  explicit KILLEDFILE(UNZIP::STAGEDFILE* file) : File(file) {}
  ~KILLEDFILE() override { delete File; }
  bool Write(const uint8_t* data, size_t length) override {
    if (++Writes == 2) _exit(0);
    return File->Write(data, length);
  }
  bool Finish() override { return File->Finish(); }
  bool SetTime(uint16_t date, uint16_t time) override { return File->SetTime(date, time); }
  bool Commit(uint32_t attributes, bool* attributed) override { return File->Commit(attributes, attributed); }
  bool Schedule(uint32_t attributes) override { return File->Schedule(attributes); }
  const STRING& Path() const override { return File->Path(); }

 private:
  UNZIP::STAGEDFILE* File;
  int Writes = 0;
};

class KILLINGVOLUME : public UNZIP::FAKEVOLUME {
 public:
  UNZIP::STAGEDFILE* Stage(const STRING& target) override { return Killing(FAKEVOLUME::Stage(target)); }
  UNZIP::STAGEDFILE* Create(const STRING& target) override { return Killing(FAKEVOLUME::Create(target)); }

 private:
  static UNZIP::STAGEDFILE* Killing(UNZIP::STAGEDFILE* file) { return file ? new KILLEDFILE(file) : nullptr; }
};

// A new member is written at its own name, so a run killed in the middle of
// its data leaves it there half written; its record, written before the file
// was made, lets the recovery remove it, the new folders with it. A target
// that was there is still written beside it and stays whole.
TEST_F(JournalTest, RecoveryRemovesANewFileKilledHalfWritten) {
  const std::string big(5 * 32768, 'n');  // several writes
  const struct {
    const char* Member;
    const char* Left;  // what the kill leaves at the target's name
  } cases[] = {{"bin/deep/new.bin", ""}, {"app.ini", "[old]\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Member);
    const std::string archive = Write("big.zip", StoredZip({{c.Member, big}}));
    const pid_t child = fork();
    if (child == 0) {
      if (!JOURNAL::Begin(STRING(journal_.c_str()))) _exit(2);
      KILLINGVOLUME volume;
      UNZIP::ENGINE engine(&volume);
      engine.Options.Quiet = 2;
      engine.Mapper.Options.Quiet = true;
      if (engine.Mapper.SetRoot(W(product_)) != 0) _exit(3);
      bool noEndRecord = false;
      engine.ProcessArchive(STRING(archive.c_str()), &noEndRecord);
      _exit(4);  // never reached: the second write ends the process
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const fs::path target = product_ / c.Member;
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(testfiles::ReadFile(target).size() < big.size(), true) << "left half written";
    if (*c.Left) {
      EXPECT_EQ(testfiles::ReadFile(target), c.Left);
    }
    EXPECT_TRUE(JOURNAL::Recover(STRING(journal_.c_str())));
    EXPECT_EQ(TreeOf(product_), before_);
  }
}
#endif

// A change only its maker can undo is handed back to it, last first, with
// its argument intact whatever characters it holds, or none.
std::vector<std::string> undone;
bool UndoFirewall(const STRING& argument) {
  undone.push_back(std::string("firewall ") + argument.Text());
  return true;
}
bool UndoService(const STRING& argument) {
  undone.push_back(std::string("service ") + argument.Text());
  return true;
}

TEST_F(JournalTest, OwnChangesAreUndoneByTheirHandlersLastFirst) {
  JOURNAL::OnUndo("FIREWALL", UndoFirewall);
  JOURNAL::OnUndo("SERVICE", UndoService);
  undone.clear();
  ASSERT_TRUE(JOURNAL::Begin(STRING(journal_.c_str())));
  JOURNAL::Custom("SERVICE", STRING(""));
  JOURNAL::Custom("SERVICE", STRING("/START C:\\Prog\\100%\\x"));
  JOURNAL::Custom("FIREWALL", STRING("C:\\a\tb\r\nc.exe"));
#ifdef _WIN32
  const char* const odd = "100%name.txt";  // Windows takes no tab or line end in a name
#else
  const char* const odd = "100%\tname\n.txt";
#endif
  JOURNAL::FileCreating(W(product_ / odd).Text());
  testfiles::WriteFile(product_ / odd, "x");
  EXPECT_TRUE(JOURNAL::RollBack());
  EXPECT_EQ(undone, (std::vector<std::string>{"firewall C:\\a\tb\r\nc.exe", "service /START C:\\Prog\\100%\\x",
                                              "service "}));
  EXPECT_EQ(TreeOf(product_), before_);
}

// A folder that was there before is never recorded, so never removed.
TEST_F(JournalTest, FoldersThatWereThereStay) {
  fs::create_directories(product_ / "empty");
  before_ = TreeOf(product_);
  ASSERT_TRUE(JOURNAL::Begin(STRING(journal_.c_str())));
  ASSERT_TRUE(FILENAME::MakeDirectories(W(product_ / "empty" / "new")));
  EXPECT_TRUE(JOURNAL::RollBack());
  EXPECT_EQ(TreeOf(product_), before_);
}

// The folders made for the journal go with it, however it ends: committed,
// rolled back, or recovered after a killed run (from the journal as the run
// left it); a folder that was there before stays.
TEST_F(JournalTest, ItsOwnFoldersGoWithIt) {
  const fs::path common = dir_ / "common";  // the all-users data folder, which is there
  fs::create_directories(common);
  const std::string journal = (common / "Arvex" / "Journal" / "product.journal").string();
  for (const std::string end : {"committed", "rolled back", "recovered"}) {
    SCOPED_TRACE(end);
    ASSERT_TRUE(JOURNAL::Begin(STRING(journal.c_str())));
    if (end == "committed") {
      EXPECT_TRUE(JOURNAL::Commit());
    } else if (end == "rolled back") {
      EXPECT_TRUE(JOURNAL::RollBack());
    } else {
      const std::string left = testfiles::ReadFile(journal);
      EXPECT_TRUE(JOURNAL::Commit());
      fs::create_directories(fs::path(journal).parent_path());
      testfiles::WriteFile(journal, left);
      EXPECT_TRUE(JOURNAL::Recover(STRING(journal.c_str())));
    }
    EXPECT_FALSE(fs::exists(common / "Arvex"));
    EXPECT_TRUE(fs::exists(common));
  }
  fs::create_directories(common / "Arvex");
  ASSERT_TRUE(JOURNAL::Begin(STRING(journal.c_str())));
  EXPECT_TRUE(JOURNAL::Commit());
  EXPECT_FALSE(fs::exists(common / "Arvex" / "Journal"));
  EXPECT_TRUE(fs::exists(common / "Arvex"));
}

// Below a folder the installation made, nothing can be older than it: what
// is written there is recorded as new without a look-up, written twice it is
// not kept aside, and a name that turned out to be one of the new folders
// does not make the rollback fail.
TEST_F(JournalTest, BelowANewFolderEverythingIsNew) {
  ASSERT_TRUE(JOURNAL::Begin(STRING(journal_.c_str())));
  ASSERT_TRUE(FILENAME::MakeDirectories(W(product_ / "fresh" / "sub")));
  const std::string first = Write("first.txt", "first"), second = Write("second.txt", "second");
  ASSERT_TRUE(FILENAME(W(first)).Copy(FILENAME(W(product_ / "fresh" / "a.txt")), true));
  ASSERT_TRUE(FILENAME(W(second)).Copy(FILENAME(W(product_ / "fresh" / "a.txt")), true));
  EXPECT_FALSE(FILENAME(W(first)).Copy(FILENAME(W(product_ / "fresh" / "sub")), true));
  EXPECT_EQ(TreeOf(product_ / "fresh").size(), 2u) << "a.txt and sub/, no backup";
  EXPECT_EQ(testfiles::ReadFile(product_ / "fresh" / "a.txt"), "second");
  EXPECT_TRUE(JOURNAL::RollBack());
  EXPECT_EQ(TreeOf(product_), before_);
}

// A name that climbs out of a new folder reaches files that were there
// before: they are kept aside and put back like any other.
TEST_F(JournalTest, NamesLeavingANewFolderKeepWhatTheyReach) {
  for (const char* name : {"new\\..\\notes.txt", "new/../notes.txt", "new\\deeper\\..\\..\\notes.txt",
                           "new\\.\\..\\notes.txt", "new\\deeper\\..\\..\\keep\\old.dll"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(JOURNAL::Begin(STRING(journal_.c_str())));
    ASSERT_TRUE(FILENAME::MakeDirectories(W(product_ / "new" / "deeper")));
    const STRING target = W(product_) || "\\" || name;
    ASSERT_TRUE(JOURNAL::FileReplacing(target.Text()));
    ASSERT_TRUE(STRING("replaced").Save(target.Text(), "wb"));
    EXPECT_TRUE(JOURNAL::RollBack());
    EXPECT_EQ(TreeOf(product_), before_);
  }
}

// A staged file's name must be free: one the user's file takes is refused and
// stays; below a new folder anything is the installation's own, recorded and
// removed with the folder.
TEST_F(JournalTest, StagedNamesAreFreeOrTheInstallationsOwn) {
  const struct {
    const char* folder;
    bool taken;
    bool recorded;
  } cases[] = {{"keep", true, false}, {"keep", false, true}, {"fresh", false, true}, {"fresh", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + (c.taken ? ", taken" : ", free"));
    ASSERT_TRUE(JOURNAL::Begin(STRING(journal_.c_str())));
    ASSERT_TRUE(FILENAME::MakeDirectories(W(product_ / c.folder)));
    const fs::path staged = product_ / c.folder / "~az12345678.tmp";
    if (c.taken) testfiles::WriteFile(staged, "taken");
    EXPECT_EQ(JOURNAL::StagedFileCreating(W(staged).Text()), c.recorded);
    if (c.recorded) testfiles::WriteFile(staged, "staged");  // created, as its caller would
    EXPECT_TRUE(JOURNAL::RollBack());
    EXPECT_EQ(testfiles::ReadFile(staged), c.recorded ? "" : "taken");
    fs::remove(staged);
    EXPECT_EQ(TreeOf(product_), before_);
  }
}

#ifndef _WIN32
// A folder made under a relative name says nothing about the same name once
// the current folder has changed: the user's file reached then is kept aside.
TEST_F(JournalTest, RelativeNewFoldersAreNotTrusted) {
  fs::create_directories(dir_ / "elsewhere");
  const fs::path current = fs::current_path();
  ASSERT_TRUE(JOURNAL::Begin(STRING(journal_.c_str())));
  fs::current_path(dir_ / "elsewhere");
  const bool made = FILESYSTEM::MakeDir("keep");
  fs::current_path(product_);
  const bool kept = JOURNAL::FileReplacing("keep\\old.dll");
  testfiles::WriteFile(product_ / "keep" / "old.dll", "replaced");
  // Undone from the product's folder: the relative folder record cannot be
  // (its name now names a full folder), so only the tree is checked.
  JOURNAL::RollBack();
  fs::current_path(current);
  EXPECT_TRUE(made && kept);
  EXPECT_EQ(TreeOf(product_), before_);
}
#endif

}  // namespace
