// A safe start: libraries saved beside setup.exe (a download folder) or in the
// current folder under the names of system libraries are never loaded, in an
// unattended run or through the wizard, even with Wine told to prefer them as
// Windows prefers files beside a program for libraries that are not known DLLs.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "setuprun.h"
#include "storedzip.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

// System libraries that the program's own imports, or the system libraries
// those load, would look for beside the program.
const char* const PLANTED_NAMES[] = {"version.dll", "winspool.drv", "uxtheme.dll", "compstui.dll", "userenv.dll",
                                     "dwmapi.dll",  "iphlpapi.dll", "dnsapi.dll",  "cryptbase.dll", "profapi.dll"};

bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

class SafeStartTest : public WizardRunTest {
 protected:
  void SetUp() override {
    WizardRunTest::SetUp();
    current_ = root_ + "\\current";
    log_ = root_ + "\\planted.log";
    CreateDirectoryA(current_.c_str(), nullptr);
    InstallProgram();
    const std::string planted = ModuleFolder() + "\\planted.dll";
    for (const char* name : PLANTED_NAMES)
      for (const std::string& folder : {app_, current_})
        ASSERT_TRUE(CopyFileA(planted.c_str(), (folder + "\\" + name).c_str(), FALSE)) << planted;
    // Wine reads its per-program library preferences from the registry.
    for (const char* program : PROGRAMS) {
      HKEY key = nullptr;
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, OverridesKey(program).c_str(), 0, nullptr, 0,
                                               KEY_ALL_ACCESS, nullptr, &key, nullptr));
      for (const char* name : PLANTED_NAMES) {
        std::string library = name;
        if (library.size() > 4 && library.compare(library.size() - 4, 4, ".dll") == 0) library.resize(library.size() - 4);
        RegSetValueExA(key, library.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("native,builtin"), 15);
      }
      RegCloseKey(key);
    }
    SetEnvironmentVariableA("ARVEX_PLANTED_LOG", log_.c_str());
    char earlier[MAX_PATH * 4] = "";
    GetCurrentDirectoryA(sizeof(earlier), earlier);
    working_ = earlier;
    SetCurrentDirectoryA(current_.c_str());
  }
  void TearDown() override {
    SetCurrentDirectoryA(working_.c_str());
    for (const char* program : PROGRAMS) RegDeleteTreeA(HKEY_CURRENT_USER, OverridesKey(program).c_str());
    SetEnvironmentVariableA("ARVEX_PLANTED_LOG", nullptr);
    WizardRunTest::TearDown();
  }

  static std::string OverridesKey(const char* program) {
    return std::string("Software\\Wine\\AppDefaults\\") + program + "\\DllOverrides";
  }

  std::string Loaded() { return Exists(log_) ? ReadAll(log_) : ""; }

  static constexpr const char* PROGRAMS[] = {"setup.exe", "msgboxapp.exe"};
  std::string current_, log_, working_;
};

TEST_F(SafeStartTest, LibrariesBesideTheProgramOrInTheCurrentFolderAreNeverLoaded) {
  // The planting works: under Wine a program that imports user32 as most
  // programs do loads the planted version.dll through it.
  if (UnderWine()) {
    ASSERT_TRUE(CopyFileA((ModuleFolder() + "\\msgboxapp.exe").c_str(), (app_ + "\\msgboxapp.exe").c_str(), FALSE));
    RunUnattended("\"" + app_ + "\\msgboxapp.exe\" quit 0");
    EXPECT_NE(Loaded().find(app_), std::string::npos) << "the planted libraries were not preferred: " << Loaded();
    DeleteFileA(log_.c_str());
  }

  WriteConfig("NoFinalPopup=1\r\n");
  {
    SCOPED_TRACE("unattended");
    EXPECT_EQ(RunUnattended("\"" + app_ + "\\setup.exe\" /VERYSILENT"), 0u);
    EXPECT_TRUE(Exists(target_ + "\\demo.txt"));
    EXPECT_EQ(Loaded(), "");
  }
  DeleteUninstallEntry();
  RemoveTree(target_);
  {
    SCOPED_TRACE("through the wizard");
    InstallWithPresets();
    EXPECT_TRUE(Exists(target_ + "\\demo.txt"));
    EXPECT_EQ(Loaded(), "");
  }
}

}  // namespace
