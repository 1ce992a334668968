// Firewall exceptions against the tests' firewall, whose list a test seeds
// and whose calls it can make fail: FIREWALL's calls one by one in this
// process, then installations with AddToFirewall and their removals.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fakefirewall.h"
#include "setup/firewall.h"
#include "setuprun.h"
#include "storedzip.h"
#include "wizardrun.h"

namespace {

// What Windows answers while the firewall's service is stopped.
const HRESULT SERVICE_NOT_ACTIVE = HRESULT_FROM_WIN32(ERROR_SERVICE_NOT_ACTIVE);

// Returns a copy ordered by Path, so two lists holding the same entries in any order compare
// equal; the run test needs this because it compares lists without caring about order. std::sort
// is not stable, so entries sharing a Path may end up in either order.
std::vector<FAKEFWENTRY> Sorted(std::vector<FAKEFWENTRY> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const FAKEFWENTRY& a, const FAKEFWENTRY& b) { return a.Path < b.Path; });
  return entries;
}

// Builds the text shown when a list comparison fails; an empty list prints as "(empty)" rather
// than as FormatFakeFirewall's output for no entries.
std::string Describe(const std::vector<FAKEFWENTRY>& entries) {
  return entries.empty() ? std::string("(empty)\n") : FormatFakeFirewall(entries);
}

// How often a text occurs in another.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Each search resumes after the end of the previous match, so matches never overlap: "aaaa"
  // contains "aa" twice, not three times.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Each test gets a fresh list file in the temp folder, with the tests' firewall registered to read
// and write it. TearDown unregisters the firewall and deletes the file, so no entries or faults
// carry over to the next test.
class FirewallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, temp);
    list_ = std::string(temp) + "arvex-firewall-test.txt";
    // Deletes any list left by an earlier run, so every test starts with no list until a case
    // seeds one.
    DeleteFileA(list_.c_str());
    ASSERT_TRUE(RegisterFakeFirewall(ModuleFolder() + "\\fakefirewall.dll", list_));
  }
  void TearDown() override {
    UnregisterFakeFirewall();
    DeleteFileA(list_.c_str());
  }

  std::string list_;
};

const char* const APP = "C:\\Demo\\bin\\app.exe";
const FAKEFWENTRY OTHER = {true, "Other", "C:\\Other\\other.exe"};
// HELPER sits in APP's folder, so the cases show that removal matches the whole path, not the
// folder.
const FAKEFWENTRY HELPER = {true, "Helper", "C:\\Demo\\bin\\helper.exe"};

// Each call on a seeded list: what it returns and what it leaves in the list.
// A fault on the call that must not be made shows that it was not made.
TEST_F(FirewallTest, AddAndRemoveChangeOnlyTheirProgram) {
  enum CALL { ADD, REMOVE };
  struct CASE {
    const char* Name;
    std::vector<FAKEFWENTRY> Seeded;
    CALL Call;
    const char* FriendlyName;  // of an addition
    // Fault is the HRESULT the named method of the tests' firewall returns instead of doing its
    // work.
    const char* FaultyMethod;  // nullptr: none
    HRESULT Fault;
    bool Returns;
    std::vector<FAKEFWENTRY> Left;
  } cases[] = {
      {"a new program is added enabled under its name", {OTHER}, ADD, "Demo App", nullptr, S_OK, true,
       {OTHER, {true, "Demo App", APP}}},
      {"one already listed and enabled is left as it is", {OTHER, {true, "Mine", APP}}, ADD, "Demo App", "Add", E_FAIL,
       true, {OTHER, {true, "Mine", APP}}},
      {"one listed but disabled is added anew", {{false, "Mine", APP}, OTHER}, ADD, "Demo App", nullptr, S_OK, true,
       {{true, "Demo App", APP}, OTHER}},
      {"an empty friendly name adds nothing", {OTHER}, ADD, "", nullptr, S_OK, false, {OTHER}},
      {"a refused addition", {OTHER}, ADD, "Demo App", "Add", E_ACCESSDENIED, false, {OTHER}},
      {"an addition without the list", {OTHER}, ADD, "Demo App", "get_AuthorizedApplications", SERVICE_NOT_ACTIVE,
       false, {OTHER}},
      {"an addition when the state cannot be read", {{false, "Mine", APP}}, ADD, "Demo App", "get_Enabled", E_FAIL,
       false, {{false, "Mine", APP}}},
      {"a listed and enabled program is removed, nothing else", {OTHER, {true, "Mine", APP}, HELPER}, REMOVE, nullptr,
       nullptr, S_OK, true, {OTHER, HELPER}},
      {"a program no longer listed is not removed", {OTHER, HELPER}, REMOVE, nullptr, "Remove", E_FAIL, true,
       {OTHER, HELPER}},
      {"a disabled program stays", {{false, "Mine", APP}}, REMOVE, nullptr, "Remove", E_FAIL, true,
       {{false, "Mine", APP}}},
      {"a refused removal", {{true, "Mine", APP}}, REMOVE, nullptr, "Remove", E_ACCESSDENIED, false,
       {{true, "Mine", APP}}},
      {"a removal without the list", {{true, "Mine", APP}}, REMOVE, nullptr, "get_AuthorizedApplications",
       SERVICE_NOT_ACTIVE, false, {{true, "Mine", APP}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Name);
    // The list is rewritten for each case, so the cases do not depend on each other's leftovers.
    ASSERT_TRUE(WriteFakeFirewall(list_, c.Seeded));
    FIREWALL firewall;
    // The object is created after seeding and before any fault is set, so its constructor always
    // meets a working firewall.
    ASSERT_EQ(1, firewall.boolUpAndRunning);
    if (c.FaultyMethod) {
      ASSERT_TRUE(SetFakeFirewallFault(c.FaultyMethod, c.Fault));
    }
    const bool returned =
        c.Call == ADD ? firewall.AddApplication(APP, c.FriendlyName) : firewall.RemoveApplication(APP);
    // The fault is cleared straight after the call, before the checks, so a failed expectation
    // cannot leave it set for the next case.
    if (c.FaultyMethod) ClearFakeFirewallFault(c.FaultyMethod);
    EXPECT_EQ(c.Returns, returned);
    const std::vector<FAKEFWENTRY> left = ReadFakeFirewall(list_);
    // Plain vector equality, so both the entries and their order must match; in the
    // disabled-program case, the re-added entry takes the first place.
    EXPECT_TRUE(left == c.Left) << Describe(left);
  }
}

// IsAppEnabled reads the state from the list and passes failures on.
TEST_F(FirewallTest, IsAppEnabledReadsTheListsState) {
  struct CASE {
    const char* Name;
    std::vector<FAKEFWENTRY> Seeded;
    const char* FaultyMethod;
    HRESULT Returns;
    int Enabled;
  } cases[] = {
      {"not listed", {OTHER}, nullptr, S_OK, 0},
      {"listed and enabled", {OTHER, {true, "Mine", APP}}, nullptr, S_OK, 1},
      {"listed but disabled", {{false, "Mine", APP}}, nullptr, S_OK, 0},
      {"the state cannot be read", {{true, "Mine", APP}}, "get_Enabled", E_FAIL, 0},
      {"the list cannot be read", {{true, "Mine", APP}}, "get_AuthorizedApplications", SERVICE_NOT_ACTIVE, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(WriteFakeFirewall(list_, c.Seeded));
    FIREWALL firewall;
    ASSERT_EQ(1, firewall.boolUpAndRunning);
    if (c.FaultyMethod) {
      // The injected fault is the same HRESULT the case expects IsAppEnabled to return, so a match
      // shows the failure is passed on unchanged.
      ASSERT_TRUE(SetFakeFirewallFault(c.FaultyMethod, c.Returns));
    }
    // Starts at -1 so the check can tell whether IsAppEnabled wrote a value; every case, failures
    // included, expects it to write 0 or 1.
    int enabled = -1;
    EXPECT_EQ(c.Returns, firewall.IsAppEnabled(APP, &enabled));
    if (c.FaultyMethod) ClearFakeFirewallFault(c.FaultyMethod);
    EXPECT_EQ(c.Enabled, enabled);
  }
}

// Without a firewall to talk to the object is not up, and says so.
TEST_F(FirewallTest, NotUpWithoutAFirewall) {
  struct CASE {
    const char* Name;
    const char* FaultyMethod;  // nullptr: the firewall's class has no server at all
  } cases[] = {
      {"no firewall server", nullptr},
      {"no local policy", "get_LocalPolicy"},
      {"the service is stopped", "get_CurrentProfile"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.FaultyMethod) {
      ASSERT_TRUE(SetFakeFirewallFault(c.FaultyMethod, SERVICE_NOT_ACTIVE));
    } else {
      // Registers a server file that does not exist, so creating the firewall's object fails
      // before any method is called.
      ASSERT_TRUE(RegisterFakeFirewall(ModuleFolder() + "\\no-such-firewall.dll", list_));
    }
    FIREWALL firewall;
    EXPECT_EQ(0, firewall.boolUpAndRunning);
    if (c.FaultyMethod) {
      ClearFakeFirewallFault(c.FaultyMethod);
    } else {
      // Restores the working registration before the next case.
      ASSERT_TRUE(RegisterFakeFirewall(ModuleFolder() + "\\fakefirewall.dll", list_));
    }
  }
  // A fresh object after the loop must be up again, which shows that every fault and the broken
  // registration were undone.
  FIREWALL firewall;
  EXPECT_EQ(1, firewall.boolUpAndRunning);
}

// Installations with AddToFirewall and their silent removals, the firewall's
// list seeded with exceptions the product does not own.
class FirewallRunTest : public WizardRunTest {
 protected:
  void SetUp() override {
    WizardRunTest::SetUp();
    // Keeps the list in the scratch folder; each case registers the firewall again with this path.
    list_ = root_ + "\\firewall.txt";
  }
  void TearDown() override {
    UnregisterFakeFirewall();
    // Removes the start-menu group named by StartmenuName in the test's config.
    RemoveTree(ProgramsFolder() + "\\Demo Firewall");
    WizardRunTest::TearDown();
  }

  std::string Program(const std::string& item) { return target_ + "\\" + item; }

  std::string list_;
};

// Each case: the list before the installation, a fault during it, what the
// user or the system changed before the removal, and what each step left in
// the list; the log lines show which way each call went. Both runs succeed
// whatever the firewall does.
TEST_F(FirewallRunTest, RemovalTakesBackWhatTheInstallationAdded) {
  InstallProgram();
  WriteAll(app_ + "\\setup.fil",
           StoredZip({{"bin/app.exe", "MZ app"}, {"tools/sync.exe", "MZ sync"}, {"tools/old.exe", "MZ old"}}));
  // In the C++ text, "\\\\" puts two backslashes into the config, and one entry uses '/'. The
  // entry check expects one backslash per separator, and both separator styles kept as written.
  WriteConfig("NoFinalPopup=1\r\nStartmenuName=Demo Firewall\r\nStartmenuOpts=Demo App;*bin\\\\app.exe\r\n"
              "AddToFirewall=bin/app.exe|tools\\\\sync.exe|tools\\\\old.exe\r\n");
  const std::string app = Program("bin\\app.exe"), sync = Program("tools\\sync.exe"), old = Program("tools\\old.exe");
  // Not the product's: another program, one of the same name elsewhere, one in its folder it did not list.
  const std::vector<FAKEFWENTRY> foreign = {{true, "Other", "C:\\Other\\other.exe"},
                                            {true, "Other App", "C:\\Other\\bin\\app.exe"},
                                            {true, "Helper", Program("bin\\helper.exe")}};
  // Adds the foreign entries to a case's own entries. Each case checks that the installation and
  // the removal leave those entries alone.
  const auto with = [&foreign](std::vector<FAKEFWENTRY> entries) {
    entries.insert(entries.end(), foreign.begin(), foreign.end());
    return entries;
  };
  // Shows the list after a clean installation: app.exe under the name of its start-menu item, and
  // the other two programs under "Demo".
  const std::vector<FAKEFWENTRY> added = with({{true, "Demo App", app}, {true, "Demo", sync}, {true, "Demo", old}});
  struct CASE {
    const char* Name;
    std::vector<FAKEFWENTRY> Seeded;
    std::function<void()> DuringInstallation;
    std::vector<FAKEFWENTRY> Installed;
    // Compared exactly, not as a minimum, against the log's "already added" lines.
    size_t AlreadyAdded;  // programs found enabled in the list
    std::vector<std::string> InstallationLog;
    std::function<void()> BeforeRemoval;
    std::vector<FAKEFWENTRY> Removed;
    std::vector<std::string> RemovalLog;
  };
  // Builds a closure that makes one method of the tests' firewall fail with the given code for the
  // given program. It runs before the installation or the removal it should affect.
  const auto fail = [](const char* method, HRESULT code, const std::string& program) {
    return [=] { ASSERT_TRUE(SetFakeFirewallFault(method, code, program)); };
  };
  // Edits the list between the two runs. Because sync.exe is deleted, the removal logs "not found"
  // for it; because old.exe is disabled, it stays in the list.
  const auto userChanges = [&] {  // one exception deleted, one switched off
    std::vector<FAKEFWENTRY> entries;
    for (FAKEFWENTRY entry : ReadFakeFirewall(list_)) {
      if (entry.Path == sync) continue;
      if (entry.Path == old) entry.Enabled = false;
      entries.push_back(entry);
    }
    ASSERT_TRUE(WriteFakeFirewall(list_, entries));
  };
  // Matches the constructor's log line in the cases where get_CurrentProfile is made to fail with
  // SERVICE_NOT_ACTIVE.
  const std::string stopped = "FIREWALL::Constructor() get_CurrentProfile failed: 0x80070426";
  const std::vector<CASE> cases = {
      {"new programs",
       foreign,
       nullptr,
       added,
       0,
       {"Application " + app + " is now added"},
       nullptr,
       foreign,
       {"Application " + app + " removed"}},
      {"one already enabled, one disabled",
       with({{true, "Mine", sync}, {false, "Old", old}}),
       nullptr,
       with({{true, "Demo App", app}, {true, "Mine", sync}, {true, "Demo", old}}),
       1,
       {"Application " + old + " is now added"},
       nullptr,
       foreign,
       {"Application " + sync + " removed"}},
      {"exceptions gone or disabled before the removal",
       foreign,
       nullptr,
       added,
       0,
       {},
       userChanges,
       with({{false, "Demo", old}}),
       {"Application " + sync + " not found", "Application " + app + " removed"}},
      {"one program refused",
       foreign,
       fail("Add", E_ACCESSDENIED, app),
       with({{true, "Demo", sync}, {true, "Demo", old}}),
       0,
       {"Add failed: 0x80070005", "Application " + old + " is now added"},
       nullptr,
       foreign,
       {"Application " + app + " not found"}},
      {"the service stopped during the installation",
       foreign,
       fail("get_CurrentProfile", SERVICE_NOT_ACTIVE, ""),
       foreign,
       0,
       {stopped},
       nullptr,
       foreign,
       {"Application " + app + " not found"}},
      {"the service stopped during the removal",
       foreign,
       nullptr,
       added,
       0,
       {},
       fail("get_CurrentProfile", SERVICE_NOT_ACTIVE, ""),
       added,
       {stopped}},
      {"one removal refused",
       foreign,
       nullptr,
       added,
       0,
       {},
       fail("Remove", E_ACCESSDENIED, sync),
       with({{true, "Demo", sync}}),
       {"Remove failed: 0x80070005", "Application " + old + " removed"}},
  };
  // Numbers each case's logs, so one case never reads a log left by another.
  int run = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Name);
    ++run;
    // Registers again for every case, because the previous case unregistered at its end.
    ASSERT_TRUE(RegisterFakeFirewall(ModuleFolder() + "\\fakefirewall.dll", list_));
    ASSERT_TRUE(WriteFakeFirewall(list_, c.Seeded));
    if (c.DuringInstallation) c.DuringInstallation();
    const std::string installationLog = root_ + "\\install-" + std::to_string(run) + ".log";
    EXPECT_EQ(0u, RunUnattended("\"" + app_ + "\\setup.exe\" /VERYSILENT /NOSTARTMENU /NODESKTOPICON \"/LOGIT:" +
                                installationLog + "\""));
    std::vector<FAKEFWENTRY> list = ReadFakeFirewall(list_);
    EXPECT_TRUE(Sorted(list) == Sorted(c.Installed)) << Describe(list);
    // The entry lists all three configured programs in every case, even when some or none were
    // added. The removal therefore still asks about each one, and logs "not found" for a program
    // that was refused or never added.
    EXPECT_EQ(EntryValue("UninstallFirewall"), "bin/app.exe|tools\\sync.exe|tools\\old.exe");
    std::string log = ReadAll(installationLog);
    for (const std::string& line : c.InstallationLog) EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(Count(log, "FIREWALL::AddApplication() Application is already added"), c.AlreadyAdded);

    UnregisterFakeFirewall();  // the faults go with it
    // Re-registering clears the installation's faults but keeps the list file, so the removal
    // starts from what the installation left.
    ASSERT_TRUE(RegisterFakeFirewall(ModuleFolder() + "\\fakefirewall.dll", list_));
    if (c.BeforeRemoval) c.BeforeRemoval();
    const std::string removalLog = root_ + "\\remove-" + std::to_string(run) + ".log";
    EXPECT_EQ(0u, RunUnattended("\"" + app_ + "\\setup.exe\" -remove \"" + iniKey_ + "\" /VERYSILENT \"/LOGIT:" +
                                removalLog + "\""));
    list = ReadFakeFirewall(list_);
    EXPECT_TRUE(Sorted(list) == Sorted(c.Removed)) << Describe(list);
    // The product's files and its uninstall entry are gone, so the removal ran to its end even
    // when the firewall failed.
    EXPECT_FALSE(Exists(app));
    EXPECT_EQ(EntryValue("UninstallPath"), "<no entry>");
    log = ReadAll(removalLog);
    for (const std::string& line : c.RemovalLog) EXPECT_NE(log.find(line), std::string::npos) << line;
    UnregisterFakeFirewall();
    // Clears the installed files, so the next case starts with a first installation.
    RemoveTree(target_);
  }
}

}  // namespace
