// A member whose file a running program holds: written and checked as any
// other, it waits beside the file and is scheduled to take its place at the
// next restart; it counts as installed, and the old file serves until then.
// Through a fake volume that poses the file in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "base/filename.h"
#include "base/journal.h"
#include "fakevolumerun.h"
#include "storedzip.h"
#include "testfiles.h"
#include "unzip/engine.h"
#include "unzip/volume.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

using fakevolume::NamesIn;
using fakevolume::WindowsForm;

// The member time StoredZip gives every member.
int64_t ArchiveTime() { return UNZIP::DosTimeToUnix((41 << 9) | (6 << 5) | 10, 12 << 11); }

int64_t ModifiedTime(const fs::path& path) {
  int64_t modified = -1;
  FILESYSTEM::Stat(WindowsForm(path.string()).c_str(), nullptr, &modified);
  return modified;
}

class FilesInUse : public testfiles::TempDirTest {};

TEST_F(FilesInUse, AHeldFileIsReplacedAtTheRestartAndTheMemberCountsAsInstalled) {
  const std::string archive = Write("setup.fil", StoredZip({{"app.exe", "MZ new program"}, {"readme.txt", "new readme"}}));
  const struct {
    const char* What;
    bool Held;             // app.exe is held by a running program
    bool RefusingRestart;  // the system will not schedule it
    int Status;
    bool Scheduled;
    const char* AppAfter;  // app.exe's content after the run
  } cases[] = {
      {"nothing held", false, false, 0, false, "MZ new program"},
      {"app.exe held", true, false, 0, true, "MZ old program"},
      {"app.exe held, no restart allowed", true, true, 50, false, "MZ old program"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const fs::path folder = dir_ / ("out" + std::to_string(n++));
    fs::create_directories(folder);
    WriteFile(folder / "app.exe", "MZ old program");
    WriteFile(folder / "readme.txt", "old readme");
    const std::string app = WindowsForm((folder / "app.exe").string());

    UNZIP::FAKEVOLUME volume;
    if (c.Held) volume.Busy.Add(STRING(app.c_str()));
    volume.RefusingRestart = c.RefusingRestart;
    const fakevolume::RUN run = fakevolume::Extract(volume, folder, archive);
    const int status = run.Status;
    const std::string& messages = run.Messages;

    EXPECT_EQ(status, c.Status) << messages;
    EXPECT_EQ(run.Scheduled, c.Scheduled);
    EXPECT_EQ(ReadFile(folder / "app.exe"), c.AppAfter);
    EXPECT_EQ(ReadFile(folder / "readme.txt"), "new readme") << "a file not held is replaced at once";
    const std::set<std::string> names = NamesIn(folder);
    if (!c.Scheduled) {
      EXPECT_EQ(names, (std::set<std::string>{"app.exe", "readme.txt"})) << "no staged file left";
      EXPECT_EQ(volume.Scheduled.NumItems(), 0);
      if (c.Status) {
        EXPECT_NE(messages.find("cannot replace " + app), std::string::npos) << messages;
      }
      continue;
    }
    // The new file, complete and with the member's time, waits beside the
    // old one under the name the system was given.
    ASSERT_EQ(names.size(), 3u);
    ASSERT_EQ(volume.Scheduled.NumItems(), 1);
    const std::string pair = volume.Scheduled[0].Text();
    const std::string staged = pair.substr(0, pair.find('\t'));
    EXPECT_EQ(pair.substr(pair.find('\t') + 1), app);
    const fs::path stagedPath = folder / staged.substr(staged.find_last_of('\\') + 1);
    EXPECT_EQ(WindowsForm(stagedPath.string()), staged);
    EXPECT_EQ(ReadFile(stagedPath), "MZ new program");
    EXPECT_EQ(ModifiedTime(stagedPath), ArchiveTime());
  }
}

// The journal keeps the staged file and the replacement on a commit; a
// rollback takes the replacement back, deletes the file and gives the held
// file back the read-only bit the replacement took.
TEST_F(FilesInUse, JournalKeepsTheStagedFileOnlyWhenCommitted) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    const fs::path folder = dir_ / (commit ? "committed" : "rolledback");
    fs::create_directories(folder);
    WriteFile(folder / "app.exe", "MZ old program");
    WriteFile(folder / "~az12340.tmp", "MZ new program");
    const std::string app = WindowsForm((folder / "app.exe").string());
    ASSERT_TRUE(FILESYSTEM::SetAttributes(app.c_str(), FILEATTR_READONLY));
    const uint32_t attributes = FILESYSTEM::GetAttributes(app.c_str());
    ASSERT_TRUE(JOURNAL::Begin(STRING(WindowsForm((dir_ / "install.journal").string()).c_str())));
    JOURNAL::ReplacingAtRestart(WindowsForm((folder / "~az12340.tmp").string()).c_str(), app.c_str(), attributes);
    ASSERT_TRUE(FILESYSTEM::SetAttributes(app.c_str(), attributes & ~FILEATTR_READONLY));  // as the engine leaves it
    EXPECT_TRUE(commit ? JOURNAL::Commit() : JOURNAL::RollBack());
    EXPECT_EQ(NamesIn(folder), commit ? (std::set<std::string>{"app.exe", "~az12340.tmp"})
                                      : (std::set<std::string>{"app.exe"}));
    EXPECT_EQ(ReadFile(folder / "app.exe"), "MZ old program");
    EXPECT_EQ((FILESYSTEM::GetAttributes(app.c_str()) & FILEATTR_READONLY) != 0, !commit);
    FILESYSTEM::SetAttributes(app.c_str(), 0);
  }
}

}  // namespace
