// REGISTRY against the real registry: key paths, the open modes, values written
// and read back byte for byte, deleting values and keys, and the 32-bit view.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/arvex.h"
#include "base/registry.h"
#include "base/strings.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

const char TEST_ROOT[] = "Software\\ArvexTest";

// One value as the registry holds it.
struct RAWVALUE {
  bool Found = false;
  DWORD Type = REG_NONE;
  std::string Bytes;
};

RAWVALUE QueryRaw(HKEY root, const std::string& path, const char* name, REGSAM view = KEY_WOW64_32KEY) {
  RAWVALUE value;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return value;
  char data[1024];
  DWORD size = sizeof(data);
  value.Found = RegQueryValueExA(key, name, nullptr, &value.Type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS;
  if (value.Found) value.Bytes.assign(data, size);
  RegCloseKey(key);
  return value;
}

bool KeyExists(HKEY root, const std::string& path, REGSAM view = KEY_WOW64_32KEY) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A key of its own below Software\ArvexTest for each test, removed with everything below it afterwards.
class RegistryTest : public testfiles::TempCurrentDirTest {
 protected:
  void SetUp() override {
    TempCurrentDirTest::SetUp();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    unique_ = std::string(info->name()) + "-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    for (char& c : unique_)
      if (c == '/') c = '_';
    base_ = std::string(TEST_ROOT) + "\\" + unique_;
  }

  void TearDown() override {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      REGISTRY parent(root, TEST_ROOT, nullptr, REGISTRY_READ);
      if (parent.IsOpen()) parent.DeleteKey(unique_.c_str(), true);
      EXPECT_FALSE(KeyExists(root, base_)) << "left behind: " << base_;
      REGISTRY software(root, "Software", nullptr, REGISTRY_READ);
      software.DeleteKey("ArvexTest", false);  // only once no other test's key is left in it
    }
    TempCurrentDirTest::TearDown();
  }

  std::string unique_;  // this test's key name below Software\ArvexTest
  std::string base_;    // Software\ArvexTest\<unique>
};

TEST(RegistryKeyPathTest, JoinsBaseKeyAndApplication) {
  struct CASE {
    const char* Base;
    const char* Application;
    const char* Expected;
  };
  const CASE cases[] = {
      {"Software\\Arvex", "QRX5", "Software\\Arvex\\QRX5"},
      {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\", "QRX5",
       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QRX5"},
      {"Software\\Arvex", "\\\\QRX5", "Software\\Arvex\\QRX5"},
      {"Software\\Arvex\\", "\\QRX5", "Software\\Arvex\\QRX5"},
      {"Software\\Arvex", "QRX5\\\\", "Software\\Arvex\\QRX5"},
      {"Software\\Arvex", "QRX5\\Sub", "Software\\Arvex\\QRX5\\Sub"},
      {"Software\\Arvex", "", "Software\\Arvex"},
      {"Software\\Arvex\\", "\\", "Software\\Arvex"},
      // Without an application the base key is taken as given.
      {"Software\\Arvex", nullptr, "Software\\Arvex"},
      {"Software\\Arvex\\", nullptr, "Software\\Arvex\\"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.Base) + " + " + (c.Application ? c.Application : "<none>"));
    EXPECT_TRUE(testfiles::HoldsText(REGISTRY::KeyPath(c.Base, c.Application), c.Expected));
  }
}

TEST_F(RegistryTest, ConstructorCreatesTheKeyAndItsParentsUnderTheNamedRoot) {
  // HKCU named by 1 and by its handle (as callers pass it).
  const intptr_t users[] = {REGISTRY_CURRENTUSER, reinterpret_cast<intptr_t>(HKEY_CURRENT_USER)};
  for (intptr_t user : users) {
    const std::string application = "\\App" + std::to_string(user) + "\\Deeper\\";
    const testfiles::Reports reports;
    {
      REGISTRY reg(application.c_str(), base_.c_str(), user);
      ASSERT_TRUE(reg.IsOpen());
      EXPECT_TRUE(testfiles::HoldsText(reg.Path, (base_ + "\\App" + std::to_string(user) + "\\Deeper").c_str()));
      EXPECT_TRUE(reg.Write("probe", "here"));
    }
    EXPECT_EQ(0, reports.Count());
    const RAWVALUE probe = QueryRaw(HKEY_CURRENT_USER, base_ + "\\App" + std::to_string(user) + "\\Deeper", "probe");
    EXPECT_TRUE(probe.Found) << user;
  }
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base_));
}

TEST_F(RegistryTest, ConstructorReportsAnApplicationNameInAngleBrackets) {
  const testfiles::Reports reports;
  REGISTRY reg("<self>", base_.c_str(), REGISTRY_CURRENTUSER);
  EXPECT_EQ(1, reports.Count());
  EXPECT_NE(std::string::npos, reports.LastDetails().find("app[0]!='<'")) << reports.LastDetails();
}

TEST_F(RegistryTest, ValuesAreStoredWithTheirTypeAndExactBytes) {
  REGISTRY reg(nullptr, base_.c_str(), REGISTRY_CURRENTUSER);
  ASSERT_TRUE(reg.IsOpen());
  const char binary[] = {'\0', '\x01', '\x7f', '\xff', '\0'};
  ASSERT_TRUE(reg.Write("text", "Hello world"));
  ASSERT_TRUE(reg.Write("empty", ""));
  ASSERT_TRUE(reg.Write("binary", binary, int(sizeof(binary))));
  ASSERT_TRUE(reg.Write("nobytes", binary, 0));
  ASSERT_TRUE(reg.Write("number", uint32_t(0x12345678)));
  ASSERT_TRUE(reg.Write("big", uint32_t(0xFFFFFFFF)));

  struct CASE {
    const char* Name;
    DWORD Type;
    std::string Bytes;
  };
  const CASE cases[] = {
      {"text", REG_SZ, std::string("Hello world", 12)},  // with its terminating zero
      {"empty", REG_SZ, std::string("\0", 1)},
      {"binary", REG_BINARY, std::string(binary, sizeof(binary))},
      {"nobytes", REG_BINARY, std::string()},
      {"number", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
      {"big", REG_DWORD, std::string("\xff\xff\xff\xff", 4)},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Name);
    const RAWVALUE raw = QueryRaw(HKEY_CURRENT_USER, base_, c.Name);
    ASSERT_TRUE(raw.Found);
    EXPECT_EQ(c.Type, raw.Type);
    EXPECT_EQ(c.Bytes, raw.Bytes);
  }
}

TEST_F(RegistryTest, ReadIntoAStringTakesTheBytesAndDropsTrailingZerosOfText) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr));
  struct CASE {
    const char* Name;
    DWORD Type;
    std::string Stored;
    std::string Expected;
  };
  const CASE cases[] = {
      {"one zero", REG_SZ, std::string("abc\0", 4), "abc"},
      {"two zeros", REG_SZ, std::string("abc\0\0", 5), "abc"},
      {"no zero", REG_SZ, "abc", "abc"},
      {"inner zero", REG_SZ, std::string("ab\0cd\0", 6), std::string("ab\0cd", 5)},
      {"only zeros", REG_SZ, std::string("\0\0", 2), std::string("\0", 1)},  // one byte always remains
      {"expand", REG_EXPAND_SZ, std::string("%TEMP%\0\0", 8), "%TEMP%"},
      {"binary", REG_BINARY, std::string("\x01\0\x02\0\0", 5), std::string("\x01\0\x02\0\0", 5)},
      {"dword", REG_DWORD, std::string("\x07\0\0\0", 4), std::string("\x07\0\0\0", 4)},
      // The file list of a product of a few thousand files: read whole, never lost.
      {"at the first size", REG_SZ, std::string(8191, 'f') + '\0', std::string(8191, 'f')},
      {"just over", REG_SZ, std::string(8193, 'g') + '\0', std::string(8193, 'g')},
      {"long list", REG_SZ, std::string(300000, 'h') + '\0', std::string(300000, 'h')},
  };
  for (const CASE& c : cases)
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, c.Name, 0, c.Type, reinterpret_cast<const BYTE*>(c.Stored.data()),
                                            DWORD(c.Stored.size())));
  RegCloseKey(key);

  REGISTRY reg(HKEY_CURRENT_USER, base_.c_str(), nullptr, REGISTRY_READ);
  ASSERT_TRUE(reg.IsOpen());
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Name);
    STRING value;
    ASSERT_TRUE(reg.Read(c.Name, value));
    EXPECT_EQ(c.Expected, testfiles::Bytes(value));
  }
  STRING untouched("before");
  EXPECT_FALSE(reg.Read("missing", untouched));
  EXPECT_TRUE(testfiles::HoldsText(untouched, "before"));
}

TEST_F(RegistryTest, ReadIntoABufferReportsTheLengthAndTerminatesShorterValues) {
  REGISTRY reg(nullptr, base_.c_str(), REGISTRY_CURRENTUSER);
  ASSERT_TRUE(reg.IsOpen());
  ASSERT_TRUE(reg.Write("text", "abc"));
  ASSERT_TRUE(reg.Write("three", "\x01\x02\x03", 3));
  ASSERT_TRUE(reg.Write("four", "\x01\x02\x03\x04", 4));

  struct CASE {
    const char* Name;
    int Size;  // the buffer's size on entry
    bool Ok;
    int Length;            // the size on return
    std::string Contents;  // the buffer's first Size + 1 bytes afterwards ('x' is untouched)
  };
  // After a failed read only the byte past the buffer is known: it stays untouched.
  const CASE cases[] = {
      {"text", 8, true, 4, std::string("abc\0\0xxxx", 9)},        // the zero after the value
      {"three", 8, true, 3, std::string("\x01\x02\x03\0xxxxx", 9)},
      {"four", 4, true, 4, "\x01\x02\x03\x04x"},                      // exactly fits: nothing stored after it
      {"four", 3, false, 0, ""},  // too small
      {"missing", 8, false, 0, ""},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " in " + std::to_string(c.Size));
    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    int size = c.Size;
    EXPECT_EQ(c.Ok, reg.Read(c.Name, buffer, &size));
    if (c.Ok) {
      EXPECT_EQ(c.Length, size);
      EXPECT_EQ(c.Contents, std::string(buffer, size_t(c.Size) + 1));
    }
    EXPECT_EQ('x', buffer[c.Size]);
  }
}

TEST_F(RegistryTest, DeleteValueRemovesOneValueAndFailsForAMissingOne) {
  REGISTRY reg(nullptr, base_.c_str(), REGISTRY_CURRENTUSER);
  ASSERT_TRUE(reg.IsOpen());
  ASSERT_TRUE(reg.Write("gone", uint32_t(1)));
  ASSERT_TRUE(reg.Write("kept", uint32_t(2)));
  EXPECT_TRUE(reg.DeleteValue("gone"));
  EXPECT_FALSE(QueryRaw(HKEY_CURRENT_USER, base_, "gone").Found);
  EXPECT_TRUE(QueryRaw(HKEY_CURRENT_USER, base_, "kept").Found);
  EXPECT_FALSE(reg.DeleteValue("gone"));
  EXPECT_FALSE(reg.DeleteValue("never there"));
}

TEST_F(RegistryTest, DeleteKeyRemovesASubtreeOnlyWhenAsked) {
  REGISTRY reg(nullptr, base_.c_str(), REGISTRY_CURRENTUSER);
  ASSERT_TRUE(reg.IsOpen());
  {
    REGISTRY child("Parent\\Child\\Grandchild", base_.c_str(), REGISTRY_CURRENTUSER);
    ASSERT_TRUE(child.Write("value", "x"));
    REGISTRY leaf("Leaf", base_.c_str(), REGISTRY_CURRENTUSER);
    ASSERT_TRUE(leaf.Write("value", "y"));
  }
  EXPECT_FALSE(reg.DeleteKey("Parent", false)) << "a key with subkeys stays without the subtree flag";
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_ + "\\Parent\\Child\\Grandchild"));
  EXPECT_TRUE(reg.DeleteKey("Leaf", false)) << "a key with values but no subkeys goes";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_ + "\\Leaf"));
  EXPECT_TRUE(reg.DeleteKey("Parent", true));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_ + "\\Parent"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_));
  EXPECT_FALSE(reg.DeleteKey("Parent", true));
  EXPECT_FALSE(reg.DeleteKey("Parent", false));
}

TEST_F(RegistryTest, OpenModesReadWriteCreateAndAnInvalidModeIsReported) {
  {
    REGISTRY seed(nullptr, base_.c_str(), REGISTRY_CURRENTUSER);
    ASSERT_TRUE(seed.Write("seed", "s"));
  }
  const std::string missing = base_ + "\\Missing\\Deeper";
  struct CASE {
    int Mode;
    const std::string* Path;
    bool Opens;
    bool CanRead;
    bool CanWrite;
    int Reports;
  };
  const CASE cases[] = {
      {REGISTRY_READ, &base_, true, true, false, 0},
      {REGISTRY_WRITE, &base_, true, false, true, 0},
      {REGISTRY_CREATE, &base_, true, true, true, 0},
      {REGISTRY_READ, &missing, false, false, false, 0},
      {REGISTRY_WRITE, &missing, false, false, false, 0},
      {259, &base_, false, false, false, 1},
      {0, &base_, false, false, false, 1},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode) + " on " + *c.Path);
    const testfiles::Reports reports;
    REGISTRY reg(HKEY_CURRENT_USER, c.Path->c_str(), nullptr, c.Mode);
    EXPECT_EQ(c.Opens, reg.IsOpen());
    STRING value;
    EXPECT_EQ(c.CanRead, reg.Read("seed", value));
    EXPECT_EQ(c.CanWrite, reg.Write("written", uint32_t(c.Mode)));
    EXPECT_EQ(c.Reports, reports.Count());
    if (c.Reports) {
      EXPECT_NE(std::string::npos, reports.LastDetails().find("    Condition: FALSE\n")) << reports.LastDetails();
    }
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_ + "\\Missing")) << "reading or writing never creates a key";

  REGISTRY created(HKEY_CURRENT_USER, base_.c_str(), "Missing\\Deeper", REGISTRY_CREATE);
  EXPECT_TRUE(created.IsOpen());
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, missing));
}

TEST_F(RegistryTest, KeysOfTheLocalMachineLieInThe32BitView) {
  {
    REGISTRY reg(unique_.c_str(), TEST_ROOT, REGISTRY_LOCALMACHINE);
    ASSERT_TRUE(reg.IsOpen());
    ASSERT_TRUE(reg.Write("view", "32"));
  }
  const RAWVALUE seen = QueryRaw(HKEY_LOCAL_MACHINE, base_, "view", KEY_WOW64_32KEY);
  ASSERT_TRUE(seen.Found);
  EXPECT_EQ(std::string("32", 3), seen.Bytes);
#ifdef _WIN64
  // The 64-bit program's own view does not hold it: the key went where the 32-bit program's goes.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base_, KEY_WOW64_64KEY));
#endif
  REGISTRY read(HKEY_LOCAL_MACHINE, TEST_ROOT, unique_.c_str(), REGISTRY_READ);
  STRING value;
  ASSERT_TRUE(read.Read("view", value));
  EXPECT_TRUE(testfiles::HoldsText(value, "32"));
}

}  // namespace
