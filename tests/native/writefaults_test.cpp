// A replaced file under write faults: the member is written to a temporary
// file beside its target, through a fake volume that fails a write, fills up,
// cannot write out its last bytes or cannot rename. The member fails with
// status 50, the temporary file is gone, and the old file keeps its content
// and its time.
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

int64_t ModifiedTime(const std::string& path) {
  int64_t modified = -1;
  FILESYSTEM::Stat(path.c_str(), nullptr, &modified);
  return modified;
}

class WriteFaults : public testfiles::TempDirTest {};

TEST_F(WriteFaults, AFailedReplacementLeavesTheOldFileAndNoTemporaryFile) {
  // Five windows of data: five writes, so that the third is one in the middle.
  std::string data;
  while (data.size() < 5 * 32768) data += "line of the new file " + std::to_string(data.size()) + "\n";
  data.resize(5 * 32768);
  const std::string archive = Write("new.zip", StoredZip({{"readme.txt", data}}));
  const uint16_t oldDate = uint16_t((21 << 9) | (1 << 5) | 1), oldTime = uint16_t(8 << 11);  // 2001-01-01 08:00
  const struct {
    const char* What;
    int FailingWrite;
    int64_t Room;
    bool FailingFinish;
    bool FailingRename;
    int Writes;  // asked of the staged file
    int Status;
    const char* Message;
  } cases[] = {
      {"no fault", 0, -1, false, false, 5, 0, nullptr},
      {"first write fails", 1, -1, false, false, 1, 50, "write error (disk full?)"},
      {"a write in the middle fails", 3, -1, false, false, 3, 50, "write error (disk full?)"},
      {"disk full in the middle", 0, 100000, false, false, 4, 50, "write error (disk full?)"},
      {"disk full at the last bytes", 0, -1, true, false, 5, 50, "write error (disk full?)"},
      {"rename over the target fails", 0, -1, false, true, 5, 50, "cannot replace"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const fs::path folder = dir_ / ("out" + std::to_string(n++));
    fs::create_directories(folder);
    const std::string target = WindowsForm((folder / "readme.txt").string());
    WriteFile(folder / "readme.txt", "old content");
    ASSERT_TRUE(UNZIP::SystemVolume().SetFileTime(STRING(target.c_str()), oldDate, oldTime));
    const int64_t oldModified = ModifiedTime(target);

    UNZIP::FAKEVOLUME volume;
    volume.FailingWrite = c.FailingWrite;
    volume.Room = c.Room;
    volume.FailingFinish = c.FailingFinish;
    volume.FailingRename = c.FailingRename;
    const fakevolume::RUN run = fakevolume::Extract(volume, folder, archive);
    const int status = run.Status;
    const std::string& messages = run.Messages;

    EXPECT_EQ(status, c.Status) << messages;
    EXPECT_EQ(volume.Writes, c.Writes) << "the fault struck where meant";
    if (c.Message) {
      EXPECT_NE(messages.find(c.Message), std::string::npos) << messages;
    }
    // Only the target is there: the temporary file is gone in every case.
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{"readme.txt"});
    EXPECT_TRUE(ReadFile(folder / "readme.txt") == (c.Status ? "old content" : data)) << "the target's content";
    if (c.Status) {
      EXPECT_EQ(ModifiedTime(target), oldModified);
    } else {
      EXPECT_NE(ModifiedTime(target), oldModified);
    }
  }
}

// In an installation a new file is written at its own name, recorded first:
// a fault removes it, so the folder is as empty as before, and a journal
// rolled back after a good run removes it too.
TEST_F(WriteFaults, AFailedNewFileInAnInstallationLeavesNothing) {
  std::string data(5 * 32768, 'n');
  const std::string archive = Write("new.zip", StoredZip({{"readme.txt", data}}));
  const struct {
    const char* What;
    int FailingWrite;
    int64_t Room;
    bool FailingFinish;
    int Status;
  } cases[] = {
      {"no fault", 0, -1, false, 0},
      {"a write in the middle fails", 3, -1, false, 50},
      {"disk full in the middle", 0, 100000, false, 50},
      {"disk full at the last bytes", 0, -1, true, 50},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const fs::path folder = dir_ / ("new" + std::to_string(n++));
    fs::create_directories(folder);
    const std::string journal = (dir_ / ("journal" + std::to_string(n))).string();
    ASSERT_TRUE(JOURNAL::Begin(STRING(journal.c_str())));
    UNZIP::FAKEVOLUME volume;
    volume.FailingWrite = c.FailingWrite;
    volume.Room = c.Room;
    volume.FailingFinish = c.FailingFinish;
    const fakevolume::RUN run = fakevolume::Extract(volume, folder, archive);
    const std::string records = ReadFile(journal);
    EXPECT_EQ(run.Status, c.Status) << run.Messages;
    if (c.Status) {
      EXPECT_NE(run.Messages.find("write error (disk full?)"), std::string::npos) << run.Messages;
    }
    EXPECT_EQ(NamesIn(folder), c.Status ? std::set<std::string>{} : std::set<std::string>{"readme.txt"});
    EXPECT_NE(records.find("F\t" + WindowsForm((folder / "readme.txt").string()) + "\n"), std::string::npos) << records;
    EXPECT_EQ(records.find("~az"), std::string::npos) << "nothing staged beside it: " << records;
    EXPECT_TRUE(JOURNAL::RollBack());
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{});
  }
}

}  // namespace
