// The unattended options as the argument table gives them.
#include <gtest/gtest.h>

#include <vector>

#include "unattended.h"

namespace {

TEST(UnattendedOptions, DirInAllItsForms) {
  const struct {
    std::vector<const char*> Entries;
    const char* Dir;
  } cases[] = {
      {{"setup.exe", "/VERYSILENT", "/DIR=C:\\Apps\\QRX"}, "C:\\Apps\\QRX"},
      {{"setup.exe", "/dir:C:\\Apps\\QRX"}, "C:\\Apps\\QRX"},
      {{"setup.exe", "-DIR", "C:\\Apps\\QRX", "/SILENT"}, "C:\\Apps\\QRX"},
      {{"setup.exe", "-dir", "\"C:\\Apps\\QRX\""}, "C:\\Apps\\QRX"},
      // The command line splits at blanks unless an entry starts with a quote.
      {{"setup.exe", "/DIR=\"C:\\Program", "Files\\My", "QRX\"", "/SILENT"}, "C:\\Program Files\\My QRX"},
      {{"setup.exe", "/DIR=\"C:\\Apps\\QRX\""}, "C:\\Apps\\QRX"},
      {{"setup.exe", "/DIR=\"C:\\Program", "Files"}, "\"C:\\Program Files"},  // never closed: as typed
      {{"setup.exe", "/DIRTY", "/SILENT"}, ""},
      {{"setup.exe", "/SILENT"}, ""},
      {{"setup.exe", "-DIR"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<STRING> entries;
    for (const char* entry : c.Entries) entries.emplace_back(entry);
    EXPECT_STREQ(SETUP::DirOption(entries.data(), int(entries.size())).Text(), c.Dir) << c.Entries[1];
  }
}

}  // namespace
