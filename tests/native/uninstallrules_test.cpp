// The uninstaller's rules that need no window: list elements, protected
// files, which folder trees "remove everything" may delete, the private folder.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "uninstallrules.h"

namespace {

std::string Joined(const STRINGARRAY& elements) {
  std::string text;
  for (const STRING& element : elements) text += std::string("[") + element.Text() + "]";
  return text;
}

STRINGARRAY Array(std::initializer_list<STRING> items) {
  STRINGARRAY array;
  for (const STRING& item : items) array.Add(item);
  return array;
}

TEST(UninstallRules, ListElementsKeepEmptyPositions) {
  const struct {
    const char* List;
    const char* Elements;
  } cases[] = {
      {"", ""},
      {"a", "[a]"},
      {"a|b|c", "[a][b][c]"},
      {"a||c", "[a][][c]"},  // an empty element counts as a position
      {"a|", "[a][]"},
      {"|a", "[][a]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Joined(SETUP::ListElements(STRING(c.List))), c.Elements) << c.List;
}

// The folders "remove everything" empties one by one: each once, with the
// folders above it that hold no file of their own, and every folder before
// the one holding it, or the holder would not be empty when its turn came.
TEST(UninstallRules, FoldersDeepestFirst) {
  const struct {
    std::vector<const char*> Files;
    const char* Folders;
  } cases[] = {
      {{"a.txt", "b.txt"}, ""},                                    // the product's folder itself is not listed
      {{"bin/a.exe", "bin/b.dll", "bin\\c.dll"}, "[bin]"},         // either separator, each folder once
      {{"include/x/y/z.h"}, "[include\\x\\y][include\\x][include]"},  // the folders above it too
      {{"lib/debug/.build-id/ab/1.debug", "lib/libc.so", "lib/debug/.build-id/cd/2.debug"},
       "[lib\\debug\\.build-id\\ab][lib\\debug\\.build-id\\cd][lib\\debug\\.build-id][lib\\debug][lib]"},
      {{"Doc/a.txt", "x.txt", "DOC/b.txt"}, "[Doc]"},  // letter case ignored, also apart
  };
  for (const auto& c : cases) {
    STRINGARRAY files;
    for (const char* file : c.Files) files.Add(STRING(file));
    EXPECT_EQ(Joined(SETUP::FoldersDeepestFirst(files)), c.Folders) << c.Files.front();
  }
}

TEST(UninstallRules, ProtectedFilesByTheirNamePart) {
  const struct {
    const char* Recorded;
    const char* Protect;
    bool Protected;
  } cases[] = {
      {"bin/qrx.exe", "qrx.exe", true},   // archive names use slashes
      {"bin\\QRX.EXE", "qrx.exe", true},  // letter case ignored
      {"qrx.exe", "other.dll|qrx.exe", true},
      {"bin/qrx.exe", "bin/qrx.exe", false},  // only the name part is compared
      {"bin/qrx.exe.bak", "qrx.exe", false},
      {"bin/qrx.exe", "", false},
      {"bin/qrx.exe", "|", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SETUP::IsProtectedFile(STRING(c.Recorded), STRING(c.Protect)), c.Protected)
        << c.Recorded << " / " << c.Protect;
}

TEST(UninstallRules, RemoveEverythingOnlyInTheProductsOwnFolder) {
  const STRINGARRAY system = Array({STRING("C:\\Windows"), STRING("C:\\Program Files\\"),
                                      STRING("C:\\users\\root\\AppData\\Roaming"),
                                      STRING("C:\\users\\root\\Desktop")});
  const struct {
    const char* Folder;
    bool Owned;
  } cases[] = {
      {"C:\\Program Files\\Arvex\\Demo", true},
      {"C:\\Program Files\\Arvex\\Demo\\", true},
      {"D:\\Tools\\Demo", true},
      {"C:\\Program Files", false},     // the program-files folder itself (empty InstallPath)
      {"C:\\program files\\", false},   // in any letter case, with a trailing separator
      {"C:\\Program Files\\..", false},  // not a plain folder below it
      {"C:\\", false},
      {"C:", false},
      {"D:\\", false},
      {"\\\\server\\share", false},
      {"\\\\server\\share\\Demo", true},
      {"C:\\Windows", false},
      {"C:\\users", false},             // it holds a shell folder
      {"C:\\users\\root\\AppData\\Roaming", false},
      {"C:\\users\\root\\AppData\\Roaming\\Arvex\\Demo", true},
      {"C:\\Program Files Old", true},  // a neighbour with the same beginning
      {"Demo", false},                  // relative
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SETUP::OwnsFolderTree(STRING(c.Folder), system), c.Owned) << c.Folder;
}

// Every spelling of a place comes out as one text.
TEST(UninstallRules, CanonicalFolderSpellsAPlaceOneWay) {
  const struct {
    const char* Spelling;
    const char* Canonical;
  } cases[] = {
      {"C:\\Windows", "C:\\Windows"},
      {"C:\\Windows\\", "C:\\Windows"},
      {"C:\\\\Windows", "C:\\Windows"},
      {"C:\\Windows\\\\System32", "C:\\Windows\\System32"},
      {"C:\\Windows.", "C:\\Windows"},
      {"C:\\Windows. .", "C:\\Windows"},
      {"C:\\Windows \\System32.\\", "C:\\Windows\\System32"},
      {"\\\\?\\C:\\Windows", "C:\\Windows"},
      {"\\\\?\\c:\\windows\\", "c:\\windows"},
      {"\\\\.\\C:\\Windows", "C:\\Windows"},
      {"\\??\\C:\\Windows", "C:\\Windows"},
      {"\\\\?\\UNC\\server\\share\\Apps", "\\\\server\\share\\Apps"},
      {"\\\\?\\unc\\server\\share", "\\\\server\\share"},
      {"C:/Windows/", "C:\\Windows"},
      {"C:\\Windows\\.\\System32\\..", "C:\\Windows"},
      {"C:\\Apps\\..\\..\\..\\Windows", "C:\\Windows"},  // ".." stops at the drive
      {"\\\\server\\share\\..\\..\\Apps", "\\\\server\\share\\Apps"},
      {"\\\\server\\\\share\\Apps", "\\\\server\\share\\Apps"},
      {"C:\\", "C:"},
      {"C:\\Program Files\\Arvex\\Demo", "C:\\Program Files\\Arvex\\Demo"},
      {"C:\\PROGRA~1\\Demo", "C:\\PROGRA~1\\Demo"},  // a short name needs the file system
      {"", ""},
      {"\\\\", "\\\\"},             // a server's place without a server
      {"\\\\?\\", ""},              // the prefix and nothing after it
      {"C:\\ \\Apps", "C:\\Apps"},  // a component of blanks only
      {"C:\\Apps\\..", "C:"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(SETUP::CanonicalFolder(STRING(c.Spelling)).Text(), c.Canonical) << c.Spelling;
}

// The spellings a folder typed or given with /DIR must not have.
TEST(UninstallRules, PlainFolderTexts) {
  const struct {
    const char* Folder;
    bool Plain;
  } cases[] = {
      {"C:\\Program Files\\Arvex\\Demo", true},
      {"C:\\Program Files\\Arvex\\Demo\\", true},
      {"c:/program files/arvex/demo", true},
      {"\\\\server\\share\\Demo", true},
      {"C:\\Apps\\Demo.v2", true},
      {"C:\\Apps\\ Demo", true},  // a leading blank is part of the name
      {"C:\\\\Apps\\Demo", false},
      {"C:\\Apps\\Demo\\\\", false},
      {"C://Apps", false},
      {"\\\\server\\share\\\\Demo", false},
      {"\\\\\\server\\share", false},
      {"C:\\Apps\\Demo.", false},
      {"C:\\Apps.\\Demo", false},
      {"C:\\Apps\\Demo ", false},
      {"C:\\Apps \\Demo", false},
      {"C:\\Apps\\.\\Demo", false},
      {"C:\\Apps\\..\\Demo", false},
      {"C:\\Apps\\...", false},
      {"\\\\?\\C:\\Apps\\Demo", false},
      {"\\\\?\\UNC\\server\\share\\Demo", false},
      {"\\\\.\\C:\\Apps\\Demo", false},
      {"\\??\\C:\\Apps\\Demo", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SETUP::IsPlainFolderText(STRING(c.Folder)), c.Plain) << c.Folder;
}

// A protected place in any spelling, on either side of the comparison, is refused.
TEST(UninstallRules, RemoveEverythingComparesPlacesNotSpellings) {
  const STRINGARRAY system = Array({STRING("C:\\Windows"), STRING("c:/users/root/music/"),
                                      STRING("\\\\?\\C:\\Users\\Public\\Downloads"), STRING("C:\\\\ProgramData."),
                                      STRING("\\\\?\\UNC\\server\\share\\Profiles\\root")});
  const char* const refused[] = {
      "C:\\\\windows",  "C:\\windows.",  "C:\\windows ",  "C:\\windows. ", "\\\\?\\C:\\windows",
      "\\\\?\\C:\\",    "\\\\.\\C:\\Windows", "c:\\WINDOWS", "C:/windows/",  "C:\\Apps\\..\\Windows",
      "C:\\Windows\\.", "C:\\Users\\root\\Music", "C:\\users\\root\\music\\.", "C:\\Users\\root",
      "C:\\Users\\Public\\Downloads", "C:\\USERS\\PUBLIC", "C:\\ProgramData", "C:\\ProgramData..",
      "\\\\server\\share\\Profiles", "\\\\?\\UNC\\server\\share\\Profiles\\root", "\\\\server\\share\\\\Profiles",
  };
  for (const char* folder : refused) EXPECT_FALSE(SETUP::OwnsFolderTree(STRING(folder), system)) << folder;
  const char* const owned[] = {
      "C:\\Program Files\\Arvex\\Demo", "c:/program files/arvex/demo/", "C:\\Users\\root\\Music Tools",
      "C:\\Users\\Public\\Downloads\\Arvex", "\\\\server\\share\\Profiles\\rootless",
  };
  for (const char* folder : owned) EXPECT_TRUE(SETUP::OwnsFolderTree(STRING(folder), system)) << folder;
}

TEST(UninstallRules, PrivateFolderLiesDirectlyInTemp) {
  const STRING temp("C:\\users\\root\\Temp");
  const struct {
    const char* Folder;
    bool Private;
  } cases[] = {
      {"C:\\users\\root\\Temp\\ArvexUninstall-12-0", true},
      {"c:\\USERS\\root\\temp\\arvexuninstall-12-0", true},
      {"C:\\users\\root\\Temp", false},  // TEMP itself: never marked as a whole
      {"C:\\users\\root\\Temp\\Other", false},
      {"C:\\users\\root\\Temp\\ArvexUninstall-", false},
      {"C:\\users\\root\\Temp\\x\\ArvexUninstall-1-0", false},
      {"C:\\Program Files\\Arvex\\Demo", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SETUP::IsPrivateTempFolder(STRING(c.Folder), temp), c.Private) << c.Folder;
  EXPECT_FALSE(SETUP::IsPrivateTempFolder(STRING("C:\\Temp\\ArvexUninstall-1-0"), STRING("")));
}

TEST(UninstallRules, PrivateFolderNameIsTheRandomBytesInHex) {
  const uint8_t random[16] = {0x00, 0x01, 0x7f, 0x80, 0xab, 0xff, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x90, 0xc0, 0xfe};
  const STRING name = SETUP::PrivateFolderName(random, 16);
  EXPECT_STREQ(name.Text(), "ArvexUninstall-00017f80abff1020304050607090c0fe");
  const uint8_t other[16] = {0x00, 0x01, 0x7f, 0x80, 0xab, 0xff, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x90, 0xc0, 0xff};
  EXPECT_FALSE(SETUP::PrivateFolderName(other, 16) == name);  // the last byte counts too
  EXPECT_TRUE(SETUP::IsPrivateTempFolder(STRING("C:\\Temp\\") || name, STRING("C:\\Temp")));
}

// What the folder grants: write only to SYSTEM and Administrators when
// elevated; the user, Users, Everyone and Authenticated Users read and run at most.
TEST(UninstallRules, PrivateFolderProtectionGrantsWriteToTheSystemOnly) {
  const STRING user("S-1-5-21-1-2-3-1000");
  const SETUP::PROTECTION elevated = SETUP::PrivateFolderProtection(user, true);
  EXPECT_STREQ(elevated.Owner.Text(), "S-1-5-32-544");
  EXPECT_TRUE(elevated.Protected);
  const struct {
    const char* Sid;
    bool Writes;
  } cases[] = {
      {"S-1-5-18", true},       // SYSTEM
      {"S-1-5-32-544", true},   // Administrators
      {"S-1-5-21-1-2-3-1000", false},
      {"S-1-5-32-545", false},  // Users
      {"S-1-1-0", false},       // Everyone
      {"S-1-5-11", false},      // Authenticated Users
  };
  for (const auto& c : cases) EXPECT_EQ(SETUP::GrantsWrite(elevated, STRING(c.Sid)), c.Writes) << c.Sid;
  for (const SETUP::ACCESSENTRY& entry : elevated.Entries) EXPECT_EQ(entry.Flags, 0x03) << entry.Sid.Text();

  // Without administrator rights the user must write the files himself.
  const SETUP::PROTECTION plain = SETUP::PrivateFolderProtection(user, false);
  EXPECT_TRUE(plain.Owner == user);
  EXPECT_TRUE(SETUP::GrantsWrite(plain, user));
  EXPECT_FALSE(SETUP::GrantsWrite(plain, STRING("S-1-5-32-545")));
}

// A folder whose contents the setup acts on is trusted only when nobody but
// the system, the Administrators and the user running the setup may change it.
TEST(UninstallRules, KeptFolderTrustsNoOtherWriter) {
  const STRING user("S-1-5-21-1-2-3-1000");
  const SETUP::PROTECTION kept = SETUP::PrivateFolderProtection(user, true);
  const struct {
    const char* Name;
    void (*Change)(SETUP::PROTECTION&);
    bool Kept;
  } cases[] = {
      {"as made, elevated", [](SETUP::PROTECTION&) {}, true},
      {"as made, owned by the user", [](SETUP::PROTECTION& p) { p.Owner = STRING("S-1-5-21-1-2-3-1000"); }, true},
      {"parent's entries apply", [](SETUP::PROTECTION& p) { p.Protected = false; }, false},
      {"owned by another user", [](SETUP::PROTECTION& p) { p.Owner = STRING("S-1-5-21-9-9-9-1001"); }, false},
      {"no owner read", [](SETUP::PROTECTION& p) { p.Owner = STRING(""); }, false},
      {"Users may add files",
       [](SETUP::PROTECTION& p) { p.Entries.push_back({STRING("S-1-5-32-545"), 0x0002, 0, 0x03}); }, false},
      {"Everyone full access",
       [](SETUP::PROTECTION& p) { p.Entries.push_back({STRING("S-1-1-0"), 0x001F01FF, 0, 0x03}); }, false},
      {"Everyone denied writing", [](SETUP::PROTECTION& p) { p.Entries.push_back({STRING("S-1-1-0"), 0x0002, 1, 0}); },
       true},
      {"Users read and run",
       [](SETUP::PROTECTION& p) { p.Entries.push_back({STRING("S-1-5-32-545"), 0x001200A9, 0, 0x03}); }, true},
  };
  for (const auto& c : cases) {
    SETUP::PROTECTION found = kept;
    c.Change(found);
    EXPECT_EQ(SETUP::KeptFromOthers(found, user), c.Kept) << c.Name;
  }
}

TEST(UninstallRules, ChangedProtectionIsNoticed) {
  const STRING user("S-1-5-21-1-2-3-1000");
  const SETUP::PROTECTION set = SETUP::PrivateFolderProtection(user, true);
  SETUP::PROTECTION reordered = set;
  std::swap(reordered.Entries[0], reordered.Entries[2]);
  EXPECT_TRUE(SETUP::SameProtection(set, set));
  EXPECT_TRUE(SETUP::SameProtection(set, reordered));

  const struct {
    const char* Name;
    void (*Change)(SETUP::PROTECTION&);
  } changes[] = {
      {"owned by the user", [](SETUP::PROTECTION& p) { p.Owner = STRING("S-1-5-21-1-2-3-1000"); }},
      {"inherits from TEMP", [](SETUP::PROTECTION& p) { p.Protected = false; }},
      {"user may write", [](SETUP::PROTECTION& p) { p.Entries[2].Mask |= 0x2; }},
      {"entry not inherited", [](SETUP::PROTECTION& p) { p.Entries[1].Flags = 0; }},
      {"allowing turned denying", [](SETUP::PROTECTION& p) { p.Entries[0].Type = 1; }},
      {"an entry more", [](SETUP::PROTECTION& p) { p.Entries.push_back({STRING("S-1-1-0"), 0x1200A9, 0, 3}); }},
      {"an entry less", [](SETUP::PROTECTION& p) { p.Entries.pop_back(); }},
      {"one entry twice, one missing", [](SETUP::PROTECTION& p) { p.Entries[2] = p.Entries[1]; }},
  };
  for (const auto& c : changes) {
    SETUP::PROTECTION found = set;
    c.Change(found);
    EXPECT_FALSE(SETUP::SameProtection(set, found)) << c.Name;
  }
}

}  // namespace
