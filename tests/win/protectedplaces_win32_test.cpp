// The removal guard's answers from the file system: a protected folder is
// known by its place and by its identity on the disk, so a short name or a
// link or a second drive letter that leads to it is refused like its own name.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/strings.h"
#include "protectedplaces.h"
#include "testfiles.h"

namespace {

class ProtectedPlacesWin32Test : public testfiles::TempDirTest {
 protected:
  void TearDown() override {
    for (const std::string& link : links_) RemoveDirectoryA(link.c_str());  // never followed by the clean-up
    TempDirTest::TearDown();
  }

  // A link to a folder, or "" where the system makes none that leads there
  // (one that holds the child).
  std::string Link(const char* name, const std::string& target, const char* child) {
    const std::string link = PathOf(name);
    if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) return "";
    links_.push_back(link);
    return GetFileAttributesA((link + "\\" + child).c_str()) != INVALID_FILE_ATTRIBUTES ? link : "";
  }

  std::vector<std::string> links_;
};

// Under Wine drive Z: is the Unix root: the same folder by a second drive
// letter, which only its identity gives away ("" elsewhere).
std::string ThroughUnixRoot(const std::string& folder) {
  char prefix[MAX_PATH] = {0};
  const DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || folder.rfind("C:\\", 0) != 0) return "";
  std::string path = "Z:" + std::string(prefix) + "\\drive_c" + folder.substr(2);
  for (char& c : path)
    if (c == '/') c = '\\';
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES ? path : "";
}

TEST_F(ProtectedPlacesWin32Test, FolderKnownByPlaceAndIdentity) {
  const std::string shared = PathOf("Shared Long Folder Name");
  const std::string system = shared + "\\System Place";
  ASSERT_TRUE(CreateDirectoryA(shared.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(system.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(PathOf("Other").c_str(), nullptr));
  const SETUP::PROTECTEDPLACES guard = SETUP::ProtectedPlaces(STRINGARRAY(STRING(system.c_str()), "|"));
  char shortName[MAX_PATH] = {0};
  GetShortPathNameA(shared.c_str(), shortName, MAX_PATH);
  const std::string shortShared = shared == shortName ? "" : shortName;
  testfiles::WriteFile(system + "\\marker.txt", "marker");
  const std::string linkToShared = Link("link-to-shared", shared, "System Place");
  const std::string linkToSystem = Link("link-to-system", system, "marker.txt");
  const std::string throughUnix = ThroughUnixRoot(system);
  const struct {
    const char* Name;
    std::string Folder;
    bool May;
  } cases[] = {
      {"the protected folder", system, false},
      {"a folder holding it", shared, false},
      {"the scratch folder above both", dir_.string(), false},
      {"a neighbour", PathOf("Other"), true},
      {"a folder below it, not made yet", system + "\\Product", true},
      {"a folder beside it", shared + "\\Product", true},
      {"the holder by its short name", shortShared, false},
      {"the protected folder below the short name", shortShared + "\\System Place", false},
      {"a link to the holder", linkToShared, false},
      {"a link to the protected folder", linkToSystem, false},
      {"the protected folder through a link", linkToShared + "\\System Place", false},
      {"the protected folder through the unix root", throughUnix, false},
  };
  CreateDirectoryA((shared + "\\Product").c_str(), nullptr);
  for (const auto& c : cases) {
    if (c.Folder.empty() || c.Folder[0] == '\\') continue;  // no short names or links on this system
    EXPECT_EQ(SETUP::MayDeleteTree(STRING(c.Folder.c_str()), guard), c.May) << c.Name << ": " << c.Folder;
  }
  RemoveDirectoryA((shared + "\\Product").c_str());
}

}  // namespace
