// UNZIPPER, the setup's view of an archive: the member listing and its
// iteration, Extract with the ProtectedFiles and AskOverwrite rules, engine
// failures, and the deviations (a member name selects exactly that member; no
// fixed limits on the number of members or the lengths of names and folders).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/filename.h"
#ifdef _WIN32
#include "base/osys_win32.h"
#include "pendingrenames.h"
#endif
#include "storedzip.h"
#include "testfiles.h"
#include "unzip/decoder.h"
#include "unzip/names.h"
#include "unzip/unzipper.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

std::string ZipFixture(const std::string& name) {
#ifdef _WIN32
  // Under Wine drive Z: is the Linux root.
  return std::string("Z:") + ARVEX_FIXTURES_DIR + "/zip/" + name;
#else
  return std::string(ARVEX_FIXTURES_DIR) + "/zip/" + name;
#endif
}

// The library's spelling of a path: backslashes.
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

struct QUESTIONS {
  bool Answer = false;
  std::vector<std::pair<std::string, std::string>> Asked;  // text, title
};

bool Record(const STRING& text, const STRING& title, void* context) {
  QUESTIONS* q = static_cast<QUESTIONS*>(context);
  q->Asked.emplace_back(text.Text(), title.Text());
  return q->Answer;
}

bool AnswerNo(const STRING&, const STRING&, void*) { return false; }

void Discard(int, const char*, void*) {}

// Each test in its own current folder: a failed listing writes assert.log there.
class Unzipper : public testfiles::TempCurrentDirTest {
 protected:
  void SetUp() override {
    TempCurrentDirTest::SetUp();
    UNZIPPER::SetQuestion(Record, &questions_);
    UNZIP::SetMessageSink(Discard, nullptr);  // the engine's own words are tested beside it
#ifdef _WIN32
    // The question's texts come from the language library, which lies beside setup.exe.
    const fs::path library =
        fs::path(OSYS::GetModulePath().Text()).parent_path().parent_path() / "src" / "setup" / "setupenglish.dll";
    english_ = LoadLibraryExA(library.string().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(english_, nullptr) << library.string();
    OSYS::SetResourceModule(english_);
#endif
  }
  void TearDown() override {
    UNZIPPER::SetQuestion(AnswerNo, nullptr);  // never a real box after the test
    UNZIP::SetMessageSink(nullptr, nullptr);
#ifdef _WIN32
    OSYS::SetResourceModule(nullptr);
    if (english_) FreeLibrary(english_);
#endif
    TempCurrentDirTest::TearDown();
  }
  // name -> size, in table order, through GetFirst/GetNext.
  static std::vector<std::pair<std::string, uint64_t>> Listed(UNZIPPER& z) {
    std::vector<std::pair<std::string, uint64_t>> members;
    STRING name;
    for (uint64_t size = z.GetFirst(name); name.Length() > 0; size = z.GetNext(name))
      members.emplace_back(name.Text(), size);
    return members;
  }
  std::string Folder(const std::string& name) const { return WindowsForm((dir_ / name).string()); }

  QUESTIONS questions_;
#ifdef _WIN32
  HMODULE english_ = nullptr;
#endif
};

TEST_F(Unzipper, ListsMembersAndTotal) {
  const struct {
    const char* Archive;
    std::vector<std::pair<std::string, uint64_t>> Members;
  } cases[] = {
      {"frontend.zip",
       {{"readme.txt", 11}, {"config.ini", 6}, {"sub/", 0}, {"sub/file.ini", 10}, {"sub/deep/app.ini", 11},
        {"data.bin", 1024}}},
      {"msdos.zip", {{"readme.txt", 9}, {"docs/guide.txt", 7}, {"UNIX.TXT", 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Archive);
    UNZIPPER z(STRING(ZipFixture(c.Archive).c_str()), STRING(""), STRING(""));
    EXPECT_EQ(z.Status(), 0);
    EXPECT_EQ(Listed(z), c.Members);
    uint64_t total = 0;
    for (const auto& m : c.Members) total += m.second;
    EXPECT_EQ(z.Total(), total);
    // After the last member: the empty name, again and again; GetFirst restarts.
    STRING name("x");
    EXPECT_EQ(z.GetNext(name), 0u);
    EXPECT_STREQ(name.Text(), "");
    EXPECT_EQ(z.GetFirst(name), c.Members[0].second);
    EXPECT_EQ(std::string(name.Text()), c.Members[0].first);
  }
}

TEST_F(Unzipper, MissingArchiveGivesAnEmptyTable) {
  { UNZIPPER full(STRING(ZipFixture("frontend.zip").c_str()), STRING(""), STRING("")); }
  testfiles::Reports reports;
  UNZIPPER z(STRING(ZipFixture("missing.zip").c_str()), STRING(""), STRING(""));
  EXPECT_NE(z.Status(), 0);
  EXPECT_GE(reports.Count(), 1);
  EXPECT_NE(reports.LastDetails().find("error==FALSE"), std::string::npos) << reports.LastDetails();
  STRING name("x");
  EXPECT_EQ(z.GetFirst(name), 0u);
  EXPECT_STREQ(name.Text(), "");
  EXPECT_EQ(z.Total(), 0u);
  int ran = -1;
  EXPECT_FALSE(z.Extract(STRING("readme.txt"), STRING(Folder("out").c_str()), &ran));
  EXPECT_TRUE(FilesBelow(dir_ / "out").empty());
}

// The missing folder chain is created; a folder entry creates its folder.
TEST_F(Unzipper, ExtractCreatesTheFolders) {
  UNZIPPER z(STRING(ZipFixture("frontend.zip").c_str()), STRING(""), STRING(""));
  const std::string folder = Folder("a/b/c");
  int ran = -1;
  EXPECT_TRUE(z.Extract(STRING("sub/deep/app.ini"), STRING(folder.c_str()), &ran));
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(z.Extract(STRING("sub/"), STRING(folder.c_str())));
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c" / "sub"));
  const std::map<std::string, std::string> expected{{"sub/deep/app.ini", "[new deep]\n"}};
  EXPECT_EQ(FilesBelow(dir_ / "a" / "b" / "c"), expected);
}

// Protected files stay; AskOverwrite asks with the label or the member name.
TEST_F(Unzipper, OverwriteRules) {
  const std::map<std::string, std::string> fresh{{"readme.txt", "new readme\n"},
                                                 {"config.ini", "[new]\n"},
                                                 {"sub/file.ini", "[new sub]\n"},
                                                 {"sub/deep/app.ini", "[new deep]\n"}};
  const struct {
    const char* Ask;
    const char* Protect;
    const char* Member;
    bool Exists;
    bool Answer;
    const char* AskedWith;  // a fragment of the question; null: no question
    int Ran;                // 1: replaced by the member, 0: old file kept
  } cases[] = {
      // ProtectedFiles: "*" patterns at any depth, exact entries ignoring case
      {"", "*.ini", "config.ini", true, false, nullptr, 0},
      {"", "*.ini", "sub/deep/app.ini", true, false, nullptr, 0},
      {"", "*.ini", "sub/file.ini", false, false, nullptr, 1},
      {"", "*.ini", "readme.txt", true, false, nullptr, 1},
      {"", "other.txt|README.TXT;kept for the user", "readme.txt", true, false, nullptr, 0},
      {"", "?eadme.txt", "readme.txt", true, false, nullptr, 0},
      {"", "readme", "readme.txt", true, false, nullptr, 1},
      // AskOverwrite: a label or the member name in the question
      {"config.ini;Settings file", "", "config.ini", true, true, "Settings file", 1},
      {"config.ini;Settings file", "", "config.ini", true, false, "Settings file", 0},
      {"config.ini", "", "config.ini", true, false, "config.ini", 0},
      {"config.ini;Settings file", "", "config.ini", false, false, nullptr, 1},
      {"sub\\file.ini;Sub settings", "", "sub/file.ini", true, false, "Sub settings", 0},
      {"*.ini", "", "config.ini", true, false, nullptr, 1},
      {"CONFIG.INI;First|config.ini;Second", "", "config.ini", true, false, "First", 0},
      {"readme.txt;Label", "", "config.ini", true, false, nullptr, 1},
      // a protected file is not asked about
      {"config.ini;Label", "config.ini", "config.ini", true, true, nullptr, 0},
      // custom.fil's lists
      {"<NULL>", "<NULL>", "config.ini", true, false, nullptr, 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Member) + " ask \"" + c.Ask + "\" protect \"" + c.Protect + "\"");
    const fs::path dir = dir_ / ("case" + std::to_string(n++));
    const fs::path target = dir / c.Member;
    if (c.Exists) {
      fs::create_directories(target.parent_path());
      WriteFile(target, "old");
    }
    questions_ = QUESTIONS();
    questions_.Answer = c.Answer;
    UNZIPPER z(STRING(ZipFixture("frontend.zip").c_str()), STRING(c.Ask), STRING(c.Protect));
    int ran = -1;
    EXPECT_TRUE(z.Extract(STRING(c.Member), STRING(WindowsForm(dir.string()).c_str()), &ran));
    EXPECT_EQ(ran, c.Ran);
    EXPECT_EQ(ReadFile(target), c.Ran ? fresh.at(c.Member) : std::string("old"));
    if (c.AskedWith) {
      ASSERT_EQ(questions_.Asked.size(), 1u);
      EXPECT_NE(questions_.Asked[0].first.find(c.AskedWith), std::string::npos) << questions_.Asked[0].first;
      EXPECT_FALSE(questions_.Asked[0].second.empty());
    } else {
      EXPECT_TRUE(questions_.Asked.empty()) << questions_.Asked[0].first;
    }
  }
}

// A member whose name leads outside the folder is refused, even where the
// protection list would have kept "the existing file" there: it is never
// reported as installed, and nothing outside the folder changes. A name that
// looks like a placeholder is installed as it stands, inside.
TEST_F(Unzipper, NamesLeadingOutsideAreRefusedNotProtected) {
  fs::create_directories(dir_ / "victim");
  WriteFile(dir_ / "victim" / "keep.ini", "the user's");
  const std::vector<std::string> hostile = {"../victim/keep.ini", "sub/../../victim/keep.ini", "..\\victim\\keep.ini",
                                            ". ./victim/keep.ini"};
  std::vector<std::pair<std::string, std::string>> members;
  for (const std::string& name : hostile) members.emplace_back(name, "replaced");
  members.emplace_back("%APPDATA%/x.ini", "inside");
  WriteFile(dir_ / "hostile.zip", StoredZip(members));
  const std::string product = Folder("product");
  for (const std::string& name : hostile) {
    SCOPED_TRACE(name);
    UNZIPPER z(STRING((dir_ / "hostile.zip").string().c_str()), STRING((name + ";Label").c_str()), STRING("*.ini"));
    int ran = -1;
    EXPECT_FALSE(z.Extract(STRING(name.c_str()), STRING(product.c_str()), &ran));
    EXPECT_EQ(ReadFile(dir_ / "victim" / "keep.ini"), "the user's");
    EXPECT_TRUE(questions_.Asked.empty());
  }
  UNZIPPER z(STRING((dir_ / "hostile.zip").string().c_str()), STRING(""), STRING("*.ini"));
  EXPECT_TRUE(z.Extract(STRING("%APPDATA%/x.ini"), STRING(product.c_str())));
  EXPECT_EQ(ReadFile(dir_ / "product" / "%APPDATA%" / "x.ini"), "inside");
}

#ifdef _WIN32
// A read-only file that cannot be replaced now (a program holds it open)
// keeps its content: the member waits beside it for the restart, which the
// system is told of. It loses only its read-only bit, which would stop that
// rename; a file that cannot be replaced at all keeps the bit too.
TEST_F(Unzipper, AHeldReadOnlyFileWaitsForTheRestart) {
  const PENDINGRENAMESAVED saved;
  const fs::path target = dir_ / "product" / "readme.txt";
  fs::create_directories(target.parent_path());
  WriteFile(target, "old");
  ASSERT_TRUE(SetFileAttributesA(target.string().c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE held = CreateFileA(target.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  UNZIPPER z(STRING(ZipFixture("frontend.zip").c_str()), STRING(""), STRING(""));
  EXPECT_TRUE(z.Extract(STRING("readme.txt"), STRING(Folder("product").c_str())));
  EXPECT_TRUE(z.Scheduled());
  CloseHandle(held);
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(GetFileAttributesA(target.string().c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  std::vector<PENDINGRENAME> replacements;
  for (const PENDINGRENAME& rename : PendingRenames())
    if (_stricmp(rename.Target.c_str(), ("!" + target.string()).c_str()) == 0) replacements.push_back(rename);
  ASSERT_EQ(replacements.size(), 1u) << DescribePendingRenames();
  EXPECT_EQ(_stricmp(fs::path(replacements[0].Source).parent_path().string().c_str(),
                     target.parent_path().string().c_str()), 0)
      << replacements[0].Source;
  EXPECT_EQ(ReadFile(replacements[0].Source), "new readme\n");
  SetFileAttributesA(target.string().c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

// A member name is a name, not a pattern; a name not in the table is a failure.
TEST_F(Unzipper, ExtractsExactlyTheNamedMember) {
  const struct {
    const char* Member;
    bool Result;
    std::set<std::string> Files;
  } cases[] = {
      {"a[1].txt", true, {"a[1].txt"}},
#ifndef _WIN32  // Windows takes no "*" in a file name: only the absence of bx.txt counts there
      {"b*.txt", true, {"b*.txt"}},
#endif
      {"a?.txt", false, {}},
      {"zzz.txt", false, {}},
  };
  UNZIPPER z(STRING(ZipFixture("wildcards.zip").c_str()), STRING(""), STRING(""));
  ASSERT_EQ(z.Status(), 0);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Member);
    const std::string folder = "out" + std::to_string(n++);
    EXPECT_EQ(z.Extract(STRING(c.Member), STRING(Folder(folder).c_str())), c.Result);
    std::set<std::string> files;
    for (const auto& f : FilesBelow(dir_ / folder)) files.insert(f.first);
    EXPECT_EQ(files, c.Files);
  }
  EXPECT_EQ(ReadFile(dir_ / "out0" / "a[1].txt"), "bracket member\n");
  z.Extract(STRING("b*.txt"), STRING(Folder("star").c_str()));
  EXPECT_FALSE(fs::exists(dir_ / "star" / "bx.txt"));
}

TEST_F(Unzipper, EngineFailureReturnsFalse) {
  const struct {
    const char* Archive;
    const char* Member;
  } cases[] = {
      {"damaged-data.zip", "badcrc.txt"},
      {"damaged-data.zip", "badstream.txt"},
      {"skipped.zip", "secret.txt"},
      {"skipped.zip", "deflate64.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Member);
    UNZIPPER z(STRING(ZipFixture(c.Archive).c_str()), STRING(""), STRING(""));
    int ran = -1;
    EXPECT_FALSE(z.Extract(STRING(c.Member), STRING(Folder("out").c_str()), &ran));
    EXPECT_EQ(ran, 1);
  }
}

// 300 members with 200-character names below a 150-character folder: none is
// dropped from the table and every one is installed.
TEST_F(Unzipper, LongNamesBelowLongFolder) {
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < 300; ++i) {
    char prefix[8];
    snprintf(prefix, sizeof prefix, "%03d", i);
    members.emplace_back(prefix + std::string(193, 'n') + ".dat", "member " + std::to_string(i) + "\n");
  }
  WriteFile(dir_ / "long.zip", StoredZip(members));

  const std::string base = WindowsForm((dir_ / "level").string()) + "\\";
  const std::string leaf(base.size() < 140 ? 150 - base.size() : 10, 'd');
  const fs::path destination = dir_ / "level" / leaf;
  const std::string folder = WindowsForm(destination.string());
  ASSERT_GE(folder.size(), 150u);

  UNZIPPER z(STRING(WindowsForm((dir_ / "long.zip").string()).c_str()), STRING(""), STRING(""));
  EXPECT_EQ(z.Status(), 0);
  const auto listed = Listed(z);
  ASSERT_EQ(listed.size(), members.size());
  uint64_t total = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(listed[i].first, members[i].first);
    total += members[i].second.size();
  }
  EXPECT_EQ(z.Total(), total);

  for (const auto& m : listed) EXPECT_TRUE(z.Extract(STRING(m.first.c_str()), STRING(folder.c_str()))) << m.first;
  // Every file under its own long name: paths beyond MAX_PATH must work.
  const std::map<std::string, std::string> files = FilesBelow(destination);
  EXPECT_EQ(files.size(), members.size());
  for (const auto& m : members) {
    const auto it = files.find(m.first);
    ASSERT_NE(it, files.end()) << m.first;
    EXPECT_EQ(it->second, m.second) << m.first;
  }
}

// One UNZIPPER keeps what earlier members found (the open archive, the
// folders made, names taken without a look-up); a disk changed between two
// members must give the same results as it did when nothing was kept.
TEST_F(Unzipper, LaterMembersSeeWhatChangedBetweenThem) {
  enum CHANGE { NOTHING, READONLY_FILE, FOLDER_IN_ITS_PLACE, FOLDER_REMOVED, FOLDER_TURNED_FILE, FOLDER_MADE };
  const struct {
    const char* Earlier;  // extracted first into the same folder
    CHANGE Change;
    const char* Member;
    bool Result;
    std::map<std::string, std::string> Files;  // every file below the folder afterwards
  } cases[] = {
      {"readme.txt", NOTHING, "config.ini", true, {{"readme.txt", "new readme\n"}, {"config.ini", "[new]\n"}}},
      {"readme.txt", READONLY_FILE, "config.ini", true, {{"readme.txt", "new readme\n"}, {"config.ini", "[new]\n"}}},
      {"readme.txt", FOLDER_IN_ITS_PLACE, "config.ini", false, {{"readme.txt", "new readme\n"}}},
      {"sub/deep/app.ini", FOLDER_REMOVED, "sub/file.ini", true, {{"sub/file.ini", "[new sub]\n"}}},
      {"sub/deep/app.ini", FOLDER_TURNED_FILE, "sub/file.ini", false, {{"sub", "in the way"}}},
      {"readme.txt", FOLDER_TURNED_FILE, "sub/file.ini", false, {{"readme.txt", "new readme\n"}, {"sub", "in the way"}}},
      {"readme.txt", FOLDER_MADE, "sub/file.ini", true, {{"readme.txt", "new readme\n"}, {"sub/file.ini", "[new sub]\n"}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Member) + " after " + c.Earlier + ", change " + std::to_string(int(c.Change)));
    const fs::path dir = dir_ / ("case" + std::to_string(n++));
    const std::string folder = WindowsForm(dir.string());
    UNZIPPER z(STRING(ZipFixture("frontend.zip").c_str()), STRING(""), STRING(""));
    ASSERT_TRUE(z.Extract(STRING(c.Earlier), STRING(folder.c_str())));
    const std::string target = WindowsForm((dir / c.Member).string());
    switch (c.Change) {
      case NOTHING: break;
      case READONLY_FILE:
        WriteFile(dir / c.Member, "old");
        ASSERT_TRUE(FILESYSTEM::SetAttributes(target.c_str(), FILEATTR_READONLY));
        break;
      case FOLDER_IN_ITS_PLACE: fs::create_directories(dir / c.Member); break;
      case FOLDER_REMOVED: fs::remove_all(dir / "sub"); break;
      case FOLDER_TURNED_FILE:
        fs::remove_all(dir / "sub");
        WriteFile(dir / "sub", "in the way");
        break;
      case FOLDER_MADE: fs::create_directories(dir / "sub"); break;
    }
    int ran = -1;
    EXPECT_EQ(z.Extract(STRING(c.Member), STRING(folder.c_str()), &ran), c.Result);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(FilesBelow(dir), c.Files);
    if (c.Result) {
      EXPECT_FALSE(FILESYSTEM::GetAttributes(target.c_str()) & FILEATTR_READONLY);
    }
    if (c.Change == FOLDER_IN_ITS_PLACE) {
      EXPECT_TRUE(fs::is_directory(dir / c.Member));
    }
  }
}

}  // namespace

namespace {

STOREDMEMBER Member(const std::string& name, const std::string& data) {
  STOREDMEMBER member;
  member.Name = name;
  member.Data = data;
  return member;
}

}  // namespace

// A warning about the archive as a whole (a stub before it, bytes after its
// directory) leaves every member that was written and checked installed; a
// member that is damaged or skipped still fails.
TEST_F(Unzipper, AWarningAboutTheArchiveLeavesCheckedMembersInstalled) {
  STOREDMEMBER bad = Member("bad.txt", "damaged");
  bad.BadCrc = true;
  const std::vector<STOREDMEMBER> members = {Member("readme.txt", "stub readme\n"), Member("sub/", ""),
                                             Member("sub/app.ini", "[app]\n"), bad};
  const struct {
    const char* Name;
    std::string Archive;
  } cases[] = {
      {"a stub before it", StoredZipOf(members, "MZ self-extracting stub" + std::string(300, '\0'))},
      {"bytes after its directory", StoredZipOf(members, "", "trailing")},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path archive = dir_ / ("warned" + std::to_string(n) + ".zip");
    WriteFile(archive, c.Archive);
    UNZIPPER z(STRING(WindowsForm(archive.string()).c_str()), STRING(""), STRING(""));
    EXPECT_EQ(z.Status(), 1);
    const std::string out = "out" + std::to_string(n++);
    const std::string folder = Folder(out);
    for (const char* name : {"readme.txt", "sub/", "sub/app.ini"})
      EXPECT_TRUE(z.Extract(STRING(name), STRING(folder.c_str()))) << name;
    EXPECT_FALSE(z.Extract(STRING("bad.txt"), STRING(folder.c_str())));
    const std::map<std::string, std::string> expected{{"readme.txt", "stub readme\n"}, {"sub/app.ini", "[app]\n"}};
    EXPECT_EQ(FilesBelow(dir_ / out), expected);
  }
}

// What is offered and installed is what the archive's entries name: a long
// name whole, of a name listed twice the later bytes once, no volume label.
TEST_F(Unzipper, EachNameOfferedOnceWholeAndAsAFile) {
  const std::string longName = std::string(150, 'f') + "/" + std::string(140, 'n') + ".txt";
  STOREDMEMBER label = Member("backup 2024", "");
  label.MadeBy = 20;  // MS-DOS
  label.Attributes = 0x08;
  WriteFile(dir_ / "names.zip", StoredZipOf({Member("twice.txt", "first"), label, Member(longName, "long\n"),
                                             Member("once.txt", "once"), Member("twice.txt", "second!")}));
  UNZIPPER z(STRING(WindowsForm((dir_ / "names.zip").string()).c_str()), STRING(""), STRING(""));
  const std::vector<std::pair<std::string, uint64_t>> offered{{longName, 5}, {"once.txt", 4}, {"twice.txt", 7}};
  EXPECT_EQ(Listed(z), offered);
  EXPECT_EQ(z.Total(), 16u);
  EXPECT_EQ(z.Members(), 3u);
  for (const auto& member : offered) EXPECT_TRUE(z.Extract(STRING(member.first.c_str()), STRING(Folder("out").c_str())));
  const std::map<std::string, std::string> expected{{longName, "long\n"}, {"once.txt", "once"}, {"twice.txt", "second!"}};
  EXPECT_EQ(FilesBelow(dir_ / "out"), expected);
}

// Many entries sharing a few names: each name offered once, and its file is
// the last entry's, however the name index was sorted.
TEST_F(Unzipper, OfManyEqualNamesTheLastEntryWins) {
  for (int count : {3, 9, 40}) {
    SCOPED_TRACE(count);
    std::vector<STOREDMEMBER> members;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < count; ++i) {
      const std::string name = std::string(1, char('c' - i % 3)) + ".txt";
      members.push_back(Member(name, "entry " + std::to_string(i)));
      expected[name] = "entry " + std::to_string(i);
    }
    const std::string archive = "equal" + std::to_string(count) + ".zip";
    WriteFile(dir_ / archive, StoredZipOf(members));
    UNZIPPER z(STRING(WindowsForm((dir_ / archive).string()).c_str()), STRING(""), STRING(""));
    EXPECT_EQ(z.Members(), 3u);
    const std::string folder = "out" + std::to_string(count);
    for (const auto& file : expected) EXPECT_TRUE(z.Extract(STRING(file.first.c_str()), STRING(Folder(folder).c_str())));
    EXPECT_EQ(FilesBelow(dir_ / folder), expected);
  }
}

// The file written must be the one listed, protected and recorded: a local
// header naming another file fails the member (also where two entries share
// one local header), and nothing but the listed file is touched.
TEST_F(Unzipper, AMemberWrittenUnderAnotherNameFails) {
  STOREDMEMBER disguised = Member("readme.txt", "replaced");
  disguised.LocalName = "notes.ini";
  STOREDMEMBER shared = Member("other.ini", "shared");
  shared.LocalOf = 1;
  STOREDMEMBER separators = Member("win\\style.txt", "backslashes");  // archivers write either separator
  separators.LocalName = "win/style.txt";
  WriteFile(dir_ / "disguised.zip", StoredZipOf({disguised, Member("shared.ini", "shared"), shared, separators}));
  fs::create_directories(dir_ / "product");
  WriteFile(dir_ / "product" / "notes.ini", "the user's");
  UNZIPPER z(STRING(WindowsForm((dir_ / "disguised.zip").string()).c_str()), STRING(""), STRING("notes.ini"));
  const std::string folder = Folder("product");
  EXPECT_FALSE(z.Extract(STRING("readme.txt"), STRING(folder.c_str())));
  EXPECT_TRUE(z.Extract(STRING("shared.ini"), STRING(folder.c_str())));
  EXPECT_FALSE(z.Extract(STRING("other.ini"), STRING(folder.c_str())));
  EXPECT_TRUE(z.Extract(STRING("win/style.txt"), STRING(folder.c_str())));
  const std::map<std::string, std::string> expected{
      {"notes.ini", "the user's"}, {"shared.ini", "shared"}, {"win/style.txt", "backslashes"}};
  EXPECT_EQ(FilesBelow(dir_ / "product"), expected);
}

// ProtectedFiles and AskOverwrite judge the file a member becomes, whatever
// spelling Windows reduces to it: "./", empty folders, trailing dots and
// blanks, a version suffix.
TEST_F(Unzipper, TheListsJudgeTheNameAsWritten) {
  const std::vector<std::string> spellings = {"./notes.ini", "notes.ini.", "notes.ini ", ".//notes.ini. .",
                                              "notes.ini;1"};
  std::vector<STOREDMEMBER> members;
  for (const std::string& name : spellings) members.push_back(Member(name, "replaced"));
  members.push_back(Member("sub/./config.ini.", "replaced"));
  WriteFile(dir_ / "spelt.zip", StoredZipOf(members));
  int n = 0;
  for (const std::string& name : spellings) {
    SCOPED_TRACE("\"" + name + "\"");
    const fs::path product = dir_ / ("product" + std::to_string(n++));
    fs::create_directories(product / "sub");
    WriteFile(product / "notes.ini", "the user's");
    WriteFile(product / "sub" / "config.ini", "the user's");
    questions_ = QUESTIONS();
    UNZIPPER z(STRING(WindowsForm((dir_ / "spelt.zip").string()).c_str()), STRING("sub\\config.ini;Settings"),
               STRING("notes.ini"));
    int ran = -1;
    EXPECT_TRUE(z.Extract(STRING(name.c_str()), STRING(WindowsForm(product.string()).c_str()), &ran));
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(z.Extract(STRING("sub/./config.ini."), STRING(WindowsForm(product.string()).c_str()), &ran));
    EXPECT_EQ(ran, 0);
    ASSERT_EQ(questions_.Asked.size(), 1u);
    EXPECT_NE(questions_.Asked[0].first.find("Settings"), std::string::npos);
    const std::map<std::string, std::string> expected{{"notes.ini", "the user's"}, {"sub/config.ini", "the user's"}};
    EXPECT_EQ(FilesBelow(product), expected);
  }
}

// The name as Windows writes it, which the lists compare.
TEST(WrittenForm, WhatWindowsMakesOfAMemberName) {
  const std::pair<const char*, const char*> cases[] = {
      {"notes.ini", "notes.ini"},          {"./notes.ini", "notes.ini"},       {"a//b/./c.txt", "a/b/c.txt"},
      {"notes.ini. . ", "notes.ini"},      {"dir. /file ", "dir/file"},        {"a\\b.txt", "a/b.txt"},
      {"notes.ini;12", "notes.ini"},       {"notes.ini;", "notes.ini"},        {"v;1/x;a", "v;1/x;a"},
      {"a:b.txt", "a_b.txt"},              {"tab\there.txt", "tabhere.txt"},   {"sub/", "sub"},
  };
  for (const auto& c : cases) EXPECT_STREQ(UNZIP::WrittenForm(STRING(c.first)).Text(), c.second) << c.first;
}
