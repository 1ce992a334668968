// The checks before the wizard, passed by each of their routes: the DAO 3.6
// engine found through every registry place the setup looks in, and the
// ActiveSync manager found through its application path. The stand-in
// engine is a library of this build; the registry is put back afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "setuprun.h"
#include "wizardrun.h"

namespace {

constexpr DWORD EXIT_NOT_STARTED = 1;
// The setup reads these in the 32-bit view, as the shipped program does.
constexpr REGSAM VIEW = KEY_WOW64_32KEY;
const char* const SHARED_TOOLS = "Software\\Microsoft\\Shared Tools";
const char* const APP_PATH = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAppMgr.exe";

bool KeyExists(const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | VIEW, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// Keys of the local machine as they were: on destruction each gets its
// values back, and a key that was not there goes (the setup creates the keys
// it reads). Parents are named before their subkeys.
class REGISTRYGUARD {
 public:
  explicit REGISTRYGUARD(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      SAVED saved;
      saved.Key = key;
      HKEY handle = nullptr;
      saved.Existed = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | VIEW, &handle) == ERROR_SUCCESS;
      for (DWORD index = 0; saved.Existed; ++index) {
        char name[16384];
        BYTE data[65536];
        DWORD nameSize = sizeof(name), dataSize = sizeof(data), type = 0;
        if (RegEnumValueA(handle, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        saved.Values.push_back({name, type, std::string(reinterpret_cast<char*>(data), dataSize)});
      }
      if (handle) RegCloseKey(handle);
      saved_.push_back(saved);
    }
  }

  ~REGISTRYGUARD() {
    for (auto key = saved_.rbegin(); key != saved_.rend(); ++key) {
      if (!key->Existed) {
        const size_t cut = key->Key.find_last_of('\\');
        HKEY parent = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key->Key.substr(0, cut).c_str(), 0, KEY_ALL_ACCESS | VIEW, &parent) ==
            ERROR_SUCCESS) {
          RegDeleteTreeA(parent, key->Key.substr(cut + 1).c_str());
          RegCloseKey(parent);
        }
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key->Key.c_str(), VIEW, 0);
        continue;
      }
      HKEY handle = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key->Key.c_str(), 0, KEY_ALL_ACCESS | VIEW, &handle) != ERROR_SUCCESS)
        continue;
      for (;;) {
        char name[16384];
        DWORD nameSize = sizeof(name);
        if (RegEnumValueA(handle, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (RegDeleteValueA(handle, name) != ERROR_SUCCESS) break;
      }
      for (const VALUE& value : key->Values)
        RegSetValueExA(handle, value.Name.c_str(), 0, value.Type, reinterpret_cast<const BYTE*>(value.Data.data()),
                       DWORD(value.Data.size()));
      RegCloseKey(handle);
    }
  }

  REGISTRYGUARD(const REGISTRYGUARD&) = delete;
  REGISTRYGUARD& operator=(const REGISTRYGUARD&) = delete;

  // A text value; an empty one is deleted instead.
  static void Set(const std::string& key, const char* name, const std::string& text) {
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | VIEW,
                                             nullptr, &handle, nullptr));
    if (text.empty())
      RegDeleteValueA(handle, name);
    else
      RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    RegCloseKey(handle);
  }

 private:
  struct VALUE {
    std::string Name;
    DWORD Type;
    std::string Data;
  };
  struct SAVED {
    std::string Key;
    bool Existed = false;
    std::vector<VALUE> Values;
  };
  std::vector<SAVED> saved_;
};

class PrerequisitesTest : public WizardRunTest {
 protected:
  // A file below the test's folder, its folders made: a copy of the file
  // given, or the text.
  void Place(const std::string& path, const std::string& copyOf, const std::string& text = "") {
    for (size_t at = path.find('\\', root_.size() + 1); at != std::string::npos; at = path.find('\\', at + 1))
      CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    if (copyOf.empty())
      WriteAll(path, text);
    else
      ASSERT_TRUE(CopyFileA(copyOf.c_str(), path.c_str(), FALSE)) << copyOf;
  }

  // The stand-in engine: a library of this build, loadable like any other.
  void PlaceLibrary(const std::string& path) { Place(path, BuildSetupFolder() + "\\setupenglish.dll"); }

  DWORD InstallSilently() { return RunUnattended("\"" + app_ + "\\setup.exe\" /VERYSILENT"); }

  // Undoes an installation that went ahead, for the next case.
  void Uninstall(const std::string& folder) {
    DeleteUninstallEntry();
    RemoveTree(folder);
  }
};

// Every place of the DAO 3.6 engine, each alone holding a loadable library,
// lets the installation go on; the places that hold none stop it.
TEST_F(PrerequisitesTest, DaoEngineFoundByEachRoute) {
  InstallProgram();
  const std::vector<std::string> places = {SHARED_TOOLS, std::string(SHARED_TOOLS) + "\\dao360.dll",
                                           std::string(SHARED_TOOLS) + "\\dao350.dll",
                                           std::string(SHARED_TOOLS) + "\\DAO350"};
  std::vector<bool> existed;
  for (const std::string& key : places) existed.push_back(KeyExists(key));
  {
    REGISTRYGUARD guard(places);
    struct CASE {
      const char* Name;
      const char* CheckDll;
      const char* SharedFilesDir;  // the values, below the case's folder; nullptr: none
      const char* Dao360;
      const char* Dao350;
      const char* Dao350Second;
      std::vector<const char*> Libraries;  // the stand-in engine, below the case's folder
      const char* NotALibrary;             // a file of that name that is none
      DWORD ExitCode;
    } cases[] = {
        {"the shared-files folder", "DAO360", "\\Shared\\", nullptr, nullptr, nullptr, {"\\Shared\\DAO\\dao360.dll"},
         nullptr, 0},
        {"dao360.dll's path after a shared-files folder without it", "dao360", "\\Shared\\", "\\dao\\dao360.dll",
         nullptr, nullptr, {"\\dao\\dao360.dll"}, nullptr, 0},
        {"dao350.dll's path: the 3.6 engine beside the 3.5 one", "other|Dao360", nullptr, nullptr,
         "\\dao\\dao350.dll", nullptr, {"\\dao\\dao360.dll"}, nullptr, 0},
        {"DAO350's path, in capitals", "DAO360", nullptr, nullptr, nullptr, "\\dao\\DAO350.DLL",
         {"\\dao\\dao360.dll"}, nullptr, 0},
        {"the 3.5 engine alone", "DAO360", nullptr, nullptr, nullptr, "\\dao\\dao350.dll", {"\\dao\\dao350.dll"},
         nullptr, EXIT_NOT_STARTED},
        {"a dao360.dll that is no library", "DAO360", nullptr, "\\dao\\dao360.dll", nullptr, nullptr, {},
         "\\dao\\dao360.dll", EXIT_NOT_STARTED},
        {"no engine asked for", "other|dao350", nullptr, nullptr, nullptr, nullptr, {}, nullptr, 0},
    };
    int number = 0;
    for (const CASE& c : cases) {
      SCOPED_TRACE(c.Name);
      const std::string folder = root_ + "\\case" + std::to_string(++number);
      const auto at = [&folder](const char* relative) { return relative ? folder + relative : std::string(); };
      REGISTRYGUARD::Set(places[0], "SharedFilesDir", at(c.SharedFilesDir));
      REGISTRYGUARD::Set(places[1], "Path", at(c.Dao360));
      REGISTRYGUARD::Set(places[2], "Path", at(c.Dao350));
      REGISTRYGUARD::Set(places[3], "Path", at(c.Dao350Second));
      for (const char* library : c.Libraries) ASSERT_NO_FATAL_FAILURE(PlaceLibrary(folder + library));
      if (c.NotALibrary) {
        ASSERT_NO_FATAL_FAILURE(Place(folder + c.NotALibrary, "", "not a library"));
      }
      WriteConfig(std::string("CheckDll=") + c.CheckDll + "\r\n");
      EXPECT_EQ(c.ExitCode, InstallSilently());
      EXPECT_EQ(c.ExitCode == 0, Exists(target_ + "\\demo.txt"));
      Uninstall(target_);
    }
  }
  for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(existed[i], KeyExists(places[i])) << places[i];
}

// The ActiveSync manager found through its application path: the product
// goes into a folder beside it, and the manager is handed the product's
// pcinstall.ini. A path naming no file is no manager.
TEST_F(PrerequisitesTest, ActiveSyncManagerFoundThroughItsApplicationPath) {
  InstallProgram();
  const bool existed = KeyExists(APP_PATH);
  {
    REGISTRYGUARD guard({"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths", APP_PATH});
    const std::string manager = root_ + "\\ActiveSync\\CEAppMgr.exe";
    // The tests' service program stands in: it records its argument and folder.
    ASSERT_NO_FATAL_FAILURE(Place(manager, ModuleFolder() + "\\service.exe"));
    WriteConfig("ActiveSyncInstall=1\r\n");
    struct CASE {
      const char* Name;
      std::string Value;
      DWORD ExitCode;
    } cases[] = {
        {"an existing manager", manager, 0},
        {"a path naming no file", root_ + "\\Elsewhere\\CEAppMgr.exe", EXIT_NOT_STARTED},
        {"an empty path", "", EXIT_NOT_STARTED},
    };
    const std::string product = Folder(manager) + "\\" + product_;
    // The stand-in writes its calls into its current folder, which is the setup's.
    const std::string calls = app_ + "\\service-calls.txt";
    for (const CASE& c : cases) {
      SCOPED_TRACE(c.Name);
      REGISTRYGUARD::Set(APP_PATH, "", c.Value);
      DeleteFileA(calls.c_str());
      EXPECT_EQ(c.ExitCode, InstallSilently());
      if (c.ExitCode != 0) {
        EXPECT_FALSE(Exists(product));
        EXPECT_EQ(ReadAll(calls), "");
        continue;
      }
      EXPECT_EQ(ReadAll(product + "\\demo.txt"), "demo");
      EXPECT_FALSE(Exists(target_));
      EXPECT_EQ(EntryValue("UninstallPath"), product);
      // Started once, with the product's pcinstall.ini.
      const std::string started = ReadAll(calls);
      EXPECT_EQ(started.rfind(product + "\\pcinstall.ini ", 0), 0u) << started;
      EXPECT_EQ(std::count(started.begin(), started.end(), '\n'), 1) << started;
      Uninstall(product);
    }
  }
  EXPECT_EQ(existed, KeyExists(APP_PATH));
}

}  // namespace
