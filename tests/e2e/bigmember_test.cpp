// A member beyond 4 GB installs: setup.exe, run unattended, extracts the
// 4.5 GB member of a ZIP64 archive (a repeated pattern, deflated: the archive
// is 14 MB) that the test's CTest fixture made with
// fixtures/make_big_member.py, and the installed file has the member's size
// and CRC-32, computed by that script. The installed file is deleted
// afterwards: it takes 4.5 GB of disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "setuprun.h"
#include "unzip/decoder.h"
#include "wizardrun.h"

namespace {

constexpr DWORD INSTALL_LIMIT_MS = 20 * 60 * 1000;

// The size and CRC-32 of a file, read in pieces.
bool SizeAndCrc(const std::string& path, uint64_t* size, uint32_t* crc) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::vector<uint8_t> buffer(1 << 20);
  *size = 0;
  *crc = 0;
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer.data(), DWORD(buffer.size()), &got, nullptr) != 0) && got > 0) {
    *crc = UNZIP::Crc32Update(*crc, buffer.data(), got);
    *size += got;
  }
  CloseHandle(file);
  return ok;
}

class BigMemberTest : public WizardRunTest {
 protected:
  void TearDown() override {
    DeleteFileA(installed_.c_str());  // before anything else: 4.5 GB
    WizardRunTest::TearDown();
  }
  std::string installed_;
};

TEST_F(BigMemberTest, AMemberBeyondFourGigabytesInstalls) {
  const std::string made = Folder(Folder(ModuleFolder())) + "\\bigmember";
  unsigned long long size = 0;
  unsigned crc = 0;
  ASSERT_EQ(std::sscanf(ReadAll(made + "\\expected.txt").c_str(), "%llu %x", &size, &crc), 2)
      << made << " is made by tests/e2e/fixtures/make_big_member.py (the ctest fixture bigmember)";
  InstallProgram();
  ASSERT_TRUE(CopyFileA((made + "\\setup.fil").c_str(), (app_ + "\\setup.fil").c_str(), FALSE));
  WriteConfig("NoFinalPopup=1\r\n");
  installed_ = target_ + "\\big\\pattern.bin";

  UIDRIVER driver;
  ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" /VERYSILENT")) << driver.LastError();
  DWORD exitCode = 0xDEAD;
  ASSERT_TRUE(driver.WaitExit(INSTALL_LIMIT_MS, &exitCode)) << driver.DescribeWindows();
  EXPECT_EQ(exitCode, 0u);

  uint64_t installedSize = 0;
  uint32_t installedCrc = 0;
  ASSERT_TRUE(SizeAndCrc(installed_, &installedSize, &installedCrc)) << installed_;
  EXPECT_EQ(installedSize, uint64_t(size));
  EXPECT_EQ(installedCrc, uint32_t(crc));
  // The uninstall entry's size, in kilobytes, is the member's.
  EXPECT_EQ(EntryValue("EstimatedSize"), std::to_string((size + 1023) / 1024));
}

}  // namespace
