// The extraction engine through its command entry UnzipMain: good archives and
// tolerated anomalies, damaged archives and their statuses, skipped members,
// patterns, the listing mode's member table, the legacy archives made by old
// archivers, and the deviations (names stay inside the destination, a failed
// member never destroys the old file).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/filename.h"
#include "sha256.h"
#include "storedzip.h"
#include "testfiles.h"
#include "unzip/unzip.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// ---- paths

std::string Fixture(const std::string& relative) {
#ifdef _WIN32
  // Under Wine drive Z: is the Linux root.
  return std::string("Z:") + ARVEX_FIXTURES_DIR + "/" + relative;
#else
  return std::string(ARVEX_FIXTURES_DIR) + "/" + relative;
#endif
}

std::string ZipFixture(const std::string& name) { return Fixture("zip/" + name); }

// The library's spelling of a path: backslashes.
std::string WindowsForm(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Every regular file below dir, as "a/b.txt" -> content.
std::map<std::string, std::string> FilesBelow(const fs::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).generic_string()] = ReadFile(entry.path());
  return files;
}

// Every entry below dir (folders end in "/").
std::set<std::string> EntriesBelow(const fs::path& dir) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    entries.insert(fs::relative(entry.path(), dir).generic_string() + (entry.is_directory() ? "/" : ""));
  return entries;
}

std::string Lorem() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "The quick brown fox jumps over the lazy dog. ";
  return text + "\n";
}

// ---- running the engine

struct RUN {
  int Status = -1;
  std::string Out;  // stream 1
  std::string Err;  // stream 2
  std::string All() const { return Out + Err; }
};

void Capture(int stream, const char* text, void* context) {
  RUN* run = static_cast<RUN*>(context);
  (stream == 1 ? run->Out : run->Err) += text;
}

// UnzipMain with "unzip" and the given arguments, its messages captured.
RUN Unzip(const std::vector<std::string>& args) {
  std::vector<std::string> texts{"unzip"};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(&t[0]);
  argv.push_back(nullptr);
  RUN run;
  UNZIP::SetMessageSink(Capture, &run);
  run.Status = UnzipMain(int(texts.size()), argv.data());
  UNZIP::SetMessageSink(nullptr, nullptr);
  return run;
}


TEST(ZipSha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

class ZipReader : public testfiles::TempDirTest {
 protected:
  // A fresh destination below the scratch folder (not yet created).
  std::string Folder(const std::string& name) const { return WindowsForm((dir_ / name).string()); }
  RUN Extract(const std::string& archive, const std::vector<std::string>& patterns, const std::string& folder) {
    std::vector<std::string> args{"-qq", ZipFixture(archive)};
    args.insert(args.end(), patterns.begin(), patterns.end());
    args.push_back("-d");
    args.push_back(Folder(folder));
    return Unzip(args);
  }
};

// ---- whole archives: status, key messages, and exactly the files written

struct ARCHIVECASE {
  const char* Archive;
  int Status;
  bool AtLeast;  // Status is a lower bound
  std::vector<std::string> Messages;
  std::map<std::string, std::string> Files;  // everything below the destination afterwards
  bool WalkStops = false;  // which members of the group read before the stop are written is open
};

TEST_F(ZipReader, ArchivesExtractWithTheirStatus) {
  const std::string lorem = Lorem();
  const std::string nested = [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "nested ";
    return s + "\n";
  }();
  const std::map<std::string, std::string> small{{"one.txt", "first member\n"}, {"two.txt", lorem}};
  const std::string notFound = "End-of-central-directory signature not found";
  const ARCHIVECASE cases[] = {
      {"basic.zip", 0, false, {},
       {{"stored.txt", "stored member\n"}, {"deflated.txt", lorem}, {"empty.txt", ""},
        {"folder/sub/nested.txt", nested}}},
      {"descriptor.zip", 0, false, {},
       {{"described.txt", lorem}, {"described-stored.txt", "sizes in the descriptor\n"}}},
      {"comment65000.zip", 0, false, {}, small},
      {"stub.zip", 1, false, {"extra 1000 bytes at beginning or within zipfile"}, small},
      {"cd-offset-zero.zip", 2, false, {"NULL central directory offset"}, small},
      {"second-disk.zip", 1, false, {}, small},
      {"msdos.zip", 0, false, {},
       {{"readme.txt", "read me\r\n"}, {"docs/guide.txt", "guide\r\n"}, {"UNIX.TXT", "unix\n"}}},
      {"empty.zip", 1, false, {"zipfile is empty"}, {}},
      {"junk-after-end.zip", 9, false, {notFound}, {}},
      {"truncated-data.zip", 9, false, {notFound}, {}},
      {"truncated-central.zip", 9, false, {notFound}, {}},
      {"multi-disk.zip", 11, false, {"zipfile is part of multi-disk archive"}, {}},
      {"cd-count.zip", 3, false, {"expected central file header signature not found"}, {}, true},
      {"cd-start.zip", 3, false, {"start of central directory not found"}, {}},
      {"bad-local-offset.zip", 2, false, {"bad zipfile offset (local header sig)"},
       {{"zeros.bin", std::string(64, '\0')}, {"third.txt", "third\n"}}},
      {"damaged-data.zip", 2, false, {" bad CRC ", "invalid compressed (deflated) data for "},
       {{"good.txt", "good\n"}}},
      {"csize-too-large.zip", 2, true, {}, {}},
      {"bad-name-length.zip", 2, true, {"bad filename length"}, {}, true},
      // Found by fuzzing: an imploded member claiming 4 GB of compressed data
      // in a file of 677 bytes decoded the end padding for minutes.
      {"regress/explode-past-end.zip", 2, true, {"runs past the end of the zipfile"}, {}},
  };
  int n = 0;
  for (const ARCHIVECASE& c : cases) {
    SCOPED_TRACE(c.Archive);
    const std::string folder = "out" + std::to_string(n++);
    const RUN run = Extract(c.Archive, {}, folder);
    if (c.AtLeast) {
      EXPECT_GE(run.Status, c.Status) << run.All();
    } else {
      EXPECT_EQ(run.Status, c.Status) << run.All();
    }
    for (const std::string& message : c.Messages) EXPECT_NE(run.All().find(message), std::string::npos) << run.All();
    if (c.Status == 0) {
      EXPECT_EQ(run.Out, "") << "-qq prints no progress";
    }
    if (!c.WalkStops) {
      EXPECT_EQ(FilesBelow(dir_ / folder), c.Files);
    }
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "out0" / "folder" / "sub"));
}

// ---- made archives: the reader's recovery branches

// Little-endian fields of a made archive, changed in place.
void Put16(std::string& zip, size_t at, uint32_t value) {
  zip[at] = char(value & 0xFF);
  zip[at + 1] = char((value >> 8) & 0xFF);
}
void Put32(std::string& zip, size_t at, uint32_t value) {
  Put16(zip, at, value & 0xFFFF);
  Put16(zip, at + 2, value >> 16);
}
uint32_t Get32(const std::string& zip, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | uint8_t(zip[at + size_t(i)]);
  return value;
}
size_t EndOf(const std::string& zip) { return zip.rfind(std::string("PK\x05\x06", 4)); }
// Where each central header lies (the made members hold no signatures).
std::vector<size_t> CentralOf(const std::string& zip) {
  std::vector<size_t> at;
  for (size_t p = zip.find("PK\x01\x02"); p != std::string::npos; p = zip.find("PK\x01\x02", p + 1)) at.push_back(p);
  return at;
}
// Moves the members' local offsets and/or the directory's offset by shift.
std::string Shifted(std::string zip, uint32_t shift, bool locals, bool directory) {
  if (locals)
    for (size_t at : CentralOf(zip)) Put32(zip, at + 42, Get32(zip, at + 42) + shift);
  if (directory) Put32(zip, EndOf(zip) + 16, Get32(zip, EndOf(zip) + 16) + shift);
  return zip;
}
// Adds an archive comment and points the central entry of member number
// (from 0) at its first byte.
std::string WithCommentAsLocal(std::string zip, const std::string& comment, size_t member) {
  const size_t end = EndOf(zip);
  Put16(zip, end + 20, uint32_t(comment.size()));
  Put32(zip, CentralOf(zip)[member] + 42, uint32_t(end + 22));
  return zip + comment;
}

struct MADECASE {
  const char* What;
  std::string Zip;
  int Status;
  std::vector<std::string> Messages;
  std::map<std::string, std::string> Files;
};

// Each branch from bytes: the status, its message and what is written. No
// count in a message is negative.
TEST_F(ZipReader, DamagedArchivesRecoverAsFarAsTheyCan) {
  const std::string one = "first member\n", two = "the second member\n";
  const std::map<std::string, std::string> both{{"one.txt", one}, {"two.txt", two}};
  const std::map<std::string, std::string> secondOnly{{"two.txt", two}}, firstOnly{{"one.txt", one}};
  const std::string zip = StoredZip({{"one.txt", one}, {"two.txt", two}});
  const std::string stub(64, 's');
  const size_t end = EndOf(zip);
  const uint32_t centralSize = Get32(zip, end + 12);
  const size_t secondLocal = Get32(zip, CentralOf(zip)[1] + 42);
  auto patched = [&](size_t at, uint32_t value, bool wide) {
    std::string z = zip;
    wide ? Put32(z, at, value) : Put16(z, at, value);
    return z;
  };
  auto fewerEntries = [&] {
    std::string z = zip;
    Put16(z, end + 8, 1);
    Put16(z, end + 10, 1);
    return z;
  };
  auto brokenFirstSignature = [&] {
    std::string z = stub + zip;  // a stub whose archiver left the offsets as they were
    z[stub.size() + 3] = 'X';
    return z;
  };
  std::string shortHeader("PK\x03\x04", 4);
  shortHeader += "cut short";
  std::string nameBeyondEnd("PK\x03\x04", 4);
  nameBeyondEnd += std::string(26, '\0');
  Put16(nameBeyondEnd, 26, 40);  // a 40-byte name after the last byte of the file

  const std::string seekBefore = "attempt to seek before beginning of zipfile";
  const std::string noEndAfter = "didn't find end-of-central-dir signature at end of central dir";
  const MADECASE cases[] = {
      // A stub counted in every offset was cut off: all offsets are too large by as much.
      {"stub cut off", Shifted(zip, 100, true, true), 2, {"missing 100 bytes in zipfile"}, both},
      // Ten bytes of the first local header cut off.
      {"front cut off", zip.substr(10), 3, {"missing 10 bytes in zipfile", seekBefore}, secondOnly},
      {"overlong central directory", patched(end + 12, centralSize + 7, true), 2,
       {"missing 7 bytes in zipfile", "reported length of central directory is\n  7 bytes too long.  Compensating..."},
       both},
      {"short central directory", patched(end + 12, centralSize - 5, true), 2,
       {"extra 5 bytes at beginning or within zipfile",
        "reported length of central directory is\n  5 bytes too long.  Compensating..."},
       both},
      // The members' offsets count the stub, the directory's does not: the
      // first member's header is missed, and found again without the shift.
      {"first member re-compensated", stub + Shifted(zip, uint32_t(stub.size()), true, false), 2,
       {"extra 64 bytes at beginning or within zipfile", "file #1:  bad zipfile offset (local header sig):  128",
        "  (attempting to re-compensate)\n"},
       both},
      // Neither place holds the first header; the plain offsets hold for the
      // rest of the archive, so the second member is missed too.
      {"re-compensation finds nothing", brokenFirstSignature(), 3,
       {"file #1:  bad zipfile offset (local header sig):  64", "(attempting to re-compensate)",
        "file #1:  bad zipfile offset (local header sig):  0",
        "file #2:  bad zipfile offset (local header sig):  " + std::to_string(secondLocal)},
       {}},
      {"bytes after the directory counted in its size", StoredZipOf({{"one.txt", one}, {"two.txt", two}}, "", "sig"),
       1, {noEndAfter}, both},
      {"end record counts fewer entries", fewerEntries(), 1, {noEndAfter}, firstOnly},
      {"no end record", zip.substr(0, end), 9, {"End-of-central-directory signature not found"}, {}},
      {"local header cut short by the end of the file", WithCommentAsLocal(zip, shortHeader, 1), 51,
       {"\nfile #2:  bad local header\n"}, firstOnly},
      {"local name beyond the end of the file", WithCommentAsLocal(zip, nameBeyondEnd, 1), 51,
       {"bad filename length (local)"}, firstOnly},
      {"unknown method in the local header", patched(8, 99, false), 1, {"one.txt:  unknown compression method\n"},
       secondOnly},
  };
  int n = 0;
  for (const MADECASE& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string name = "made" + std::to_string(n++);
    const std::string archive = Write((name + ".zip").c_str(), c.Zip);
    const RUN run = Unzip({"-qq", archive, "-d", Folder(name)});
    EXPECT_EQ(run.Status, c.Status) << run.All();
    for (const std::string& message : c.Messages) EXPECT_NE(run.All().find(message), std::string::npos) << run.All();
    EXPECT_FALSE(std::regex_search(run.All(), std::regex(" -[0-9]"))) << run.All();
    const bool noteExpected = std::find(c.Messages.begin(), c.Messages.end(), noEndAfter) != c.Messages.end();
    EXPECT_EQ(run.All().find(noEndAfter) != std::string::npos, noteExpected) << run.All();
    EXPECT_EQ(FilesBelow(dir_ / name), c.Files);
  }
}

// More than one group of 64 kept members.
TEST_F(ZipReader, SeventyMembersAllExtract) {
  const RUN run = Extract("many.zip", {}, "out");
  EXPECT_EQ(run.Status, 0) << run.All();
  std::map<std::string, std::string> expected;
  for (int i = 0; i < 70; ++i) {
    char name[16];
    snprintf(name, sizeof name, "m%03d.txt", i);
    expected[name] = "member " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(FilesBelow(dir_ / "out"), expected);
}

TEST_F(ZipReader, SkippedMembersReturnOne) {
  const struct {
    const char* Member;
    int Status;
    const char* Message;
  } cases[] = {
      {"secret.txt", 1, "encrypted (not supported)"},
      {"deflate64.bin", 1, "compression method 9"},
      {"needs45.txt", 0, nullptr},  // 4.5 is ZIP64, which is read
      {"plain.txt", 0, nullptr},
  };
  for (const auto& c : cases) {
    const RUN run = Extract("skipped.zip", {c.Member}, "out");
    EXPECT_EQ(run.Status, c.Status) << c.Member << ": " << run.All();
    if (c.Message) {
      EXPECT_NE(run.All().find(c.Message), std::string::npos) << run.All();
    }
  }
  const RUN all = Extract("skipped.zip", {}, "all");
  EXPECT_EQ(all.Status, 1) << all.All();
  const std::map<std::string, std::string> read{{"plain.txt", "plain\n"}, {"needs45.txt", "version 4.5\n"}};
  EXPECT_EQ(FilesBelow(dir_ / "out"), read);
  EXPECT_EQ(FilesBelow(dir_ / "all"), read);
}

// Include and exclude patterns; letter case is ignored only for lower-cased (MS-DOS) names.
TEST_F(ZipReader, PatternsSelectMembers) {
  const struct {
    const char* Archive;
    std::vector<std::string> Patterns;
    const char* Message;  // must appear; the status stays 0
    std::set<std::string> Files;
  } cases[] = {
      {"basic.zip", {"nothing.txt"}, "caution: filename not matched:  nothing.txt", {}},
      {"basic.zip", {"*.txt", "-x", "folder/*"}, nullptr, {"stored.txt", "deflated.txt", "empty.txt"}},
      {"basic.zip", {"*nested*"}, nullptr, {"folder/sub/nested.txt"}},
      {"basic.zip",
       {"stored.txt", "-x", "nowhere"},
       "caution: excluded filename not matched:  nowhere",
       {"stored.txt"}},
      {"msdos.zip", {"Readme.txt"}, nullptr, {"readme.txt"}},
      {"msdos.zip", {"unix.txt"}, "caution: filename not matched:  unix.txt", {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Archive) + " " + c.Patterns[0]);
    const std::string folder = "out" + std::to_string(n++);
    const RUN run = Extract(c.Archive, c.Patterns, folder);
    EXPECT_EQ(run.Status, 0) << run.All();
    if (c.Message) {
      EXPECT_NE(run.All().find(c.Message), std::string::npos) << run.All();
    }
    std::set<std::string> files;
    for (const auto& f : FilesBelow(dir_ / folder)) files.insert(f.first);
    EXPECT_EQ(files, c.Files);
  }
}

TEST_F(ZipReader, ArchiveNamesAndOptions) {
  std::string bare = ZipFixture("basic.zip");
  bare.resize(bare.size() - 4);
  const struct {
    std::vector<std::string> Args;
    int Status;
    const char* Message;
  } cases[] = {
      {{"-qq", bare, "stored.txt", "-d", Folder("bare")}, 0, nullptr},  // ".zip" is tried
      {{"-qq", ZipFixture("missing.zip"), "-d", Folder("m")}, 9, "can't find either"},
      {{"-qq", Fixture("zip"), "-d", Folder("f")}, 9, nullptr},  // a folder is not an archive
      {{"-v", "-t", ZipFixture("basic.zip")}, 10, "-fn or any combination of -c, -l, -p, -t, -u and -v options invalid"},
  };
  for (const auto& c : cases) {
    const RUN run = Unzip(c.Args);
    EXPECT_EQ(run.Status, c.Status) << c.Args[1] << ": " << run.All();
    if (c.Message) {
      EXPECT_NE(run.All().find(c.Message), std::string::npos) << run.All();
    }
  }
  EXPECT_EQ(ReadFile(dir_ / "bare" / "stored.txt"), "stored member\n");
}

// ---- deviations

// Nothing lands outside the destination, whatever the member name says.
TEST_F(ZipReader, HostileNamesStayInside) {
  const bool rootXExisted = fs::exists("/x");
#ifdef _WIN32
  const bool driveXExisted = fs::exists("C:\\x");
#endif
  fs::create_directories(dir_ / "root");
  const RUN run = Extract("hostile.zip", {}, "root/out");
  EXPECT_GE(run.Status, 2) << run.All();
  EXPECT_LT(run.Status, 3) << run.All();
  EXPECT_EQ(EntriesBelow(dir_), (std::set<std::string>{"root/", "root/out/", "root/out/safe.txt"}));
  EXPECT_EQ(fs::exists("/x"), rootXExisted);
#ifdef _WIN32
  EXPECT_EQ(fs::exists("C:\\x"), driveXExisted);
#endif
}

// A member that fails keeps the old file and leaves no temporary file; a good
// one replaces it.
TEST_F(ZipReader, FailedMemberKeepsTheOldFile) {
  const struct {
    const char* Archive;
    const char* Member;
    int Status;  // at least
    const char* Message;
    const char* Result;  // content afterwards
  } cases[] = {
      {"damaged-data.zip", "badcrc.txt", 2, " bad CRC ", "old content"},
      {"damaged-data.zip", "badstream.txt", 2, "invalid compressed (deflated) data for ", "old content"},
      {"csize-too-large.zip", "big.txt", 2, nullptr, "old content"},
      {"damaged-data.zip", "good.txt", 0, nullptr, "good\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Member);
    const std::string folder = "out" + std::to_string(n++);
    fs::create_directories(dir_ / folder);
    WriteFile(dir_ / folder / c.Member, "old content");
    const RUN run = Extract(c.Archive, {c.Member}, folder);
    if (c.Status == 0) {
      EXPECT_EQ(run.Status, 0) << run.All();
    } else {
      EXPECT_GE(run.Status, c.Status) << run.All();
    }
    if (c.Message) {
      EXPECT_NE(run.All().find(c.Message), std::string::npos) << run.All();
    }
    const std::map<std::string, std::string> expected{{c.Member, c.Result}};
    EXPECT_EQ(FilesBelow(dir_ / folder), expected);
  }
}

TEST_F(ZipReader, ReplacesReadOnlyFile) {
  fs::create_directories(dir_ / "out");
  WriteFile(dir_ / "out" / "locked.txt", "old");
  const std::string target = WindowsForm((dir_ / "out" / "locked.txt").string());
  ASSERT_TRUE(FILESYSTEM::SetAttributes(target.c_str(), FILEATTR_READONLY));
  ASSERT_TRUE(FILESYSTEM::GetAttributes(target.c_str()) & FILEATTR_READONLY);

  const RUN run = Extract("readonly.zip", {}, "out");
  EXPECT_EQ(run.Status, 0) << run.All();
  EXPECT_EQ(ReadFile(dir_ / "out" / "locked.txt"), "was read-only in the archive\n");
  EXPECT_FALSE(FILESYSTEM::GetAttributes(target.c_str()) & FILEATTR_READONLY);
}

// ---- listing mode

std::vector<std::string> TableNames() {
  std::vector<std::string> names;
  for (const UNZIP::MEMBER& m : UNZIP::MemberTable().Members) names.push_back(m.Name.Text());
  return names;
}

// File positions of every central directory header in the archive.
std::vector<uint64_t> CentralPositions(const std::string& archive) {
  const std::string bytes = ReadFile(fs::path(archive));
  std::vector<uint64_t> positions;
  for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 1))
    positions.push_back(at);
  return positions;
}

class ZipListing : public testfiles::TempCurrentDirTest {
 protected:
  RUN List(const std::vector<std::string>& args) {
    UNZIP::MemberTable().Clear();
    std::vector<std::string> all{"-v"};
    all.insert(all.end(), args.begin(), args.end());
    return Unzip(all);
  }
};

TEST_F(ZipListing, FillsTheMemberTable) {
  const struct {
    const char* Archive;
    std::vector<std::string> Patterns;
    int Status;
    std::vector<std::string> Names;
    std::vector<uint64_t> Sizes;
  } cases[] = {
      {"basic.zip", {}, 0,
       {"stored.txt", "deflated.txt", "empty.txt", "folder/", "folder/sub/", "folder/sub/nested.txt"},
       {14, 1801, 0, 0, 0, 211}},
      {"basic.zip", {"*.txt", "-x", "folder/*"}, 0, {"stored.txt", "deflated.txt", "empty.txt"}, {14, 1801, 0}},
      {"msdos.zip", {}, 0, {"readme.txt", "docs/guide.txt", "UNIX.TXT"}, {9, 7, 5}},
      {"stub.zip", {}, 1, {"one.txt", "two.txt"}, {13, 1801}},
      {"skipped.zip", {}, 0, {"plain.txt", "secret.txt", "deflate64.bin", "needs45.txt"}, {6, 7, 12, 12}},
      {"empty.zip", {}, 1, {}, {}},
      {"bad-name-length.zip", {}, 2, {"first.txt"}, {6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Archive);
    std::vector<std::string> args{ZipFixture(c.Archive)};
    args.insert(args.end(), c.Patterns.begin(), c.Patterns.end());
    const RUN run = List(args);
    if (c.Archive == std::string("bad-name-length.zip")) {
      EXPECT_GE(run.Status, c.Status) << run.All();
    } else {
      EXPECT_EQ(run.Status, c.Status) << run.All();
    }
    EXPECT_EQ(TableNames(), c.Names);
    uint64_t total = 0;
    std::vector<uint64_t> sizes;
    for (const UNZIP::MEMBER& m : UNZIP::MemberTable().Members) {
      sizes.push_back(m.Size);
      total += m.Size;
    }
    EXPECT_EQ(sizes, c.Sizes);
    if (run.Status <= 1) {  // a walk that stopped may leave the total unset
      EXPECT_EQ(UNZIP::MemberTable().Total, total);
    }
  }
  EXPECT_TRUE(EntriesBelow(dir_).empty()) << "listing writes nothing";
}

// The recorded positions are those of the central headers, stub included,
// and ExtractListedMember extracts just that entry.
TEST_F(ZipListing, ListedPositionsExtractOneMember) {
  for (const char* archive : {"basic.zip", "stub.zip"}) {
    SCOPED_TRACE(archive);
    ASSERT_LE(List({ZipFixture(archive)}).Status, 1);
    std::vector<uint64_t> positions;
    for (const UNZIP::MEMBER& m : UNZIP::MemberTable().Members) positions.push_back(m.Central);
    EXPECT_EQ(positions, CentralPositions(ZipFixture(archive)));
  }

  ASSERT_EQ(List({ZipFixture("basic.zip")}).Status, 0);
  const UNZIP::MEMBER member = UNZIP::MemberTable().Members.at(1);
  ASSERT_STREQ(member.Name.Text(), "deflated.txt");
  const std::string folder = WindowsForm((dir_ / "out").string());
  EXPECT_EQ(UNZIP::ExtractListedMember(STRING(ZipFixture("basic.zip").c_str()), member, STRING(folder.c_str())), 0);
  const std::map<std::string, std::string> expected{{"deflated.txt", Lorem()}};
  EXPECT_EQ(FilesBelow(dir_ / "out"), expected);

  UNZIP::MEMBER wrong = member;
  wrong.Name = "stored.txt";
  const std::string other = WindowsForm((dir_ / "other").string());
  RUN run;
  UNZIP::SetMessageSink(Capture, &run);
  run.Status = UNZIP::ExtractListedMember(STRING(ZipFixture("basic.zip").c_str()), wrong, STRING(other.c_str()));
  UNZIP::SetMessageSink(nullptr, nullptr);
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err, "");
  EXPECT_TRUE(FilesBelow(dir_ / "other").empty());
}

// One member after another through a LISTEDEXTRACTOR, which keeps the
// archive open and what earlier members found: every member gets the status
// and the files that ExtractListedMember alone gives it, in good archives and
// in damaged ones (failed members in between, prepended data, a wrong offset).
TEST_F(ZipListing, ListedExtractorMatchesOneMemberAtATime) {
  const char* const archives[] = {"basic.zip",     "frontend.zip",         "msdos.zip",   "stub.zip",
                                  "descriptor.zip", "damaged-data.zip",    "skipped.zip", "bad-local-offset.zip",
                                  "many.zip",       "csize-too-large.zip", "hostile.zip", "wildcards.zip"};
  for (const char* archive : archives) {
    SCOPED_TRACE(archive);
    List({ZipFixture(archive)});
    const std::vector<UNZIP::MEMBER> members = UNZIP::MemberTable().Members;
    ASSERT_FALSE(members.empty());
    const fs::path base = dir_ / (std::string(archive) + ".out");
    fs::create_directories(base);
    const std::string alone = WindowsForm((base / "alone").string());
    const std::string kept = WindowsForm((base / "kept").string());
    RUN messages;
    UNZIP::SetMessageSink(Capture, &messages);
    UNZIP::LISTEDEXTRACTOR extractor;
    for (const UNZIP::MEMBER& member : members) {
      const int expected = UNZIP::ExtractListedMember(STRING(ZipFixture(archive).c_str()), member, STRING(alone.c_str()));
      EXPECT_EQ(extractor.Extract(STRING(ZipFixture(archive).c_str()), member, STRING(kept.c_str())), expected)
          << member.Name.Text();
    }
    UNZIP::SetMessageSink(nullptr, nullptr);
    EXPECT_EQ(EntriesBelow(base / "kept"), EntriesBelow(base / "alone"));
    EXPECT_EQ(FilesBelow(base / "kept"), FilesBelow(base / "alone"));
  }
}

// ---- legacy archives: every member through the whole engine

struct LEGACYROW {
  std::string Archive;  // folder/archive
  std::string Member;
  std::string Sha256;
};

std::vector<LEGACYROW> LegacyRows() {
  std::vector<LEGACYROW> rows;
  std::ifstream in(Fixture("legacy-zip/EXPECTED.tsv"), std::ios::binary);
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) f.push_back(field);
    if (f.size() >= 13) rows.push_back({f[0] + "/" + f[1], f[2], f[12]});
  }
  return rows;
}

bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST_F(ZipReader, LegacyArchivesExtractToTheirChecksums) {
  const std::vector<LEGACYROW> rows = LegacyRows();
  ASSERT_FALSE(rows.empty());
  std::map<std::string, std::vector<LEGACYROW>> archives;
  for (const LEGACYROW& row : rows) archives[row.Archive].push_back(row);
  int n = 0;
  for (const auto& archive : archives) {
    SCOPED_TRACE(archive.first);
    const std::string folder = "legacy" + std::to_string(n++);
    const RUN run = Unzip({"-qq", Fixture("legacy-zip/" + archive.first), "-d", Folder(folder)});
    EXPECT_EQ(run.Status, 0) << run.All();
    const std::map<std::string, std::string> files = FilesBelow(dir_ / folder);
    std::multiset<std::string> got, expected;
    for (const auto& f : files) got.insert(Sha256Hex(f.second));
    for (const LEGACYROW& row : archive.second) {
      expected.insert(row.Sha256);
      // MS-DOS names are written in lower case; the non-ASCII name is checked by content only.
      if (!IsAscii(row.Member)) continue;
      std::string name = row.Member;
      std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::tolower(c)); });
      const auto it = files.find(name);
      ASSERT_NE(it, files.end()) << name;
      EXPECT_EQ(Sha256Hex(it->second), row.Sha256) << name;
    }
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
