// The sample hook library (examples/hook), the one a product copies: its
// exports and step-table insertion called directly, and its page, its log
// and its old-style-only variant in setup.exe's wizard.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "setuphook.h"
#include "setuprun.h"
#include "uidriver.h"
#include "wizardrun.h"

namespace {

constexpr int SAMPLEHOOK_STEP = 20;
const char* const PAGE_HEADING = "Sample hook page";

// Sets an environment variable (an empty value removes it) for the test and
// the programs it starts; removes it again however the test ends.
class ENVIRONMENTVALUE {
 public:
  ENVIRONMENTVALUE(const char* name, const std::string& value) : name_(name) {
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
  }
  ~ENVIRONMENTVALUE() { SetEnvironmentVariableA(name_, nullptr); }

 private:
  const char* name_;
};

// The lines of a text that begin with one of the prefixes, in their order.
std::string LinesBeginningWith(const std::string& text, const std::vector<std::string>& prefixes) {
  std::istringstream in(text);
  std::string line, kept;
  while (std::getline(in, line))
    for (const std::string& prefix : prefixes)
      if (line.compare(0, prefix.size(), prefix) == 0) {
        kept += line + "\n";
        break;
      }
  return kept;
}

class SampleHookTest : public WizardRunTest {
 protected:
  void SetUp() override {
    WizardRunTest::SetUp();
    // Set by a test only: the other tests expect the sample's defaults.
    SetEnvironmentVariableA("SAMPLEHOOK_LOG", nullptr);
    SetEnvironmentVariableA("SAMPLEHOOK_PAGE", nullptr);
  }

  void TearDown() override {
    if (library_) FreeLibrary(library_);
    WizardRunTest::TearDown();
  }

  // Loads a copy of the built library into this process, to call it directly.
  HMODULE LoadHook(bool oldStyleOnly) {
    if (library_) FreeLibrary(library_);
    library_ = nullptr;
    const std::string folder = work_ + (oldStyleOnly ? "\\old" : "\\new");
    CreateDirectoryA(folder.c_str(), nullptr);
    InstallHook(folder, oldStyleOnly);
    library_ = LoadLibraryA((folder + "\\SETUPHOOK.DLL").c_str());
    EXPECT_NE(library_, nullptr) << GetLastError();
    return library_;
  }

  template <typename PROC>
  PROC Export(const char* name) {
    return reinterpret_cast<PROC>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
  }

  HMODULE library_ = nullptr;
};

TEST_F(SampleHookTest, ExportsOfBothVariants) {
  const struct {
    bool OldStyleOnly;
    bool NewSetupHook;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    ASSERT_NE(LoadHook(c.OldStyleOnly), nullptr);
    EXPECT_NE(Export<SETUPHOOKPROC>("SetupHook"), nullptr) << c.OldStyleOnly;
    EXPECT_EQ(Export<NEWSETUPHOOKPROC>("NewSetupHook") != nullptr, c.NewSetupHook) << c.OldStyleOnly;
  }
}

// Old-style calls: every one logged; only ADMIN commands it performs report success.
TEST_F(SampleHookTest, OldStyleCallsAndAdminResults) {
  const std::string log = root_ + "\\calls.txt";
  ENVIRONMENTVALUE logName("SAMPLEHOOK_LOG", log);
  ASSERT_NE(LoadHook(false), nullptr);
  const auto hook = Export<SETUPHOOKPROC>("SetupHook");
  ASSERT_NE(hook, nullptr);
  const struct {
    LONG Code;
    const char* Text;
    LONG Result;
    const char* Line;
  } cases[] = {
      {SETUPHOOK_INSTALL_START, nullptr, 1, "1 <null>"},
      {SETUPHOOK_FILES_COPIED, "C:\\Demo", 1, "8 C:\\Demo"},
      {SETUPHOOK_ADMIN, "ADDPRINTER", 1, "256 ADDPRINTER"},
      {SETUPHOOK_ADMIN, "removeprinter", 1, "256 removeprinter"},
      {SETUPHOOK_ADMIN, "OTHER", 0, "256 OTHER"},
      {SETUPHOOK_ADMIN, "AD", 0, "256 AD"},
      {SETUPHOOK_ADMIN, nullptr, 0, "256 <null>"},
  };
  std::string expected;
  for (const auto& c : cases) {
    EXPECT_EQ(hook(c.Code, c.Text), c.Result) << c.Line;
    expected += std::string(c.Line) + "\n";
  }
  EXPECT_EQ(ReadAll(log), expected);
}

// Event 0 with SAMPLEHOOK_PAGE=1: the sample's step goes before STEPADV when
// the table has room; otherwise the table stays as it was and the log says why.
TEST_F(SampleHookTest, StepInsertedBeforeTheAdvertisementWhenThereIsRoom) {
  const std::string log = root_ + "\\calls.txt";
  ENVIRONMENTVALUE logName("SAMPLEHOOK_LOG", log);
  ASSERT_NE(LoadHook(false), nullptr);
  const auto hook = Export<NEWSETUPHOOKPROC>("NewSetupHook");
  ASSERT_NE(hook, nullptr);
  struct CASE {
    const char* Name;
    const char* Page;  // SAMPLEHOOK_PAGE
    std::vector<LONG> Before, After;
    const char* Logged;  // after the call's own line
  };
  const std::vector<CASE> cases = {
      {"the setup's table", "1",
       {1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 9},
       {1, 2, 3, 4, 5, 20, 6, 7, 0, 0, 0, 0, 0, 0, 9},
       "steptable step 20 inserted at 5\n"},
      {"not asked for", "0",
       {1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 9},
       {1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 9},
       ""},
      {"the last empty record", "1",
       {1, 2, 3, 31, 32, 33, 34, 35, 36, 4, 5, 6, 7, 0, 9},
       {1, 2, 3, 31, 32, 33, 34, 35, 36, 4, 5, 20, 6, 7, 9},
       "steptable step 20 inserted at 11\n"},
      {"no empty record", "1",
       {1, 2, 3, 31, 32, 33, 34, 35, 36, 37, 4, 5, 6, 7, 9},
       {1, 2, 3, 31, 32, 33, 34, 35, 36, 37, 4, 5, 6, 7, 9},
       "steptable has no empty record: no page inserted\n"},
      {"no advertisement step", "1",
       {1, 2, 3, 4, 5, 7, 0, 0, 0, 0, 0, 0, 0, 0, 9},
       {1, 2, 3, 4, 5, 7, 0, 0, 0, 0, 0, 0, 0, 0, 9},
       "steptable has no STEPADV: no page inserted\n"},
  };
  for (const CASE& c : cases) {
    ENVIRONMENTVALUE page("SAMPLEHOOK_PAGE", c.Page);
    DeleteFileA(log.c_str());
    // Each record marked by its UserValue, to see that records move whole.
    std::vector<SETUPSTEP> table;
    for (LONG id : c.Before) table.push_back(SETUPSTEP{id, 2900 + id, 2950 + id, 2000 + id, nullptr, nullptr, id * 10});
    hook(SETUPEVENT_STEPTABLE, 0, nullptr, 0, nullptr, LPARAM(table.data()));

    std::vector<LONG> ids;
    for (const SETUPSTEP& step : table) {
      ids.push_back(step.idstep);
      if (step.idstep == SAMPLEHOOK_STEP) {
        EXPECT_EQ(step.PageDialogId, SETUPHOOK_PAGE_TEMPLATE) << c.Name;
        EXPECT_NE(step.PageRoutine, nullptr) << c.Name;
        EXPECT_EQ(step.UserValue, 0) << c.Name;
      } else {
        EXPECT_EQ(step.UserValue, step.idstep * 10) << c.Name;
        EXPECT_EQ(step.PageDialogId, 2000 + step.idstep) << c.Name;
      }
    }
    EXPECT_EQ(ids, c.After) << c.Name;
    EXPECT_EQ(ReadAll(log), std::string("new 0 0 0 0 0 1\n") + c.Logged) << c.Name;
  }
}

// The inserted page routine in a program that is not setup.exe (this one):
// without the setup's exports it passes the page over.
TEST_F(SampleHookTest, PageWithoutTheSetupExportsIsPassedOver) {
  const std::string log = root_ + "\\calls.txt";
  ENVIRONMENTVALUE logName("SAMPLEHOOK_LOG", log);
  ENVIRONMENTVALUE page("SAMPLEHOOK_PAGE", "1");
  ASSERT_NE(LoadHook(false), nullptr);
  const auto hook = Export<NEWSETUPHOOKPROC>("NewSetupHook");
  ASSERT_NE(hook, nullptr);
  std::vector<SETUPSTEP> table(15);
  const LONG ids[] = {1, 2, 3, 4, 5, 6, 7};
  for (int i = 0; i < 7; ++i) table[i].idstep = ids[i];
  table[14].idstep = STEPCLOSING;
  hook(SETUPEVENT_STEPTABLE, 0, nullptr, 0, nullptr, LPARAM(table.data()));
  ASSERT_EQ(table[5].idstep, SAMPLEHOOK_STEP);
  ASSERT_NE(table[5].PageRoutine, nullptr);
  DeleteFileA(log.c_str());
  EXPECT_EQ(table[5].PageRoutine(nullptr, nullptr), INT_PTR(IDC_NEXT));
  EXPECT_EQ(ReadAll(log),
            "page setup.exe does not export SetupRunPage, SetupPageWindow and SetupFrameWindow: passed over\n");
}

// SAMPLEHOOK_PAGE=1 in a real installation: the page comes between the
// shortcuts and the advertisement, in both directions, and keeps its box.
TEST_F(SampleHookTest, PageBetweenShortcutsAndAdvertisement) {
  InstallProgram();
  InstallHook(app_);
  WriteAll(app_ + "\\advert.cfg", "Product=Demo Pro\r\nDescription=More.\r\nUrl=https://example.invalid\r\n");
  WriteConfig("Advertise=advert.cfg\r\nNoFinalPopup=1\r\nStartmenuName=Sample Hook Demo\r\n");
  ENVIRONMENTVALUE page("SAMPLEHOOK_PAGE", "1");
  const std::string advertisement = Replace(Title(2914), "$PROG", "Demo");
  UIDRIVER driver;
  HWND frame = ToCopyPage(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(PassCopyPage(driver, frame));
  ASSERT_TRUE(PassShortcutsPage(driver, frame));

  ASSERT_TRUE(WaitHeading(driver, frame, PAGE_HEADING));
  std::string subheading, text, box;
  driver.ControlText(frame, IDC_SUBHEADING, subheading);
  driver.ControlText(frame, SETUPHOOK_PAGE_TEXT, text);
  driver.ControlText(frame, SETUPHOOK_PAGE_CHECK, box);
  EXPECT_EQ(subheading, "A page the product's hook library added.");
  EXPECT_EQ(text.find("This page comes from SETUPHOOK.DLL"), 0u) << text;
  EXPECT_EQ(box, "&Remember this choice");
  EXPECT_TRUE(IsWindowEnabled(driver.FindControl(frame, IDC_BACK)));  // the shortcuts page can be repeated
  bool checked = true;
  ASSERT_TRUE(driver.IsChecked(frame, SETUPHOOK_PAGE_CHECK, checked));
  EXPECT_FALSE(checked);
  ASSERT_TRUE(driver.SetCheck(frame, SETUPHOOK_PAGE_CHECK, true, WAIT_MS)) << driver.LastError();
  Screenshot(driver, frame, "english-samplehook-page");
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));

  ASSERT_TRUE(WaitHeading(driver, frame, advertisement));
  ASSERT_TRUE(driver.Click(frame, IDC_BACK)) << driver.LastError();
  ASSERT_TRUE(WaitHeading(driver, frame, PAGE_HEADING));
  ASSERT_TRUE(driver.IsChecked(frame, SETUPHOOK_PAGE_CHECK, checked));
  EXPECT_TRUE(checked);  // remembered from the first visit
  EXPECT_TRUE(IsWindowEnabled(driver.FindControl(frame, IDC_BACK)));
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(WaitHeading(driver, frame, advertisement));
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
  EXPECT_EQ(0u, Finish(driver, frame, false));

  std::string expected;
  for (int step : {1, 2, 3, 4, 5, SAMPLEHOOK_STEP, 6, SAMPLEHOOK_STEP, 6, 7}) {
    expected += "new 5 " + std::to_string(step) + " 1 1 1 0\n";
    if (step == SAMPLEHOOK_STEP) expected += "page 149 1\n";
  }
  const std::string calls = ReadAll(app_ + "\\hookcalls.txt");
  EXPECT_EQ(LinesBeginningWith(calls, {"new 5 ", "page "}), expected) << calls;
  EXPECT_EQ(LinesBeginningWith(calls, {"steptable "}), "steptable step 20 inserted at 5\n");
  RemoveTree(ProgramsFolder() + "\\Sample Hook Demo");
}

// The log goes to SAMPLEHOOK_LOG when set, else to the current folder, which
// is the setup's own.
TEST_F(SampleHookTest, LogWhereSampleHookLogSays) {
  InstallProgram();
  InstallHook(app_);
  const std::string named = root_ + "\\named calls.txt", unnamed = app_ + "\\hookcalls.txt";
  const struct {
    const char* Variable;
    std::string Written, NotWritten;
  } cases[] = {{"", unnamed, named}, {"named", named, unnamed}};
  for (const auto& c : cases) {
    DeleteFileA(named.c_str());
    DeleteFileA(unnamed.c_str());
    ENVIRONMENTVALUE logName("SAMPLEHOOK_LOG", *c.Variable ? named : "");
    EXPECT_EQ(0u, Run("/ADMIN:SOMETHING", {})) << c.Written;
    EXPECT_EQ(ReadAll(c.Written), "256 SOMETHING\n");
    EXPECT_FALSE(Exists(c.NotWritten)) << c.NotWritten;
  }
}

// A hook library without NewSetupHook: old-style calls only, no new-style
// call from the setup either, not even to the built-in QRX hook that the
// same setup.cfg gets when no library is there.
TEST_F(SampleHookTest, OldStyleOnlyVariantGetsNoNewStyleCalls) {
  InstallProgram();
  WriteAll(app_ + "\\setup.fil", StoredZip({{"qrx.txt", "qrx"}}));
  WriteAll(app_ + "\\setup.cfg", "AppName=QRX\r\nAppVersion=5.0\r\nIniKey=" + iniKey_ + "\r\nInstallPath=*" +
                                     Replace(target_, "\\", "\\\\") +
                                     "\r\nNoFinalPopup=1\r\nStartmenuName=Sample Hook QRX\r\n");
  const auto start = [&](UIDRIVER& driver, const std::string& log) -> HWND {
    EXPECT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" \"/LOGIT:" + log + "\"")) << driver.LastError();
    UIWINDOWQUERY query;
    query.Class = "#32770";
    query.Title = "QRX";
    query.TitleContains = true;
    HWND frame = driver.WaitWindow(query, WAIT_MS);
    return frame && WaitHeading(driver, frame, "QRX 5.0") ? frame : nullptr;
  };

  // Without a library, cancelled on the welcome page: the built-in hook ran.
  const std::string builtIn = root_ + "\\builtin.log";
  {
    UIDRIVER driver;
    HWND frame = start(driver, builtIn);
    ASSERT_NE(frame, nullptr) << driver.DescribeWindows();
    ASSERT_TRUE(driver.Click(frame, IDC_CANCEL));
    UIMSGBOX box;
    ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError();
    ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDNO, WAIT_MS));
    EXPECT_TRUE(driver.WaitExit(WAIT_MS)) << driver.DescribeWindows();
  }
  EXPECT_NE(ReadAll(builtIn).find("SETUP::NewSetupHookQRX"), std::string::npos) << ReadAll(builtIn);

  // With the old-style-only library, a complete installation.
  InstallHook(app_, true);
  const std::string withLibrary = root_ + "\\library.log";
  {
    UIDRIVER driver;
    HWND frame = start(driver, withLibrary);
    ASSERT_NE(frame, nullptr) << driver.DescribeWindows();
    ClickThroughFromWelcome(driver, frame);
  }
  EXPECT_EQ(ReadAll(app_ + "\\hookcalls.txt"), "1 <null>\n8 " + target_ + "\n2 " + target_ + "\n");
  const std::string log = ReadAll(withLibrary);
  EXPECT_NE(log.find("SETUP::LoadHookLibrary"), std::string::npos) << log;
  EXPECT_EQ(log.find("NewSetupHookQRX"), std::string::npos) << log;
  EXPECT_EQ(log.find("NewSetupHookDummy"), std::string::npos) << log;
  RemoveTree(ProgramsFolder() + "\\Sample Hook QRX");
}

}  // namespace
