// An installation over an earlier one goes into the earlier one's folder,
// whatever InstallPath names now: the wizard proposes it (and keeps it), an
// unattended run takes it. When that folder is gone, InstallPath counts again.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "setuprun.h"
#include "storedzip.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

constexpr int IDC_DEST_FOLDER = 201;
constexpr int IDC_MODE_UPDATE = 403;

class EarlierFolderTest : public WizardRunTest {
 protected:
  // Version 2.4 installed unattended into folder.
  void InstallEarlier(const std::string& folder) {
    target_ = folder;
    version_ = "2.4";
    WriteAll(app_ + "\\setup.fil", StoredZip({{"demo.txt", "version 2.4"}}));
    WriteConfig("NoFinalPopup=1\r\n");
    ASSERT_EQ(RunUnattended("\"" + app_ + "\\setup.exe\" /VERYSILENT"), 0u);
    ASSERT_EQ(EntryValue("UninstallPath"), folder);
  }

  // Clicks through the update; the folder the destination page proposed.
  std::string UpdateInTheWizard() {
    UIDRIVER driver;
    HWND frame = StartOverInstalled(driver, IDC_MODE_UPDATE);
    std::string proposed = "<no destination page>";
    if (!frame || !PassWelcomeAndLicence(driver, frame)) return proposed;
    EXPECT_TRUE(driver.ControlText(frame, IDC_DEST_FOLDER, proposed));
    EXPECT_FALSE(IsWindowEnabled(driver.FindControl(frame, IDC_DEST_FOLDER)));  // an update keeps its folder
    EXPECT_TRUE(driver.Click(frame, IDC_NEXT));
    EXPECT_TRUE(PassCopyPage(driver, frame));
    EXPECT_TRUE(PassShortcutsPage(driver, frame));
    EXPECT_TRUE(WaitHeading(driver, frame, Title(2918)));
    EXPECT_EQ(0u, Finish(driver, frame, false));
    return proposed;
  }
};

TEST_F(EarlierFolderTest, AnUpdateGoesWhereTheEarlierVersionIs) {
  InstallProgram();
  const std::string earlier = root_ + "\\earlier";
  const std::string configured = root_ + "\\configured";
  const struct {
    const char* Name;
    bool Unattended;
    bool EarlierFolderKept;
  } cases[] = {
      {"wizard", false, true},
      {"/VERYSILENT", true, true},
      {"wizard, earlier folder gone", false, false},
      {"/VERYSILENT, earlier folder gone", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    DeleteUninstallEntry();
    RemoveTree(earlier);
    RemoveTree(configured);
    InstallEarlier(earlier);
    if (!c.EarlierFolderKept) RemoveTree(earlier);

    target_ = configured;
    version_ = "2.5";
    WriteAll(app_ + "\\setup.fil", StoredZip({{"demo.txt", "version 2.5"}}));
    WriteConfig("NoFinalPopup=1\r\n");
    const std::string expected = c.EarlierFolderKept ? earlier : configured;
    if (c.Unattended) EXPECT_EQ(RunUnattended("\"" + app_ + "\\setup.exe\" /VERYSILENT"), 0u);
    else EXPECT_EQ(UpdateInTheWizard(), expected);

    EXPECT_EQ(ReadAll(expected + "\\demo.txt"), "version 2.5");
    EXPECT_FALSE(Exists((c.EarlierFolderKept ? configured : earlier) + "\\demo.txt"));
    EXPECT_EQ(EntryValue("UninstallPath"), expected);
    EXPECT_EQ(EntryValue("DisplayVersion"), "2.5");
  }
}

}  // namespace
