// ZIP64 archives: the end record's values from the ZIP64 end record found
// through its locator, a member's sizes and offset from its ZIP64 extra
// field, more members than 16 bits count, sizes and offsets beyond 4 GB; and
// damaged ZIP64 records failing like any damaged archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testfiles.h"
#include "unzip/unzip.h"
#include "unzip/unzipper.h"
#include "zip64zip.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;

namespace {

struct RUN {
  int Status = -1;
  std::string Messages;
};

void Capture(int, const char* text, void* context) { static_cast<RUN*>(context)->Messages += text; }

RUN Unzip(std::vector<std::string> args) {
  args.insert(args.begin(), "unzip");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  RUN run;
  UNZIP::SetMessageSink(Capture, &run);
  run.Status = UnzipMain(int(argv.size()), argv.data());
  UNZIP::SetMessageSink(nullptr, nullptr);
  return run;
}

std::string WindowsForm(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::map<std::string, std::string> FilesBelow(const fs::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).generic_string()] = ReadFile(entry.path());
  return files;
}

void Put16(std::string& zip, uint64_t at, uint64_t value) {
  zip[size_t(at)] = char(value & 0xFF);
  zip[size_t(at) + 1] = char((value >> 8) & 0xFF);
}
void Put32(std::string& zip, uint64_t at, uint64_t value) {
  Put16(zip, at, value & 0xFFFF);
  Put16(zip, at + 2, (value >> 16) & 0xFFFF);
}
void Put64(std::string& zip, uint64_t at, uint64_t value) {
  Put32(zip, at, value & 0xFFFFFFFFu);
  Put32(zip, at + 4, value >> 32);
}

const std::vector<std::pair<std::string, std::string>> TWO = {{"one.txt", "first member\n"},
                                                              {"dir/two.txt", "the second member\n"}};
const std::map<std::string, std::string> BOTH(TWO.begin(), TWO.end());

class Zip64Reader : public testfiles::TempDirTest {
 protected:
  std::string Folder(const std::string& name) const { return WindowsForm((dir_ / name).string()); }
  RUN ExtractMade(const std::string& name, const std::string& zip) {
    const std::string archive = Write((name + ".zip").c_str(), zip);
    return Unzip({"-qq", archive, "-d", Folder(name)});
  }
};

// Each way the values can be spread over the ZIP64 records reads the same
// members; so does an archive behind a stub, whose ZIP64 end record is then
// found just before its locator instead of at its recorded offset.
TEST_F(Zip64Reader, ArchivesWithZip64RecordsExtract) {
  auto layout = [](bool centralSizes, bool centralOffset, bool localSizes, bool endRecord, bool saturatedEnd) {
    ZIP64LAYOUT l;
    l.CentralSizes = centralSizes;
    l.CentralOffset = centralOffset;
    l.LocalSizes = localSizes;
    l.EndRecord = endRecord;
    l.SaturatedEnd = saturatedEnd;
    return l;
  };
  const struct {
    const char* What;
    std::string Zip;
    int Status;
    const char* Message;
  } cases[] = {
      {"every value in the ZIP64 records", Zip64Archive(TWO), 0, nullptr},
      {"sizes only in the extra fields", Zip64Archive(TWO, layout(true, false, true, false, false)), 0, nullptr},
      {"offsets only in the extra fields", Zip64Archive(TWO, layout(false, true, false, false, false)), 0, nullptr},
      {"only the end record", Zip64Archive(TWO, layout(false, false, false, true, true)), 0, nullptr},
      {"end record beside full 32-bit fields", Zip64Archive(TWO, layout(false, false, false, true, false)), 0,
       nullptr},
      {"behind a stub", std::string(64, 's') + Zip64Archive(TWO), 1,
       "extra 64 bytes at beginning or within zipfile"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string name = "zip" + std::to_string(n++);
    const RUN run = ExtractMade(name, c.Zip);
    EXPECT_EQ(run.Status, c.Status) << run.Messages;
    if (c.Message) {
      EXPECT_NE(run.Messages.find(c.Message), std::string::npos) << run.Messages;
    }
    // The record after the central directory is the ZIP64 end record: no note about it.
    EXPECT_EQ(run.Messages.find("didn't find end-of-central-dir"), std::string::npos) << run.Messages;
    EXPECT_EQ(FilesBelow(dir_ / name), BOTH);
    const RUN list = Unzip({"-v", dir_.string() + "/" + name + ".zip"});
    EXPECT_EQ(list.Status, c.Status) << list.Messages;
  }
}

// Version 4.5 (ZIP64) is read; a member needing more is skipped with its message.
TEST_F(Zip64Reader, VersionsUpToFourFiveAreRead) {
  const struct {
    unsigned Needed;
    int Status;
    const char* Message;
  } cases[] = {
      {45, 0, nullptr},
      {46, 1, "need PK compat. v4.6 (can do v4.5)"},
      {63, 1, "need PK compat. v6.3 (can do v4.5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Needed);
    ZIP64PARTS parts = Zip64Parts({{"only.txt", "only\n"}});
    std::string zip = parts.Bytes();
    Put16(zip, parts.Central[0] + 6, c.Needed);
    const std::string name = "v" + std::to_string(c.Needed);
    const RUN run = ExtractMade(name, zip);
    EXPECT_EQ(run.Status, c.Status) << run.Messages;
    if (c.Message) {
      EXPECT_NE(run.Messages.find(c.Message), std::string::npos) << run.Messages;
      EXPECT_TRUE(FilesBelow(dir_ / name).empty());
    } else {
      EXPECT_EQ(FilesBelow(dir_ / name), (std::map<std::string, std::string>{{"only.txt", "only\n"}}));
    }
  }
}

// Damaged ZIP64 records end the archive, or the member, with the status of
// any damaged structure: nothing hangs, nothing is written from them, and a
// count or size the file cannot hold is not believed.
TEST_F(Zip64Reader, DamagedZip64RecordsFailCleanly) {
  const ZIP64PARTS parts = Zip64Parts(TWO);
  const std::string zip = parts.Bytes();
  auto patched = [&](uint64_t at, uint64_t value, int width) {
    std::string z = zip;
    width == 8 ? Put64(z, at, value) : width == 4 ? Put32(z, at, value) : Put16(z, at, value);
    return z;
  };
  // The first central entry's ZIP64 block claims 16 bytes: room for its sizes, not its offset.
  auto shortBlock = [&] {
    std::string z = zip;
    Put16(z, parts.Central[0] + 46 + 7 + 2, 16);
    return z;
  };
  // A block longer than the extra field that holds it.
  auto overlongBlock = [&] {
    std::string z = zip;
    Put16(z, parts.Central[0] + 46 + 7 + 2, 200);
    return z;
  };
  const std::string notFound = "ZIP64 end-of-central-directory record not found";
  const std::string doesNotFit = "ZIP64 end-of-central-directory record does not fit the zipfile";
  const std::map<std::string, std::string> secondOnly{{"dir/two.txt", "the second member\n"}};
  const struct {
    const char* What;
    std::string Zip;
    int Status;
    std::string Message;
    std::map<std::string, std::string> Files;
  } cases[] = {
      {"locator points beyond the file", patched(parts.Locator + 8, uint64_t(1) << 40, 8), 3, notFound, {}},
      {"locator points just past its own place", patched(parts.Locator + 8, parts.Locator, 8), 3, notFound, {}},
      {"no ZIP64 end record where the locator points", patched(parts.Zip64End, 0x06064B51, 4), 3, notFound, {}},
      {"locator names a second disk", patched(parts.Locator + 16, 2, 4), 11, "zipfile is part of multi-disk archive",
       {}},
      {"more entries than the directory has room for", patched(parts.Zip64End + 32, uint64_t(1) << 40, 8), 3,
       doesNotFit, {}},
      {"an entry count of all ones", patched(parts.Zip64End + 32, ~uint64_t(0), 8), 3, doesNotFit, {}},
      {"directory offset beyond the file", patched(parts.Zip64End + 48, uint64_t(5) << 32, 8), 3, doesNotFit, {}},
      {"directory size beyond the file", patched(parts.Zip64End + 40, ~uint64_t(0), 8), 3, doesNotFit, {}},
      {"central ZIP64 block too short", shortBlock(), 3, "bad ZIP64 extra field (file #1, central)", {}},
      {"central ZIP64 block longer than its extra field", overlongBlock(), 3,
       "bad ZIP64 extra field (file #1, central)", {}},
      {"central offset beyond the file", patched(parts.Central[0] + 46 + 7 + 4 + 16, uint64_t(6) << 32, 8), 3,
       "file #1:  bad zipfile offset (local header sig):  25769803776", secondOnly},
      {"local ZIP64 block too short", patched(30 + 7 + 2, 8, 2), 2, "bad ZIP64 extra field (file #1, local)",
       secondOnly},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string name = "bad" + std::to_string(n++);
    const RUN run = ExtractMade(name, c.Zip);
    EXPECT_EQ(run.Status, c.Status) << run.Messages;
    EXPECT_NE(run.Messages.find(c.Message), std::string::npos) << run.Messages;
    EXPECT_EQ(FilesBelow(dir_ / name), c.Files);
    // The listing reads the same records (but no local header).
    UNZIP::MemberTable().Clear();
    const RUN list = Unzip({"-v", dir_.string() + "/" + name + ".zip"});
    if (c.Files.empty()) {
      EXPECT_EQ(list.Status, c.Status) << list.Messages;
    }
  }
}

// 70,000 members: the end record's 16-bit count says 65,535, the ZIP64 end
// record the truth. Listed all, the last one extracts, and every one tests sound.
TEST_F(Zip64Reader, MoreMembersThanSixteenBitsCount) {
  constexpr int COUNT = 70000;
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < COUNT; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "m/%05d.txt", i);
    members.emplace_back(name, std::to_string(i));
  }
  ZIP64LAYOUT layout;
  layout.CentralSizes = layout.CentralOffset = layout.LocalSizes = false;  // only the count needs ZIP64
  const std::string archive = Write("many.zip", Zip64Archive(members, layout));

  UNZIP::MemberTable().Clear();
  const RUN list = Unzip({"-v", archive});
  EXPECT_EQ(list.Status, 0) << list.Messages;
  ASSERT_EQ(UNZIP::MemberTable().Members.size(), size_t(COUNT));
  EXPECT_EQ(UNZIP::MemberTable().Members.back().Name.Text(), std::string("m/69999.txt"));
  EXPECT_EQ(UNZIP::MemberTable().Members.back().Number, uint64_t(COUNT));

  const RUN tested = Unzip({"-tqq", archive});
  EXPECT_EQ(tested.Status, 0) << tested.Messages;
  const RUN some = Unzip({"-qq", archive, "m/00000.txt", "m/65535.txt", "m/69999.txt", "-d", Folder("out")});
  EXPECT_EQ(some.Status, 0) << some.Messages;
  const std::map<std::string, std::string> expected{
      {"m/00000.txt", "0"}, {"m/65535.txt", "65535"}, {"m/69999.txt", "69999"}};
  EXPECT_EQ(FilesBelow(dir_ / "out"), expected);
}

// Sizes and offsets past 4 GB: 4.5 GB of zeros (a sparse hole, no disk
// space) between the members and the central directory puts the directory
// there, and each entry claims 5 GB unpacked. The listing keeps the 64-bit
// values, the front-end adds them up, and the members, found by 64-bit
// seeks, extract.
TEST_F(Zip64Reader, SizesAndOffsetsBeyondFourGigabytes) {
  const uint64_t FIVE_GB = uint64_t(5) << 30;
  ZIP64LAYOUT layout;
  layout.Gap = uint64_t(9) << 29;
  layout.ClaimedSize = FIVE_GB;
  const ZIP64PARTS parts = Zip64Parts(TWO, layout);
  const fs::path path = dir_ / "big.zip";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(parts.Head.data(), std::streamsize(parts.LocalEnd));
    out.seekp(std::streamoff(parts.LocalEnd + parts.Gap));
    out.write(parts.Head.data() + parts.LocalEnd, std::streamsize(parts.Head.size() - parts.LocalEnd));
    ASSERT_TRUE(out.good());
  }
  ASSERT_EQ(fs::file_size(path), parts.End + 22);

  {
    UNZIPPER unzipper(STRING(path.string().c_str()), STRING(""), STRING(""));
    EXPECT_EQ(unzipper.Status(), 0);
    STRING name;
    EXPECT_EQ(unzipper.GetFirst(name), FIVE_GB);
    EXPECT_STREQ(name.Text(), "one.txt");
    EXPECT_EQ(unzipper.Total(), 2 * FIVE_GB);
    const std::vector<UNZIP::MEMBER>& table = UNZIP::MemberTable().Members;
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].Central, parts.Central[1]);
    EXPECT_GT(table[1].Central, uint64_t(1) << 32);
    EXPECT_TRUE(unzipper.Extract(STRING("dir/two.txt"), STRING(Folder("front").c_str())));
  }
  EXPECT_EQ(FilesBelow(dir_ / "front"), (std::map<std::string, std::string>{{"dir/two.txt", "the second member\n"}}));
  const RUN run = Unzip({"-qq", path.string(), "-d", Folder("all")});
  EXPECT_EQ(run.Status, 0) << run.Messages;
  EXPECT_EQ(FilesBelow(dir_ / "all"), BOTH);
}

}  // namespace
