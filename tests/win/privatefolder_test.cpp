// The uninstaller's private folder against the real system: made below TEMP
// with a name of its own, and a change of its access list or the folder
// swapped for another of the same name is noticed before it is used.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "privatefolder.h"

namespace {

std::string Temp() {
  char temp[MAX_PATH] = {0};
  GetEnvironmentVariableA("TEMP", temp, MAX_PATH);
  return temp;
}

// Everyone may change the folder, as TEMP's inheritable entries would allow the user.
void LetEveryoneWrite(const std::string& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;OICI;FA;;;WD)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                                   SDDL_REVISION_1, &descriptor, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  EXPECT_EQ(SetNamedSecurityInfoA(const_cast<char*>(folder.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr),
            DWORD(ERROR_SUCCESS));
  LocalFree(descriptor);
}

// Another folder under the same name, the private one renamed away.
void SwapForAPlainFolder(const std::string& folder) {
  ASSERT_TRUE(MoveFileA(folder.c_str(), (folder + "-gone").c_str()));
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
}

TEST(PrivateFolder, AChangedOrSwappedFolderIsNoticed) {
  const struct {
    const char* Name;
    void (*Change)(const std::string&);
  } changes[] = {
      {"everyone may write", LetEveryoneWrite},
      {"swapped for a plain folder", SwapForAPlainFolder},
  };
  const STRING temp(Temp().c_str());
  for (const auto& c : changes) {
    SCOPED_TRACE(c.Name);
    SETUP::PROTECTION reference;
    const STRING made = SETUP::CreatePrivateFolder(temp, &reference);
    const std::string folder = made.Text();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(SETUP::IsPrivateTempFolder(made, temp)) << folder;
    EXPECT_TRUE(SETUP::PrivateFolderUnchanged(made, reference)) << folder;
    c.Change(folder);
    EXPECT_FALSE(SETUP::PrivateFolderUnchanged(made, reference)) << folder;
    RemoveDirectoryA(folder.c_str());
    RemoveDirectoryA((folder + "-gone").c_str());
  }
}

}  // namespace
