// The licence page of each language: the licence file the language reads,
// else the built-in text of that language, as the licence control shows it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setuprun.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

constexpr int IDC_LICENSE_TEXT = 201;

struct LICENCEFILE {
  const char* Name;
  std::string Bytes;  // Windows-1252, line ends mixed
  std::string Shown;  // UTF-8, $PROGRAM replaced, CR LF line ends
};

class LicenceTest : public WizardRunTest {
 protected:
  // The text of the licence control of a wizard started with the option.
  std::string ShownLicence(const std::string& option, const char* library) {
    UIDRIVER driver;
    HWND frame = StartWizard(driver, option);
    std::string text = "<no licence page>";
    if (frame && WaitHeading(driver, frame, "Demo 2.5") && driver.Click(frame, IDC_NEXT) &&
        WaitHeading(driver, frame, Title(2904, library))) {
      EXPECT_TRUE(driver.ControlText(frame, IDC_LICENSE_TEXT, text)) << driver.LastError();
    }
    driver.Kill();
    return text;
  }
};

TEST_F(LicenceTest, EachLanguageShowsItsFileOrItsBuiltInText) {
  InstallProgram();
  WriteConfig("");
  const LICENCEFILE files[] = {
      {"LIZENZ.TXT", "Lizenz f\xFCr $PROGRAM\r\nNur f\xFCr Tests.\n", "Lizenz f\xC3\xBCr Demo 2.5\r\nNur f\xC3\xBCr Tests.\r\n"},
      {"LICENSEFR.TXT", "Licence de $PROGRAM\nR\xE9serv\xE9" "e aux essais.\r\n",
       "Licence de Demo 2.5\r\nR\xC3\xA9serv\xC3\xA9" "e aux essais.\r\n"},
      {"LICENSE.TXT", "Licence of $PROGRAM\r\nFor tests only.\n", "Licence of Demo 2.5\r\nFor tests only.\r\n"},
  };
  enum SHOWN { GERMAN_FILE, FRENCH_FILE, ENGLISH_FILE, BUILT_IN_ENGLISH, BUILT_IN_GERMAN };
  const std::string builtIn[] = {"LICENSE AGREEMENT FOR Demo 2.5\r\n\r\nPlease read this agreement",
                                 "LIZENZVERTRAG F\xC3\x9CR Demo 2.5\r\n\r\nBitte lesen Sie"};
  const struct {
    const char* Option;
    const char* Library;
    const char* Missing;  // the file taken away, or nullptr
    SHOWN Shown;
  } cases[] = {
      {"/LANG:GER", "setupgerman.dll", nullptr, GERMAN_FILE},
      {"/LANG:FRENCH", "setupfrench.dll", nullptr, FRENCH_FILE},
      {"/LANG:ENGL", "setupenglish.dll", nullptr, ENGLISH_FILE},
      {"/LANG:HUNGARIAN", "setuphungarian.dll", nullptr, ENGLISH_FILE},  // no licence file of its own
      {"/LANG:GER", "setupgerman.dll", "LIZENZ.TXT", BUILT_IN_GERMAN},
      {"/LANG:FRENCH", "setupfrench.dll", "LICENSEFR.TXT", BUILT_IN_ENGLISH},
      {"/LANG:HUNGARIAN", "setuphungarian.dll", "LICENSE.TXT", BUILT_IN_ENGLISH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Option) + (c.Missing ? std::string(" without ") + c.Missing : ""));
    for (const LICENCEFILE& file : files) {
      const std::string path = app_ + "\\" + file.Name;
      if (c.Missing && std::string(c.Missing) == file.Name) DeleteFileA(path.c_str());
      else WriteAll(path, file.Bytes);
    }
    const std::string shown = ShownLicence(c.Option, c.Library);
    if (c.Shown <= ENGLISH_FILE) {
      EXPECT_EQ(shown, AsShown(files[c.Shown].Shown));
    } else {
      const std::string start = AsShown(builtIn[c.Shown - BUILT_IN_ENGLISH]);
      EXPECT_EQ(shown.substr(0, start.size()), start);
    }
  }
}

}  // namespace
