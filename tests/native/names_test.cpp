// Member names: the pattern matcher, the per-member name flags, the 8.3 form,
// device names, the volume questions and the mapping of member names to
// paths below a destination folder, hostile names included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/filename.h"
#include "testfiles.h"
#include "unzip/names.h"
#include "unzip/volume.h"

namespace fs = std::filesystem;

namespace {

// The library's spelling of a path: backslashes.
std::string WindowsForm(std::string path) {
  // Turns each '/' into '\' so test paths compare with the paths the library returns.
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Names of the entries directly in dir, sorted, so a listing compares with a fixed vector whatever
// order the directory gives them in.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct MATCHCASE {
  const char* Name;
  const char* Pattern;
  bool IgnoreCase;
  bool Expected;
};

// Each row is name, pattern, whether case is ignored, and the result; ranges compare bytes as
// unsigned values, so 0xC4 falls inside 0xC0-0xDF, an unclosed "[" matches nothing, not even its
// own text, and the long row of 'a' against many stars must still end false after trying many
// splits.
const MATCHCASE MATCH_CASES[] = {
    // literal characters and letter case
    {"README.TXT", "README.TXT", false, true},
    {"README.TXT", "readme.txt", false, false},
    {"readme.txt", "Readme.txt", true, true},
    {"", "", false, true},
    {"a", "", false, false},
    {"", "a", false, false},
    // "*": any run, "/" included, the empty run too
    {"sub/x.ini", "*.ini", true, true},
    {"x.ini", "*.ini", true, true},
    {"x.inf", "*.ini", true, false},
    {"", "*", false, true},
    {"a", "a*", false, true},
    {"a", "a**", false, true},
    {"abc", "*c", false, true},
    {"abc", "*b", false, false},
    {"a/b/c.txt", "a/*/c.txt", false, true},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*a*c", false, false},
    // "?": exactly one character
    {"a", "?", false, true},
    {"", "?", false, false},
    {"ab", "?", false, false},
    {"a/b", "a?b", false, true},
    // sets, negation, ranges, quoting inside sets
    {"a1.txt", "a[1].txt", false, true},
    {"a[1].txt", "a[1].txt", false, false},
    {"bcd", "[!a]*", false, true},
    {"abc", "[!a]*", false, false},
    {"abc", "[^a]*", false, false},
    {"b", "[a-c]", false, true},
    {"d", "[a-c]", false, false},
    {"B", "[a-c]", false, false},
    {"B", "[a-c]", true, true},
    {"b", "[A-C]", true, true},
    {"-", "[a\\-z]", false, true},
    {"b", "[a\\-z]", false, false},
    {"]", "[\\]]", false, true},
    {"\xC4", "[\xC0-\xDF]", false, true},
    {"\x7F", "[\xC0-\xDF]", false, false},
    {"x", "[x", false, false},
    {"[x", "[x", false, false},
    // "\" outside sets quotes the next character
    {"a*b", "a\\*b", false, true},
    {"axb", "a\\*b", false, false},
    {"a?", "a\\?", false, true},
};

TEST(PatternMatch, Table) {
  // Match takes the name first, then the pattern, then the case flag.
  for (const MATCHCASE& c : MATCH_CASES)
    EXPECT_EQ(UNZIP::Match(c.Name, c.Pattern, c.IgnoreCase), c.Expected)
        << "name \"" << c.Name << "\" pattern \"" << c.Pattern << "\" ignoreCase " << c.IgnoreCase;
}

// Each row gives host number, attribute bits and KeepCase, and the LowerCase and VolumeLabel flags
// MemberNameFlags must return; the 0x08 bit gives VolumeLabel for some hosts and not others, and
// KeepCase true turns LowerCase off for host 0.
TEST(NameFlags, HostAndAttributes) {
  const struct {
    int Host;
    uint32_t Attributes;
    bool KeepCase;
    bool LowerCase;
    bool VolumeLabel;
  } cases[] = {
      {0, 0x20, false, true, false},  {4, 0, false, true, false},   {5, 0, false, true, false},
      {9, 0, false, true, false},     {10, 0, false, true, false},  {0, 0x20, true, false, false},
      {3, 0x20, false, false, false}, {11, 0x20, false, false, false}, {6, 0, false, false, false},
      {0, 0x08, false, false, true},  {5, 0x08, false, false, true}, {6, 0x08, false, false, true},
      {11, 0x08, false, false, true}, {3, 0x08, false, false, false}, {4, 0x08, false, true, false},
      {30, 0x08, false, false, false},
  };
  for (const auto& c : cases) {
    const UNZIP::NAMEFLAGS flags = UNZIP::MemberNameFlags(c.Host, c.Attributes, c.KeepCase);
    EXPECT_EQ(flags.LowerCase, c.LowerCase) << "host " << c.Host << " attributes " << c.Attributes;
    EXPECT_EQ(flags.VolumeLabel, c.VolumeLabel) << "host " << c.Host << " attributes " << c.Attributes;
  }
}

// The base is cut to 8 characters and the extension to 3; a leading dot becomes "_", of several
// dots only the last stays a dot, "[" and "]" become "_", "." maps to an empty text and ".."
// stays; my_long_name shows a last "_" can become the dot.
TEST(NameShortForm, Table) {
  const struct {
    const char* Component;
    const char* Expected;
  } cases[] = {
      {"longfilename.text", "longfile.tex"},
      {".profile", "_.pro"},
      {"my_long_name", "my_long.nam"},
      {".p1.p2", "_p1.p2"},
      {"a.b.c", "a_b.c"},
      {"abc", "abc"},
      {"abcdefghijk", "abcdefgh"},
      {"abc_defghijk", "abc_defg"},  // 3 + 3 is not more than 8: cut
      {"a[1]", "a_1_"},
      {"x.tar.gz", "x_tar.gz"},
      {"short.c", "short.c"},
      {"verylongname.c", "verylong.c"},
      {".", ""},
      {"..", ".."},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(UNZIP::ShortForm(STRING(c.Component)).Text(), c.Expected) << c.Component;
}

// Device names count in any case, with any extension or a trailing blank; COM and LPT take only
// one digit 1 to 9, and a name that merely contains or ends in a device word is not one.
TEST(NameDevice, Table) {
  const struct {
    const char* Component;
    bool Device;
  } cases[] = {
      {"CON", true},     {"con", true},     {"nul.txt", true},  {"NUL.tar.gz", true}, {"com1", true},
      {"COM9.x", true},  {"LPT9.log", true}, {"aux", true},     {"prn", true},        {"nul ", true},
      {"CONOUT$", true}, {"console", false}, {"com0", false},   {"lpt10", false},     {"nul_", false},
      {"", false},       {"xcon", false},    {"a.con", false},
  };
  for (const auto& c : cases) EXPECT_EQ(UNZIP::IsDeviceName(STRING(c.Component)), c.Device) << c.Component;
}

// FAKEVOLUME takes any name until ShortNamesOnly is set; then the file component must fit 8.3,
// while the longfolder row shows the folder part is not checked; with MaxPath 10 an 8-character
// path passes and a 10-character one is refused.
TEST(VolumeFake, AcceptsName) {
  UNZIP::FAKEVOLUME volume;
  EXPECT_TRUE(volume.AcceptsName(STRING("c:\\x\\longfilename.text")));
  volume.ShortNamesOnly = true;
  EXPECT_FALSE(volume.AcceptsName(STRING("c:\\x\\longfilename.text")));
  EXPECT_FALSE(volume.AcceptsName(STRING("c:\\x\\a.b.c")));
  EXPECT_FALSE(volume.AcceptsName(STRING("c:\\x\\a.text")));
  EXPECT_TRUE(volume.AcceptsName(STRING("c:\\longfolder\\longfile.tex")));
  volume.MaxPath = 10;
  EXPECT_TRUE(volume.AcceptsName(STRING("c:\\a.txt")));
  EXPECT_FALSE(volume.AcceptsName(STRING("c:\\abc.txt")));
}

// Runs against the machine's real file system, in a scratch folder from TempDirTest.
class VolumeSystem : public testfiles::TempDirTest {};

TEST_F(VolumeSystem, AcceptsNameRefusesOverlongComponents) {
  // A missing file in an existing folder and the folder itself pass; only the 300-character
  // component is refused.
  UNZIP::VOLUMEINFO& volume = UNZIP::SystemVolume();
  const std::string dir = WindowsForm(dir_.string());
  EXPECT_TRUE(volume.AcceptsName(STRING((dir + "\\missing.txt").c_str())));
  EXPECT_TRUE(volume.AcceptsName(STRING(dir.c_str())));
  EXPECT_FALSE(volume.AcceptsName(STRING((dir + "\\" + std::string(300, 'y') + ".txt").c_str())));
}

TEST_F(VolumeSystem, FileTimeAndAttributes) {
  UNZIP::VOLUMEINFO& volume = UNZIP::SystemVolume();
  const std::string first = WindowsForm(Write("first.txt", "1"));
  const std::string second = WindowsForm(Write("second.txt", "2"));
  // Times use the DOS packed form: hour from bit 11 up, and the date as years since 1980 from bit
  // 9, month from bit 5 and day in the low bits, so 41 is 2021.
  const uint16_t noon = 12 << 11;
  const uint16_t june10 = uint16_t((41 << 9) | (6 << 5) | 10);  // 2021-06-10
  ASSERT_TRUE(volume.SetFileTime(STRING(first.c_str()), june10, noon));
  // Adding 1 to the date moves the day to the 11th, and adding 1 to the time adds one two-second
  // unit, hence 86400 + 2 seconds between the two files.
  ASSERT_TRUE(volume.SetFileTime(STRING(second.c_str()), uint16_t(june10 + 1), uint16_t(noon + 1)));
  FILENAME one(first.c_str()), two(second.c_str());
  EXPECT_EQ(two.GetTime(true) - one.GetTime(true), 86400 + 2);
  // 2021-06-10 12:00 local lies within a day of 1623326400 (12:00 UTC) in every time zone.
  EXPECT_LT(std::llabs(one.GetTime(true) - 1623326400LL), 86400LL);
  // SetFileTime returns false for a file that does not exist.
  EXPECT_FALSE(volume.SetFileTime(STRING((WindowsForm(dir_.string()) + "\\missing").c_str()), june10, noon));

  // Setting read-only and archive and then only archive shows SetAttributes replaces the bits
  // rather than adding to them.
  ASSERT_TRUE(volume.SetAttributes(STRING(first.c_str()), FILEATTR_READONLY | FILEATTR_ARCHIVE));
  EXPECT_TRUE(FILESYSTEM::GetAttributes(first.c_str()) & FILEATTR_READONLY);
  ASSERT_TRUE(volume.SetAttributes(STRING(first.c_str()), FILEATTR_ARCHIVE));
  EXPECT_FALSE(FILESYSTEM::GetAttributes(first.c_str()) & FILEATTR_READONLY);
}

// A destination folder "root" inside the scratch folder, so that a name that
// escaped the root would show up beside it.
class NameMapping : public testfiles::TempDirTest {
 protected:
  // SetRoot must return 0 before any Map; on failure the mapper's message is printed.
  void SetUp() override {
    TempDirTest::SetUp();
    root_ = WindowsForm((dir_ / "root").string());
    // The mapper works against volume_, a FAKEVOLUME, so tests can switch Fat, ShortNamesOnly and
    // MaxPath to change the names it accepts.
    mapper_ = std::make_unique<UNZIP::NAMEMAPPER>(&volume_);
    ASSERT_EQ(mapper_->SetRoot(STRING(root_.c_str())), 0) << mapper_->Message().Text();
  }
  // The path of the last mapping relative to the root.
  std::string Relative() const {
    // Strips the root and its backslash; if the path does not start with them the EXPECT fails,
    // and min keeps substr in range for a path shorter than the root.
    const std::string path = mapper_->Path().Text();
    EXPECT_EQ(path.compare(0, root_.size() + 1, root_ + "\\"), 0) << path;
    return path.substr(std::min(path.size(), root_.size() + 1));
  }
  UNZIP::FAKEVOLUME volume_;
  std::string root_;
  std::unique_ptr<UNZIP::NAMEMAPPER> mapper_;
};

// Rows are mapped in order by one mapper, so the second "newdir/" meets the folder the first
// created; ':' becomes '_', a ';' with only digits or nothing after it is dropped in the last
// component, control bytes, 0x7F and 0xFF are removed while other high bytes stay, and '.' and
// empty components vanish.
TEST_F(NameMapping, CharacterRulesAndFolders) {
  const struct {
    const char* Member;
    UNZIP::MAPRESULT Result;
    const char* Expected;  // relative to the root
  } cases[] = {
      {"a/b/c.txt", UNZIP::MAP_FILE, "a\\b\\c.txt"},
      {"dir/a:b.txt", UNZIP::MAP_FILE, "dir\\a_b.txt"},
      {"file.txt;1", UNZIP::MAP_FILE, "file.txt"},
      {"file.txt;", UNZIP::MAP_FILE, "file.txt"},
      {"file.txt;a1", UNZIP::MAP_FILE, "file.txt;a1"},
      {"v;1/file.txt", UNZIP::MAP_FILE, "v;1\\file.txt"},
      {"a b.txt", UNZIP::MAP_FILE, "a b.txt"},
      {"a\x01\x1F\x7F\xFF" "b.txt", UNZIP::MAP_FILE, "ab.txt"},
      {"\xE4\xF6.txt", UNZIP::MAP_FILE, "\xE4\xF6.txt"},
      {"a/./b", UNZIP::MAP_FILE, "a\\b"},
      {"a//b", UNZIP::MAP_FILE, "a\\b"},
      {"w\\x\\y.txt", UNZIP::MAP_FILE, "w\\x\\y.txt"},
      {"newdir/", UNZIP::MAP_DIRECTORY, "newdir\\"},
      {"newdir/", UNZIP::MAP_SKIP, nullptr},  // exists now
      {"./", UNZIP::MAP_SKIP, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mapper_->Map(STRING(c.Member)), c.Result) << c.Member << ": " << mapper_->Message().Text();
    // Status stays 0 for every row, the skipped ones included.
    EXPECT_EQ(mapper_->Status(), 0) << c.Member;
    if (c.Expected) {
      EXPECT_EQ(Relative(), c.Expected) << c.Member;
    }
  }
  // The folders of file members are created on the way, not only those of folder members.
  EXPECT_TRUE(fs::is_directory(dir_ / "root" / "a" / "b"));
  EXPECT_TRUE(fs::is_directory(dir_ / "root" / "w" / "x"));
  EXPECT_TRUE(fs::is_directory(dir_ / "root" / "newdir"));
  EXPECT_TRUE(fs::is_directory(dir_ / "root" / "v;1"));
  // Nothing was written beside root in the scratch folder.
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"root"});
}

TEST_F(NameMapping, Options) {
  // With JunkPaths the folders are dropped: the file lands directly in root and a folder member is
  // skipped without creating anything.
  mapper_->Options.JunkPaths = true;
  ASSERT_EQ(mapper_->Map(STRING("deep/er/x.txt")), UNZIP::MAP_FILE);
  EXPECT_EQ(Relative(), "x.txt");
  EXPECT_FALSE(fs::exists(dir_ / "root" / "deep"));
  EXPECT_EQ(mapper_->Map(STRING("deep/er/")), UNZIP::MAP_SKIP);
  EXPECT_EQ(mapper_->Status(), 0);
  EXPECT_FALSE(fs::exists(dir_ / "root" / "deep"));
  mapper_->Options.JunkPaths = false;

  // Options stay set from here on, so later maps also keep versions, and after the next line also
  // turn blanks.
  mapper_->Options.KeepVersion = true;
  ASSERT_EQ(mapper_->Map(STRING("file.txt;1")), UNZIP::MAP_FILE);
  EXPECT_EQ(Relative(), "file.txt;1");

  // BlanksToUnderscore applies to folder and file components alike.
  mapper_->Options.BlanksToUnderscore = true;
  ASSERT_EQ(mapper_->Map(STRING("a b/c d.txt")), UNZIP::MAP_FILE);
  EXPECT_EQ(Relative(), "a_b\\c_d.txt");

  // With Quiet a new folder member still creates the folder, but Map reports MAP_SKIP instead of
  // MAP_DIRECTORY.
  mapper_->Options.Quiet = true;
  EXPECT_EQ(mapper_->Map(STRING("quietdir/")), UNZIP::MAP_SKIP);
  EXPECT_TRUE(fs::is_directory(dir_ / "root" / "quietdir"));

  // The second argument marks the member as a volume label; Map returns MAP_VOLUMELABEL and
  // creates nothing under root.
  EXPECT_EQ(mapper_->Map(STRING("label"), true), UNZIP::MAP_VOLUMELABEL);
  EXPECT_FALSE(fs::exists(dir_ / "root" / "label"));
}

TEST_F(NameMapping, HostileNamesWriteNothing) {
  // Each name tries to leave root or reach a device: parent steps, absolute paths, drive letters,
  // device names in any component, and names mixing the control byte 0x16 with '..' and ':'; the
  // empty name and "a/." are refused as well.
  const char* const cases[] = {
      "../x",      "..\\x",    "/x",       "\\x",       "C:x",        "c:/x",     "z:\\x",
      "a/../../x", "a/../x",   "..",       "../",       "a/b/..",     "...",      ".. /x",
      "CON",       "nul.txt",  "com1",     "LPT9.log",  "a/aux/b.txt", "prn/",    "a/con.txt",
      "a/b\x16/../../x",       "a/x\x16:y", "a/C\x16:x", "",          "a/.",      "nul .txt",
  };
  for (const char* member : cases) {
    EXPECT_EQ(mapper_->Map(STRING(member)), UNZIP::MAP_ERROR) << member;
    // Each refusal sets a status of at least 2 and a message.
    EXPECT_GE(mapper_->Status(), 2) << member;
    EXPECT_FALSE(mapper_->Message().IsEmpty()) << member;
  }
  // The refusals wrote nothing: root is still the only entry and it is empty.
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"root"});
  EXPECT_TRUE(Entries(dir_ / "root").empty());
}

TEST_F(NameMapping, FolderTakenByFile) {
  // A file named taken sits where the member needs a folder, so Map fails with status 2 and a
  // message saying so.
  Write("root/taken", "x");
  EXPECT_EQ(mapper_->Map(STRING("taken/x.txt")), UNZIP::MAP_ERROR);
  EXPECT_EQ(mapper_->Status(), 2);
  EXPECT_NE(std::string(mapper_->Message().Text()).find("exists but is not directory"), std::string::npos);
}

TEST_F(NameMapping, FatVolumeTurnsBlanks) {
  // Fat on the volume turns blanks into underscores in every component without the
  // BlanksToUnderscore option.
  volume_.Fat = true;
  ASSERT_EQ(mapper_->Map(STRING("my dir/a b.txt")), UNZIP::MAP_FILE);
  EXPECT_EQ(Relative(), "my_dir\\a_b.txt");
}

TEST_F(NameMapping, ShortNameFallback) {
  // Each long component is replaced by its ShortForm, while LongPath keeps the full name under
  // root; "long folder name" becomes "long fol" and that folder is created.
  volume_.ShortNamesOnly = true;
  const struct {
    const char* Member;
    const char* Expected;
    const char* LongExpected;
  } cases[] = {
      {"longfilename.text", "longfile.tex", "longfilename.text"},
      {".profile", "_.pro", ".profile"},
      {"my_long_name", "my_long.nam", "my_long_name"},
      {"long folder name/readme.txt", "long fol\\readme.txt", "long folder name\\readme.txt"},
      {"ok.txt", "ok.txt", "ok.txt"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(mapper_->Map(STRING(c.Member)), UNZIP::MAP_FILE) << c.Member << ": " << mapper_->Message().Text();
    EXPECT_EQ(Relative(), c.Expected) << c.Member;
    EXPECT_EQ(std::string(mapper_->LongPath().Text()), root_ + "\\" + c.LongExpected) << c.Member;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "root" / "long fol"));
}

// A 200-character name below a 150-character destination: no fixed limit
// refuses it; a volume that refuses the long path gets the 8.3 form.
TEST_F(NameMapping, LongNameUnderLongDestination) {
  // The destination is root, a backslash and enough 'd' to reach at least 150 characters; min caps
  // the subtraction, so a root longer than 140 still gets 10 'd' and the count never wraps.
  std::string destination = root_ + "\\";
  destination += std::string(150 - std::min<size_t>(destination.size(), 140), 'd');
  ASSERT_GE(destination.size(), 150u);
  // 196 'n' plus ".dat" makes a 200-character component.
  const std::string member = std::string(196, 'n') + ".dat";

  // With MaxPath 260 the full path of over 350 characters is refused by the fake volume, so Map
  // falls back to "nnnnnnnn.dat".
  volume_.MaxPath = 260;
  ASSERT_EQ(mapper_->SetRoot(STRING(root_.c_str())), 0);
  ASSERT_EQ(mapper_->SetRoot(STRING(destination.c_str())), 0) << mapper_->Message().Text();
  ASSERT_EQ(mapper_->Map(STRING(member.c_str())), UNZIP::MAP_FILE) << mapper_->Message().Text();
  EXPECT_EQ(std::string(mapper_->Path().Text()), destination + "\\nnnnnnnn.dat");

  // A mapper made without a volume uses the system's; either the long name or the 8.3 form is
  // allowed, and opening the path for writing shows it is usable.
  UNZIP::NAMEMAPPER system;
  ASSERT_EQ(system.SetRoot(STRING(destination.c_str())), 0);
  ASSERT_EQ(system.Map(STRING(member.c_str())), UNZIP::MAP_FILE) << system.Message().Text();
  const std::string path = system.Path().Text();
  EXPECT_TRUE(path == destination + "\\" + member || path == destination + "\\nnnnnnnn.dat") << path;
  FILE* file = FILENAME::fsopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fclose(file);

  // A component no system takes whole falls back to 8.3 everywhere.
  ASSERT_EQ(system.Map(STRING((std::string(300, 'y') + ".txt").c_str())), UNZIP::MAP_FILE);
  // The 300-character component falls back to "yyyyyyyy.txt" on the system volume too.
  EXPECT_EQ(std::string(system.Path().Text()), destination + "\\yyyyyyyy.txt");
}

TEST_F(NameMapping, RootSetting) {
  // A separate mapper keeps the fixture's root as it is; a trailing '/' becomes '\', a missing
  // parent gives status 3, an empty folder gives an empty root, and a bare drive "X:" becomes
  // "X:.\".
  UNZIP::NAMEMAPPER mapper(&volume_);
  const struct {
    std::string Folder;
    int Status;
    std::string Root;
  } cases[] = {
      {root_ + "\\one", 0, root_ + "\\one\\"},
      {root_ + "\\two/", 0, root_ + "\\two\\"},
      {root_ + "\\missing\\level", 3, ""},
      {"", 0, ""},
      {"X:", 0, "X:.\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mapper.SetRoot(STRING(c.Folder.c_str())), c.Status) << c.Folder;
    if (c.Status == 0) {
      EXPECT_EQ(std::string(mapper.Root().Text()), c.Root) << c.Folder;
    } else {
      EXPECT_NE(std::string(mapper.Message().Text()).find("can't create extraction directory"), std::string::npos);
    }
  }
  Write("root/file", "x");
  // A path naming an existing file cannot become the root and also gives status 3.
  EXPECT_EQ(mapper.SetRoot(STRING((root_ + "\\file").c_str())), 3);
}

}  // namespace
