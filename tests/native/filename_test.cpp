// FILENAME: normal form, placeholders and special names, name parts and joins,
// the single-file operations, directory searches and the tree operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/osys.h"
#include "base/stringarray.h"
#include "base/strings.h"
#include "testfiles.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

std::string T(const STRING& text) { return text.Text(); }

// The library's own spelling of a path: backslashes, no trailing one.
std::string WindowsForm(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// Sets a placeholder for one test and puts the old value back afterwards
// (the table is process-wide).
class PlaceholderOverride {
 public:
  PlaceholderOverride(const char* name, const std::string& value) : name_(name), saved_(FILENAME(name)) {
    EXPECT_TRUE(FILENAME::ShellStringSet(name, STRING(value.c_str())));
  }
  ~PlaceholderOverride() {
    // A placeholder without value stays as written.
    FILENAME::ShellStringSet(name_, saved_ == name_ ? STRING("") : saved_);
  }
  PlaceholderOverride(const PlaceholderOverride&) = delete;
  PlaceholderOverride& operator=(const PlaceholderOverride&) = delete;

 private:
  const char* name_;
  STRING saved_;
};

// ---- path text

TEST(FileNameTest, NormalForm) {
  const struct {
    const char* Given;
    const char* Expected;
  } cases[] = {
      {"C:\\", "C:"},
      {"\\", ""},
      {"a/b/", "a\\b"},
      {"C:/dir/file.txt", "C:\\dir\\file.txt"},
      {"a\\\\\\", "a"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    const FILENAME name(c.Given);
    EXPECT_EQ(c.Expected, T(name)) << c.Given;
    EXPECT_TRUE(name.NotNull()) << c.Given;
  }
  const FILENAME absent(static_cast<const char*>(nullptr));
  EXPECT_TRUE(absent.NotNull());
  EXPECT_EQ("", T(absent));
  EXPECT_EQ("a\\b", T(FILENAME(STRING("a/b/"))));
}

TEST(FileNameTest, AbsolutePaths) {
  const struct {
    const char* Path;
    bool Absolute;
  } cases[] = {
      {"C:\\dir", true}, {"C:dir", true},     {"\\dir", true},  {"/dir", true},  {"\\\\server\\share", true},
      {"~docs", true},   {"dir\\file", false}, {".\\dir", false}, {"..\\x", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Absolute, FILENAME(c.Path).IsAbsolute()) << c.Path;
}

TEST(FileNameTest, NameAndDirectoryParts) {
  const struct {
    const char* Path;
    const char* Name;
    const char* Directory;
  } cases[] = {
      {"C:file", "file", "C:"},
      {"C:\\file", "file", "C:"},
      {"\\file", "file", ""},
      {"file", "file", "."},
      {"a\\b\\c.txt", "c.txt", "a\\b"},
      {"a/b/c.txt", "c.txt", "a\\b"},
      {"\\\\server\\share\\x", "x", "\\\\server\\share"},
      {"~docs", "docs", "~"},
      {"C:", "", "C:"},
  };
  for (const auto& c : cases) {
    const FILENAME path(c.Path);
    EXPECT_EQ(c.Name, T(path.GetName())) << c.Path;
    EXPECT_EQ(c.Directory, T(path.GetDirectory())) << c.Path;
  }
}

TEST(FileNameTest, Joins) {
  const struct {
    const char* Dir;
    const char* Subdir;  // null: the two-part join
    const char* Name;
    const char* Expected;
  } cases[] = {
      {"C:\\dir", nullptr, "D:\\x", "D:\\x"},
      {"C:\\dir", nullptr, "\\x", "\\x"},
      {"C:\\dir", nullptr, "x.txt", "C:\\dir\\x.txt"},
      {"C:\\dir\\", nullptr, "x", "C:\\dir\\x"},
      {"C:\\", nullptr, "x", "C:\\x"},
      {"C:/dir/", nullptr, "sub/x/", "C:\\dir\\sub\\x"},
      {"", nullptr, "x", ".\\x"},
      {"dir", nullptr, "", "dir"},
      {"a", "", "b", "a\\b"},
      {"", "", "x", ".\\x"},
      {"a", "b", "c", "a\\b\\c"},
      {"a", "b", "C:\\c", "C:\\c"},
  };
  for (const auto& c : cases) {
    const FILENAME joined = c.Subdir ? FILENAME(STRING(c.Dir), STRING(c.Subdir), STRING(c.Name))
                                     : FILENAME(STRING(c.Dir), STRING(c.Name));
    EXPECT_EQ(c.Expected, T(joined)) << c.Dir << " + " << (c.Subdir ? c.Subdir : "-") << " + " << c.Name;
  }
  // An absent directory counts as the current one.
  EXPECT_EQ(".\\x", T(FILENAME(STRING(), STRING("x"))));
}

TEST(FileNameTest, UserNameIsInsertedAnywhere) {
  const std::string user = T(OSYS::GetUserName());
  EXPECT_EQ("C:\\Users\\" + user + "\\x", T(FILENAME("C:\\Users\\%username%\\x")));
  EXPECT_EQ(WindowsForm("D:\\" + user), T(FILENAME("D:\\%USERNAME%\\")));
  EXPECT_EQ(user + "\\x", T(FILENAME("%UserName%/x")));
}

TEST(FileNameTest, SelfNamesTheRunningProgram) {
  const std::string self = WindowsForm(T(OSYS::GetModulePath()));
  ASSERT_FALSE(self.empty());
  for (const char* spelling : {"<self>", "<SELF>", "<Self>"}) {
    EXPECT_EQ(self, T(FILENAME(spelling))) << spelling;
    EXPECT_EQ(self, T(FILENAME(STRING(spelling)))) << spelling;
  }
  // Only the whole text is special.
  EXPECT_EQ("<self>\\x", T(FILENAME("<self>\\x")));
  EXPECT_EQ("<self>\\x", T(FILENAME("<self>/x")));
}

class FileOpsTest : public testfiles::TempDirTest {
 protected:
  void TearDown() override {
    // Read-only leftovers would stop the cleanup.
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(dir_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    TempDirTest::TearDown();
  }

  FILENAME Root() const { return FILENAME(dir_.string().c_str()); }
  FILENAME In(const char* relative) const { return FILENAME(Root(), STRING(relative)); }

  // Writes a file below the scratch folder, creating its folders.
  void Put(const char* relative, const std::string& bytes) {
    const fs::path path = dir_ / relative;
    fs::create_directories(path.parent_path());
    WriteFile(path, bytes);
  }
  std::string Get(const char* relative) const { return ReadFile(dir_ / relative); }
  bool Has(const char* relative) const { return fs::exists(dir_ / relative); }
};

TEST_F(FileOpsTest, PlaceholdersExpandOnlyAtTheStart) {
  const std::string root = T(Root());
  const PlaceholderOverride appData("%APPDATA%", root + "\\AppData\\");
  const PlaceholderOverride home("%USERHOME%", root + "\\Home\\");
  const std::string a = root + "\\AppData", h = root + "\\Home";
  const struct {
    const char* Given;
    std::string Expected;
  } cases[] = {
      {"%APPDATA%\\Prod", a + "\\Prod"},
      {"%appdata%\\Prod", a + "\\Prod"},
      {"%AppData%/Prod/", a + "\\Prod"},
      {"%APPDATA%", a},
      {"X\\%APPDATA%\\y", "X\\%APPDATA%\\y"},
      {"%USERHOME%\\x", h + "\\x"},
      {"~\\docs", h + "\\docs"},
      {"~/docs", h + "\\docs"},
      {"~docs", "~docs"},
      {"%NOSUCHFOLDER%\\x", "%NOSUCHFOLDER%\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Expected, T(FILENAME(c.Given))) << c.Given;
  EXPECT_TRUE(FILENAME("~docs").IsAbsolute());
  // A placeholder at the start of a join's directory is honoured.
  EXPECT_EQ(a + "\\Prod\\x.cfg", T(FILENAME(STRING("%APPDATA%\\Prod"), STRING("x.cfg"))));
  EXPECT_EQ(a + "\\x.cfg", T(FILENAME(STRING("C:\\ignored"), STRING("%APPDATA%\\x.cfg"))));
  // The table is filled by now: a second fill is refused.
  EXPECT_FALSE(FILENAME::ShellStringsInit());
}

TEST_F(FileOpsTest, TempGivesAFreshNameInTheTempFolder) {
  const testfiles::ScopedEnv temp("TEMP", dir_.string());
  const FILENAME first("<temp>");
  EXPECT_EQ(T(Root()), T(first.GetDirectory()));
  EXPECT_FALSE(first.Exists()) << "the file is not created";
  EXPECT_FALSE(first.GetName().IsEmpty());
  // Occupy the name: the next one must differ and be free.
  WriteFile(fs::path(dir_) / T(first.GetName()), "taken");
  for (const char* spelling : {"<TEMP>", "<tmp>", "<Temp>"}) {
    const FILENAME next(spelling);
    EXPECT_EQ(T(Root()), T(next.GetDirectory())) << spelling;
    EXPECT_NE(T(first), T(next)) << spelling;
    EXPECT_FALSE(next.Exists()) << spelling;
  }
  EXPECT_EQ("<temp>\\x", T(FILENAME("<temp>\\x")));
}

// ---- single files

TEST_F(FileOpsTest, AttributesAndReadOnly) {
  Put("f.txt", "x");
  fs::create_directories(dir_ / "d");
  const FILENAME file = In("f.txt"), folder = In("d"), missing = In("missing");

  EXPECT_TRUE(file.Exists());
  EXPECT_FALSE(file.IsDirectory());
  EXPECT_EQ(0u, file.GetAttributes() & (FILEATTR_DIRECTORY | FILEATTR_READONLY));
  EXPECT_TRUE(folder.Exists());
  EXPECT_TRUE(folder.IsDirectory());
  EXPECT_NE(0u, folder.GetAttributes() & FILEATTR_DIRECTORY);
  EXPECT_FALSE(missing.Exists());
  EXPECT_FALSE(missing.IsDirectory());
  EXPECT_EQ(FILEATTR_INVALID, missing.GetAttributes());
  EXPECT_FALSE(missing.SetReadOnly(true));

  ASSERT_TRUE(file.SetReadOnly(true));
  EXPECT_NE(0u, file.GetAttributes() & FILEATTR_READONLY);
  EXPECT_FALSE(file.IsDirectory());
  EXPECT_FALSE(file.Delete()) << "a read-only file is not deleted";
  EXPECT_TRUE(file.Exists());
  ASSERT_TRUE(file.SetReadOnly(false));
  EXPECT_EQ(0u, file.GetAttributes() & FILEATTR_READONLY);
  EXPECT_TRUE(file.Delete());
  EXPECT_FALSE(file.Exists());
  EXPECT_FALSE(file.Delete());

  EXPECT_FALSE(folder.MakeDir()) << "exists already";
  Put("d/inner.txt", "x");
  EXPECT_FALSE(folder.RemoveDir()) << "not empty";
  EXPECT_TRUE(In("d\\inner.txt").Delete());
  EXPECT_TRUE(folder.RemoveDir());
  EXPECT_FALSE(folder.Exists());
  EXPECT_TRUE(folder.MakeDir());
  EXPECT_TRUE(folder.IsDirectory());
  EXPECT_FALSE(In("no\\such\\parent").MakeDir());
}

TEST_F(FileOpsTest, SizeAndTime) {
  Put("five.txt", "12345");
  Put("empty.txt", "");
  EXPECT_EQ(5, In("five.txt").GetSize());
  EXPECT_EQ(0, In("empty.txt").GetSize());
  EXPECT_EQ(-1, In("missing").GetSize());
  FILENAME missing = In("missing");
  EXPECT_EQ(0, missing.GetTime());

  FILENAME file = In("five.txt");
  const int64_t first = file.GetTime();
  EXPECT_GT(first, 0);
  EXPECT_LT(std::abs(first - OSYS::TimeNow()), 24 * 3600) << "seconds since 1970";

  const fs::path path = dir_ / "five.txt";
  fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(240));
  const int64_t moved = first - 240 * 3600;
  EXPECT_EQ(first, file.GetTime()) << "cached until refreshed";
  FILENAME copy(file);
  EXPECT_EQ(first, copy.GetTime()) << "a copy carries the cache";
  EXPECT_EQ(moved, FILENAME(file.Text()).GetTime()) << "built from text: no cache";
  copy = file.Text();
  EXPECT_EQ(moved, copy.GetTime()) << "assigned from text: no cache";
  EXPECT_EQ(moved, file.GetTime(true));
  EXPECT_EQ(moved, file.GetTime());
}

TEST_F(FileOpsTest, RenameStaysInItsFolder) {
  Put("d/a.txt", "A");
  fs::create_directories(dir_ / "other");
  const FILENAME a = In("d\\a.txt");
  EXPECT_TRUE(a.Rename(In("other\\b.txt"), false));
  EXPECT_EQ("A", Get("d/b.txt"));
  EXPECT_FALSE(Has("d/a.txt"));
  EXPECT_FALSE(Has("other/b.txt"));
  EXPECT_EQ(T(In("d\\a.txt")), T(a)) << "the object keeps its text";

  // Onto an existing file: refused without replace, done with it.
  Put("d/c.txt", "C");
  const FILENAME b = In("d\\b.txt");
  EXPECT_FALSE(b.Rename(STRING("c.txt"), false));
  EXPECT_EQ("A", Get("d/b.txt"));
  EXPECT_EQ("C", Get("d/c.txt"));
  EXPECT_TRUE(b.Rename(STRING("c.txt"), true));
  EXPECT_FALSE(Has("d/b.txt"));
  EXPECT_EQ("A", Get("d/c.txt"));
  EXPECT_FALSE(In("d\\missing.txt").Rename(STRING("x.txt"), false));
}

TEST_F(FileOpsTest, RenameOntoItselfWithReplaceKeepsTheFile) {
  Put("a.txt", "keep me");
  const FILENAME a = In("a.txt");
  a.Rename(In("a.txt"), true);
  EXPECT_EQ("keep me", Get("a.txt"));
#ifdef _WIN32
  // Names differing in letter case only name the same file here.
  a.Rename(STRING("A.TXT"), true);
  EXPECT_TRUE(In("a.txt").Exists());
  EXPECT_EQ("keep me", Get("a.txt"));
#endif
}

TEST_F(FileOpsTest, Copy) {
  Put("src.txt", "source");
  Put("dst.txt", "target");
  const FILENAME source = In("src.txt");

  EXPECT_FALSE(source.Copy(In("dst.txt"), false));
  EXPECT_EQ("source", Get("src.txt"));
  EXPECT_EQ("target", Get("dst.txt"));
  EXPECT_TRUE(source.Copy(In("dst.txt"), true));
  EXPECT_EQ("source", Get("dst.txt"));

  Put("empty", "");
  EXPECT_TRUE(In("empty").Copy(In("empty.copy"), false));
  EXPECT_TRUE(Has("empty.copy"));
  EXPECT_EQ(0, In("empty.copy").GetSize());

  // Block boundaries, and bytes a text-mode copy would change.
  std::string binary;
  for (int i = 0; i < 2 * 4096 + 17; ++i) binary.push_back(char(i * 7 % 256));
  binary += "\r\n\x1a\r";
  for (size_t length : {size_t(4096), size_t(4097), binary.size()}) {
    Put("big", binary.substr(0, length));
    EXPECT_TRUE(In("big").Copy(In("big.copy"), true)) << length;
    EXPECT_EQ(binary.substr(0, length), Get("big.copy")) << length;
  }
}

TEST_F(FileOpsTest, CopyOntoItselfIsRefused) {
  Put("a.txt", "precious");
  const FILENAME a = In("a.txt");
  EXPECT_FALSE(a.Copy(a, true));
  EXPECT_EQ("precious", Get("a.txt"));
  // The same file under another spelling.
  EXPECT_FALSE(a.Copy(FILENAME(Root(), STRING(".\\a.txt")), true));
  EXPECT_EQ("precious", Get("a.txt"));
}

TEST_F(FileOpsTest, CopyFromAMissingSourceLeavesTheTarget) {
  Put("dst.txt", "target");
  EXPECT_FALSE(In("missing.txt").Copy(In("dst.txt"), true));
  EXPECT_EQ("target", Get("dst.txt"));
  EXPECT_FALSE(In("missing.txt").Copy(In("new.txt"), true));
  EXPECT_FALSE(Has("new.txt"));
}

TEST_F(FileOpsTest, FsopenModes) {
  Put("f.txt", "x");
  const std::string path = T(In("f.txt"));
  const struct {
    const char* Mode;
    bool Opens;
  } cases[] = {
      {"rb", true}, {"r", true}, {"r+b", true}, {"ab", true}, {"wb", true},
      {"b", false}, {"", false}, {"+", false},  {"t", false},
  };
  for (const auto& c : cases) {
    FILE* stream = FILENAME::fsopen(path.c_str(), c.Mode);
    EXPECT_EQ(c.Opens, stream != nullptr) << "mode \"" << c.Mode << "\"";
    if (stream) std::fclose(stream);
  }
  EXPECT_EQ(nullptr, FILENAME::fsopen(nullptr, "rb"));
  EXPECT_EQ(nullptr, FILENAME::fsopen(path.c_str(), nullptr));
  EXPECT_EQ(nullptr, FILENAME::fsopen(T(In("missing")).c_str(), "rb"));
  FILE* shared = FILENAME::fsopen(path.c_str(), "rb", SHARE_DENYNONE);
  EXPECT_NE(nullptr, shared);
  if (shared) std::fclose(shared);
}

#ifdef _WIN32
TEST_F(FileOpsTest, FsopenSharingFollowsTheMode) {
  Put("r.txt", "x");
  Put("w.txt", "x");
  const std::string r = T(In("r.txt")), w = T(In("w.txt"));
  FILE* reader = FILENAME::fsopen(r.c_str(), "rb");
  ASSERT_NE(nullptr, reader);
  FILE* second = FILENAME::fsopen(r.c_str(), "rb");
  EXPECT_NE(nullptr, second) << "readers share";
  if (second) std::fclose(second);
  FILE* writer = FILENAME::fsopen(r.c_str(), "r+b");
  EXPECT_EQ(nullptr, writer) << "a reader keeps writers out";
  if (writer) std::fclose(writer);
  std::fclose(reader);

  FILE* exclusive = FILENAME::fsopen(w.c_str(), "ab");
  ASSERT_NE(nullptr, exclusive);
  FILE* other = FILENAME::fsopen(w.c_str(), "rb");
  EXPECT_EQ(nullptr, other) << "a writer keeps everyone out";
  if (other) std::fclose(other);
  std::fclose(exclusive);
}
#endif

// ---- searches and trees

using FileTreeTest = FileOpsTest;

TEST_F(FileTreeTest, SearchReportsEachMatch) {
  Put("a.txt", "");
  Put("b.txt", "");
  Put("c.dat", "");
  fs::create_directories(dir_ / "sub.txt");
  STRING sink("untouched");
  std::set<std::string> names;
  FILESEARCH search(In("*.txt"), &sink);
  EXPECT_TRUE(search.Found);
  EXPECT_EQ(T(Root()), T(search.Directory));
  for (; search.Found; search.Next()) {
    const std::string name = T(search.CurrentName);
    names.insert(name);
    EXPECT_EQ(name, T(sink));
    EXPECT_EQ(T(In(name.c_str())), T(search.CurrentPath));
    EXPECT_EQ(name == "sub.txt", search.HasAttribute(FILEATTR_DIRECTORY)) << name;
  }
  EXPECT_EQ((std::set<std::string>{"a.txt", "b.txt", "sub.txt"}), names);
  EXPECT_TRUE(search.CurrentName.IsEmpty());
  EXPECT_TRUE(search.CurrentPath.IsEmpty());
  EXPECT_FALSE(search.HasAttribute(FILEATTR_DIRECTORY));
  EXPECT_FALSE(search.Next());

  FILESEARCH one(In("c.dat"));
  EXPECT_TRUE(one.Found);
  EXPECT_EQ("c.dat", T(one.CurrentName));
  EXPECT_FALSE(one.Next());

  STRING none("untouched");
  FILESEARCH nothing(In("*.none"), &none);
  EXPECT_FALSE(nothing.Found);
  EXPECT_TRUE(nothing.CurrentName.IsEmpty());
  EXPECT_EQ("untouched", T(none));
}

TEST_F(FileTreeTest, MakeDirectories) {
  const FILENAME deep = In("a\\b\\c\\d");
  EXPECT_TRUE(FILENAME::MakeDirectories(deep));
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c" / "d"));
  EXPECT_TRUE(FILENAME::MakeDirectories(deep)) << "already there";
  EXPECT_TRUE(FILENAME::MakeDirectories(In("a\\b\\e")));
  Put("file", "x");
  EXPECT_FALSE(FILENAME::MakeDirectories(In("file\\x")));
  EXPECT_FALSE(FILENAME::MakeDirectories(In("file")));
}

// The tree the listing tests walk: dot folders are never entered, a folder is
// entered only when its name matches the pattern too.
class FileListTest : public FileOpsTest {
 protected:
  void SetUp() override {
    FileOpsTest::SetUp();
    Put("a.txt", "a");
    Put("b.dat", "b");
    Put("sub/c.txt", "c");
    Put("sub/deeper/d.txt", "d");
    Put(".hidden/e.txt", "e");
    Put(".cache.txt/f.txt", "f");
    Put("notes.txt/g.txt", "g");
    fs::create_directories(dir_ / "empty");
  }

  std::vector<std::string> List(const char* pattern, bool recurse, int* count) {
    STRINGARRAY list;
    *count = FILENAME::ListFiles(Root(), STRING(pattern), &list, recurse);
    std::vector<std::string> entries;
    for (int i = 0; i < list.NumItems(); ++i) entries.push_back(T(list[i]));
    return entries;
  }

  std::set<std::string> Paths(std::initializer_list<const char*> relative) const {
    std::set<std::string> paths;
    for (const char* r : relative) paths.insert(T(In(r)));
    return paths;
  }
};

TEST_F(FileListTest, ListFiles) {
  const struct {
    const char* Pattern;
    bool Recurse;
    std::initializer_list<const char*> Expected;
  } cases[] = {
      {"*.txt", true, {"a.txt", "notes.txt\\g.txt", "notes.txt"}},
      {"*.*", true,
       {"a.txt", "b.dat", "sub\\c.txt", "sub\\deeper\\d.txt", "sub\\deeper", "sub", "notes.txt\\g.txt", "notes.txt",
        "empty"}},
      {"*.*", false, {"a.txt", "b.dat"}},
      {"*.txt", false, {"a.txt"}},
      {"*.none", true, {}},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.Pattern) + (c.Recurse ? " recursive" : " flat");
    int count = -1;
    const std::vector<std::string> entries = List(c.Pattern, c.Recurse, &count);
    EXPECT_EQ(Paths(c.Expected), std::set<std::string>(entries.begin(), entries.end())) << label;
    EXPECT_EQ(int(entries.size()), count) << label;
    EXPECT_EQ(count, FILENAME::ListFiles(Root(), STRING(c.Pattern), nullptr, c.Recurse)) << label;
    // Every folder comes after its contents.
    for (size_t i = 0; i < entries.size(); ++i)
      for (size_t j = i + 1; j < entries.size(); ++j)
        EXPECT_NE(0u, entries[j].rfind(entries[i] + "\\", 0)) << entries[j] << " after " << entries[i];
  }
  EXPECT_EQ(0, FILENAME::ListFiles(In("missing"), STRING("*.*"), nullptr, true));
}

TEST_F(FileTreeTest, CopyTree) {
  const std::string binary("\r\n\x1a\0zero", 8);
  Put("src/a.txt", "A");
  Put("src/sub/b.txt", "B");
  Put("src/sub/deeper/c.bin", binary);
  Put("src/.git/config", "never");
  fs::create_directories(dir_ / "src" / "empty");
  const FILENAME from = In("src"), to = In("out\\copy");

  EXPECT_TRUE(FILENAME::CopyTree(from, to, STRING("*.*"), true, false));
  EXPECT_EQ("A", Get("out/copy/a.txt"));
  EXPECT_EQ("B", Get("out/copy/sub/b.txt"));
  EXPECT_EQ(binary, Get("out/copy/sub/deeper/c.bin"));
  EXPECT_TRUE(fs::is_directory(dir_ / "out" / "copy" / "empty"));
  EXPECT_FALSE(Has("out/copy/.git"));

  // Keeping existing files: they stay, new ones arrive, and the result says not all were copied.
  Put("src/a.txt", "A2");
  Put("src/new.txt", "N");
  Put("out/copy/sub/b.txt", "local");
  EXPECT_FALSE(FILENAME::CopyTree(from, to, STRING("*.*"), true, true));
  EXPECT_EQ("A", Get("out/copy/a.txt"));
  EXPECT_EQ("local", Get("out/copy/sub/b.txt"));
  EXPECT_EQ("N", Get("out/copy/new.txt"));
  EXPECT_TRUE(FILENAME::CopyTree(from, to, STRING("*.*"), true, false));
  EXPECT_EQ("A2", Get("out/copy/a.txt"));
  EXPECT_EQ("B", Get("out/copy/sub/b.txt"));

  EXPECT_TRUE(FILENAME::CopyTree(from, In("flat"), STRING("*.*"), false, false));
  EXPECT_EQ("A2", Get("flat/a.txt"));
  EXPECT_FALSE(Has("flat/sub"));
}

TEST_F(FileTreeTest, CopyTreeTakesFoldersWithATrailingSeparator) {
  Put("src/a.txt", "A");
  Put("src/sub/b.txt", "B");
  const testfiles::Reports reports;
  EXPECT_TRUE(FILENAME::CopyTree(STRING(T(In("src")).append("\\").c_str()), In("dst"), STRING("*.*"), true, false));
  EXPECT_EQ(0, reports.Count()) << reports.LastDetails();
  EXPECT_EQ("A", Get("dst/a.txt"));
  EXPECT_EQ("B", Get("dst/sub/b.txt"));
  EXPECT_FALSE(Has("dsta.txt"));
}

TEST_F(FileTreeTest, DeleteTree) {
  Put("t/a/b/x.txt", "x");
  Put("t/a/y.dat", "y");
  Put("t/z.txt", "z");
  Put("t/.git/objects/keep", "k");
  // Folders tried: a\b, a, .git\objects, .git and t itself: a deletion, unlike a
  // listing, takes folders whose names begin with a dot, so that the tree goes.
  EXPECT_EQ(5, FILENAME::DeleteTree(In("t"), STRING("*.*"), true));
  EXPECT_FALSE(Has("t"));

  Put("u/a/b/x.txt", "x");
  fs::create_directories(dir_ / "u" / "empty");
  EXPECT_EQ(4, FILENAME::DeleteTree(In("u"), STRING("*.*"), true));
  EXPECT_FALSE(Has("u"));

  // Only matching files go; the folder itself stays because it is not empty.
  Put("v/a.txt", "a");
  Put("v/b.dat", "b");
  Put("v/sub/c.txt", "c");
  EXPECT_EQ(1, FILENAME::DeleteTree(In("v"), STRING("*.txt"), false));
  EXPECT_FALSE(Has("v/a.txt"));
  EXPECT_EQ("b", Get("v/b.dat"));
  EXPECT_EQ("c", Get("v/sub/c.txt"));
}

// Recorded names (the uninstall entry's lists, archive members) act inside
// their folder only.
TEST(FileNameTest, ContainedNames) {
  const struct {
    const char* Name;
    bool Contained;
  } cases[] = {
      {"bin/qrx.exe", true},         {"a\\b\\c.txt", true},     {"%USERDESKTOP%/x.txt", true},
      {"~$report.docx", true},       {"~/x.txt", true},            {"..data/x", true},
      {"a..b", true},                {".hidden/x", true},          {"", false},
      {"../x.txt", false},           {"a/../../x.txt", false},     {"a\\..\\..\\x", false},
      {"...", false},                {". .", false},               {"a/.. /x", false},
      {"/etc/x", false},             {"\\windows\\x", false},    {"C:/victim/x", false},
      {"C:victim", false},           {"x.txt:stream", false},      {"..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Contained, FILENAME::IsContained(STRING(c.Name))) << c.Name;
}

// Names found on disk are names, not placeholders: a product folder holding a
// folder literally called "%APPDATA%" never leads the tree operations into the
// user's real one, and "~$report.docx" is a file of that folder.
TEST_F(FileTreeTest, FoundNamesAreTakenLiterally) {
  const std::string root = T(Root());
  const PlaceholderOverride appData("%APPDATA%", root + "\\victim\\appdata\\");
  const PlaceholderOverride profile("%USERPROFILE%", root + "\\victim\\profile\\");
  const PlaceholderOverride home("%USERHOME%", root + "\\victim\\home\\");
  const std::string user = T(OSYS::GetUserName());
  for (const char* victim : {"victim/appdata/keep.txt", "victim/profile/keep.txt", "victim/home/keep.txt"})
    Put(victim, "the user's own");
  if (!user.empty()) Put(("prod/" + user + "/keep.txt").c_str(), "a folder named as the user");
  std::vector<std::string> found = {"%APPDATA%/cache.txt", "%USERPROFILE%/x.txt", "~/y.txt", "~$report.docx",
                                    "%USERNAME%/z.txt"};
#ifndef _WIN32
  found.push_back("<tmp>");  // not a name Windows allows
#endif
  for (const std::string& name : found) Put(("prod/" + name).c_str(), name);

  STRINGARRAY list;
  FILENAME::ListFiles(In("prod"), STRING("*.*"), &list, true);
  std::set<std::string> listed;
  for (int i = 0; i < list.NumItems(); ++i) listed.insert(T(list[i]));
  const std::string prod = T(In("prod"));
  for (const std::string& name : found) {
    EXPECT_EQ(1u, listed.count(prod + "\\" + WindowsForm(name))) << name;
    const size_t slash = name.find('/');
    if (slash != std::string::npos) {
      EXPECT_EQ(1u, listed.count(prod + "\\" + name.substr(0, slash))) << name;
    }
  }
  EXPECT_EQ(found.size() + 4 + (user.empty() ? 0 : 2), listed.size()) << "four folders, and a user-named one";

  EXPECT_TRUE(FILENAME::CopyTree(In("prod"), In("copy"), STRING("*.*"), true, false));
  for (const std::string& name : found) EXPECT_EQ(name, Get(("copy/" + name).c_str())) << name;
  EXPECT_FALSE(Has(("copy/%USERNAME%/keep.txt")));

  FILENAME::DeleteTree(In("prod"), STRING("*.*"), true);
  EXPECT_FALSE(Has("prod"));
  for (const char* victim : {"victim/appdata/keep.txt", "victim/profile/keep.txt", "victim/home/keep.txt"})
    EXPECT_EQ("the user's own", Get(victim)) << victim;
}

// A link inside a tree is listed, removed as a link and skipped by a copy;
// what it points to is never entered, so the folder outside stays whole.
TEST_F(FileTreeTest, LinksAreNeverEntered) {
  // product\folderlink -> outside, natively also product\filelink.txt -> outside\keep.txt
  fs::path tree = dir_;
  std::set<std::string> links = {"folderlink"};
#ifdef _WIN32
  // Wine cannot make links: scripts/wine-env made this tree on the Linux side.
  const char* wineRoot = std::getenv("ARVEX_WINE_ROOT");
  if (!wineRoot) GTEST_SKIP() << "no tree with links (ARVEX_WINE_ROOT)";
  tree = fs::path(std::string("Z:") + wineRoot + "/links/basetests");
#else
  fs::create_directories(tree / "outside" / "sub");
  fs::create_directories(tree / "product");
  WriteFile(tree / "outside" / "keep.txt", "keep\n");
  WriteFile(tree / "outside" / "sub" / "deep.txt", "deep\n");
  fs::create_directory_symlink(tree / "outside", tree / "product" / "folderlink");
  fs::create_symlink(tree / "outside" / "keep.txt", tree / "product" / "filelink.txt");
  links.insert("filelink.txt");
#endif
  WriteFile(tree / "product" / "a.txt", "a");
  const FILENAME product((tree / "product").string().c_str());
  const auto at = [&product](const char* name) { return T(FILENAME::Literal(product, STRING(name))); };

  STRINGARRAY list;
  EXPECT_EQ(int(links.size()) + 1, FILENAME::ListFiles(product, STRING("*.*"), &list, true));
  std::set<std::string> listed, expected = {at("a.txt")};
  for (int i = 0; i < list.NumItems(); ++i) listed.insert(T(list[i]));
  for (const std::string& link : links) expected.insert(at(link.c_str()));
  EXPECT_EQ(expected, listed);

  EXPECT_TRUE(FILENAME::CopyTree(product, In("copy"), STRING("*.*"), true, false));
  EXPECT_EQ("a", Get("copy/a.txt"));
  for (const std::string& link : links) EXPECT_FALSE(Has(("copy/" + link).c_str())) << link;

  // Windows removes the links themselves; Wine cannot, and leaves them.
  FILENAME::DeleteTree(product, STRING("*.*"), true);
  EXPECT_FALSE(fs::exists(tree / "product" / "a.txt"));
  EXPECT_EQ("keep\n", ReadFile(tree / "outside" / "keep.txt"));
  EXPECT_EQ("deep\n", ReadFile(tree / "outside" / "sub" / "deep.txt"));
#ifndef _WIN32
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "product")));
#endif
}

TEST_F(FileTreeTest, DeleteTreeLeavesAReadOnlyFile) {
  Put("t/keep/ro.txt", "read only");
  Put("t/keep/x.txt", "x");
  Put("t/other/y.txt", "y");
  Put("t/z.txt", "z");
  ASSERT_TRUE(In("t\\keep\\ro.txt").SetReadOnly(true));
  EXPECT_EQ(3, FILENAME::DeleteTree(In("t"), STRING("*.*"), true)) << "keep, other and t were tried";
  EXPECT_EQ("read only", Get("t/keep/ro.txt"));
  EXPECT_FALSE(Has("t/keep/x.txt"));
  EXPECT_FALSE(Has("t/other"));
  EXPECT_FALSE(Has("t/z.txt"));
}

// Its own suite, registered last, so it runs after the others here: it leaves
// the process-wide table full.
TEST(FileTableTest, FullPlaceholderTableKeepsItsEntries) {
  static const char* const names[] = {
      "%SLOT01%", "%SLOT02%", "%SLOT03%", "%SLOT04%", "%SLOT05%", "%SLOT06%", "%SLOT07%", "%SLOT08%",
      "%SLOT09%", "%SLOT10%", "%SLOT11%", "%SLOT12%", "%SLOT13%", "%SLOT14%", "%SLOT15%", "%SLOT16%",
      "%SLOT17%", "%SLOT18%", "%SLOT19%", "%SLOT20%", "%SLOT21%", "%SLOT22%", "%SLOT23%", "%SLOT24%",
      "%SLOT25%", "%SLOT26%", "%SLOT27%", "%SLOT28%", "%SLOT29%", "%SLOT30%", "%SLOT31%", "%SLOT32%",
      "%SLOT33%",
  };
  int stored = 0;
  bool full = false;
  for (int i = 0; i < int(sizeof(names) / sizeof(names[0])); ++i) {
    const std::string value = "V" + std::to_string(i) + "\\";
    EXPECT_TRUE(FILENAME::ShellStringSet(names[i], STRING(value.c_str()))) << names[i];
    const bool taken = T(FILENAME(names[i])) == "V" + std::to_string(i);
    EXPECT_FALSE(full && taken) << names[i] << " stored after the table was full";
    full = full || !taken;
    stored += taken;
  }
  EXPECT_TRUE(full);
  EXPECT_LE(stored, 32 - 8) << "the eight shell folders hold their entries";
  EXPECT_EQ("%SLOT33%\\x", T(FILENAME("%SLOT33%\\x")));
  // Names already present can still be given new values.
  EXPECT_TRUE(FILENAME::ShellStringSet(names[0], STRING("W0\\")));
  EXPECT_EQ("W0\\x", T(FILENAME("%SLOT01%\\x")));
  const PlaceholderOverride appData("%APPDATA%", "C:\\Full\\");
  EXPECT_EQ("C:\\Full\\x", T(FILENAME("%APPDATA%\\x")));
}

}  // namespace
