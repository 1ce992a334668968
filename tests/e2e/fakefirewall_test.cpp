// The firewall stand-in itself: registered as the tests register it, reached
// through COM the way the setup reaches the firewall, its list checked in the file.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <initguid.h>
#include <netfw.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakefirewall.h"
#include "setuprun.h"

namespace {

// Owns one interface pointer.
template <class T>
struct REF {
  // Starts null, so a creation or lookup that fails leaves nothing for the destructor to release.
  T* P = nullptr;
  ~REF() {
    if (P) P->Release();
  }
  T* operator->() const { return P; }
  // Taking the address of a REF yields the inner T**, so COM out-parameters such as those of
  // CoCreateInstance or the get_ methods write straight into P, and the REF then owns that
  // reference.
  T** operator&() { return &P; }
};

// Owns one BSTR; SysFreeString ignores null, so the empty form can be passed as an out-parameter
// and freed whether or not it was filled.
struct BSTRING {
  BSTR B;
  explicit BSTRING(const wchar_t* text) : B(SysAllocString(text)) {}
  BSTRING() : B(nullptr) {}
  ~BSTRING() { SysFreeString(B); }
  // COM treats a null BSTR as an empty string, so Text maps it to an empty wstring.
  std::wstring Text() const { return B ? B : L""; }
};

class FakeFirewallTest : public ::testing::Test {
 protected:
  // The list file is deleted first because a missing file reads as an empty list, so every test
  // starts from zero applications.
  void SetUp() override {
    char temp[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, temp);
    list_ = std::string(temp) + "arvex-fakefirewall-test.txt";
    DeleteFileA(list_.c_str());
    ASSERT_TRUE(RegisterFakeFirewall(ModuleFolder() + "\\fakefirewall.dll", list_));
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Recorded so TearDown calls CoUninitialize only for an initialisation that succeeded,
    // including S_FALSE.
    initialised_ = SUCCEEDED(init);
  }
  void TearDown() override {
    // COM is shut down before the registration is undone, the reverse of SetUp's order.
    if (initialised_) CoUninitialize();
    UnregisterFakeFirewall();
    DeleteFileA(list_.c_str());
  }

  // The setup's path: manager, local policy, current profile, applications.
  void OpenApplications(INetFwAuthorizedApplications** apps) {
    REF<INetFwMgr> manager;
    REF<INetFwPolicy> policy;
    REF<INetFwProfile> profile;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                     reinterpret_cast<void**>(&manager)));
    ASSERT_EQ(S_OK, manager->get_LocalPolicy(&policy));
    ASSERT_EQ(S_OK, policy->get_CurrentProfile(&profile));
    ASSERT_EQ(S_OK, profile->get_AuthorizedApplications(apps));
  }

  void NewApplication(INetFwAuthorizedApplication** app, const wchar_t* name, const wchar_t* path) {
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_INetFwAuthorizedApplication, reinterpret_cast<void**>(app)));
    BSTRING bname(name), bpath(path);
    ASSERT_EQ(S_OK, (*app)->put_Name(bname.B));
    ASSERT_EQ(S_OK, (*app)->put_ProcessImageFileName(bpath.B));
  }

  std::string list_;
  bool initialised_ = false;
};

TEST_F(FakeFirewallTest, AddItemReplaceRemoveKeepTheListFile) {
  REF<INetFwAuthorizedApplications> apps;
  ASSERT_NO_FATAL_FAILURE(OpenApplications(&apps));
  // Starts at -1 so a get_Count that wrote nothing cannot pass as an empty list.
  LONG count = -1;
  ASSERT_EQ(S_OK, apps->get_Count(&count));
  EXPECT_EQ(0, count);

  REF<INetFwAuthorizedApplication> app;
  ASSERT_NO_FATAL_FAILURE(NewApplication(&app, L"Demo Notes \u00c4", L"C:\\Program Files\\Demo\\notes.exe"));
  // Starts false so the check shows a new application defaults to enabled.
  VARIANT_BOOL enabled = VARIANT_FALSE;
  ASSERT_EQ(S_OK, app->get_Enabled(&enabled));
  EXPECT_EQ(VARIANT_TRUE, enabled);
  ASSERT_EQ(S_OK, apps->Add(app.P));
  // The list file holds UTF-8, so the name's U+00C4 appears as its two bytes C3 84.
  const std::vector<FAKEFWENTRY> added = {{true, "Demo Notes \xc3\x84", "C:\\Program Files\\Demo\\notes.exe"}};
  EXPECT_EQ(added, ReadFakeFirewall(list_));

  // Windows matches the path regardless of case.
  REF<INetFwAuthorizedApplication> found;
  BSTRING upper(L"C:\\PROGRAM FILES\\DEMO\\NOTES.EXE");
  ASSERT_EQ(S_OK, apps->Item(upper.B, &found));
  BSTRING name;
  ASSERT_EQ(S_OK, found->get_Name(&name.B));
  EXPECT_EQ(L"Demo Notes \u00c4", name.Text());

  // Adding the same path again replaces the entry.
  REF<INetFwAuthorizedApplication> again;
  // Same path in other case: Add replaces the entry, and the file then keeps the new spelling and
  // name.
  ASSERT_NO_FATAL_FAILURE(NewApplication(&again, L"Renamed", L"c:\\program files\\demo\\notes.exe"));
  ASSERT_EQ(S_OK, apps->Add(again.P));
  ASSERT_EQ(S_OK, apps->get_Count(&count));
  EXPECT_EQ(1, count);
  EXPECT_EQ((std::vector<FAKEFWENTRY>{{true, "Renamed", "c:\\program files\\demo\\notes.exe"}}), ReadFakeFirewall(list_));

  // An application taken from the list changes the list.
  REF<INetFwAuthorizedApplication> live;
  // put_Enabled on an item from the list writes through to the file, not to a copy.
  ASSERT_EQ(S_OK, apps->Item(upper.B, &live));
  ASSERT_EQ(S_OK, live->put_Enabled(VARIANT_FALSE));
  EXPECT_EQ((std::vector<FAKEFWENTRY>{{false, "Renamed", "c:\\program files\\demo\\notes.exe"}}), ReadFakeFirewall(list_));

  ASSERT_EQ(S_OK, apps->Remove(upper.B));
  EXPECT_TRUE(ReadFakeFirewall(list_).empty());
  REF<INetFwAuthorizedApplication> missing;
  // A missing path yields ERROR_FILE_NOT_FOUND as an HRESULT and leaves the out-pointer null.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), apps->Item(upper.B, &missing));
  EXPECT_EQ(nullptr, missing.P);
  // Removing an application not in the list has no effect.
  EXPECT_EQ(S_OK, apps->Remove(upper.B));
}

TEST_F(FakeFirewallTest, SeededEntriesAreSeenAndAddsNeedNameAndPath) {
  // A '|' inside a name survives the round trip because the path is parsed from the last '|'.
  const std::vector<FAKEFWENTRY> seeded = {{false, "Old | Tool", "C:\\Old\\tool.exe"}, {true, "Other", "D:\\o.exe"}};
  ASSERT_TRUE(WriteFakeFirewall(list_, seeded));
  REF<INetFwAuthorizedApplications> apps;
  ASSERT_NO_FATAL_FAILURE(OpenApplications(&apps));
  LONG count = 0;
  ASSERT_EQ(S_OK, apps->get_Count(&count));
  EXPECT_EQ(2, count);
  REF<INetFwAuthorizedApplication> old;
  BSTRING path(L"C:\\Old\\tool.exe");
  ASSERT_EQ(S_OK, apps->Item(path.B, &old));
  VARIANT_BOOL enabled = VARIANT_TRUE;
  ASSERT_EQ(S_OK, old->get_Enabled(&enabled));
  EXPECT_EQ(VARIANT_FALSE, enabled);
  BSTRING name;
  ASSERT_EQ(S_OK, old->get_Name(&name.B));
  EXPECT_EQ(L"Old | Tool", name.Text());

  // Only the path is set, so Add must refuse with E_INVALIDARG and leave the seeded file as it
  // was.
  REF<INetFwAuthorizedApplication> nameless;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_INetFwAuthorizedApplication, reinterpret_cast<void**>(&nameless)));
  BSTRING other(L"C:\\New\\app.exe");
  ASSERT_EQ(S_OK, nameless->put_ProcessImageFileName(other.B));
  EXPECT_EQ(E_INVALIDARG, apps->Add(nameless.P));
  EXPECT_EQ(seeded, ReadFakeFirewall(list_));
}

// The server's default value in one registry view, empty when missing.
std::string RegisteredServer(HKEY root, REGSAM view, const char* clsid) {
  std::string value;
  // A failed lookup leaves value untouched, so a missing key or value reads as "".
  FakeFirewallGetValue(root, view, FakeFirewallServerKey(clsid), nullptr, value);
  return value;
}

TEST_F(FakeFirewallTest, RegistersBothViewsAndRestoresTheMachinesServers) {
  // Undoes SetUp's registration first, so the machine values recorded next are the servers that
  // existed before the fake.
  UnregisterFakeFirewall();
  const REGSAM views[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
  std::vector<std::string> machine;
  for (REGSAM view : views)
    for (const char* clsid : FAKEFW_CLSIDS) machine.push_back(RegisteredServer(HKEY_LOCAL_MACHINE, view, clsid));
  EXPECT_NE("", machine[0]) << "Wine registers its own firewall manager";

  const std::string dll = ModuleFolder() + "\\fakefirewall.dll";
  ASSERT_TRUE(RegisterFakeFirewall(dll, list_));
  // The second registration finds the Saved values already present and keeps them, so it does not
  // record the fake's own dll as the machine's previous server.
  ASSERT_TRUE(RegisterFakeFirewall(dll, list_));  // twice, as a test that did not clean up would
  for (REGSAM view : views)
    for (const char* clsid : FAKEFW_CLSIDS)
      for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        EXPECT_EQ(dll, RegisteredServer(root, view, clsid)) << clsid << " " << view;

  UnregisterFakeFirewall();
  size_t at = 0;
  for (REGSAM view : views)
    for (const char* clsid : FAKEFW_CLSIDS) {
      EXPECT_EQ("", RegisteredServer(HKEY_CURRENT_USER, view, clsid)) << clsid << " " << view;
      // The machine's servers must match what was recorded before registration, whether a value or
      // nothing.
      EXPECT_EQ(machine[at++], RegisteredServer(HKEY_LOCAL_MACHINE, view, clsid)) << clsid << " " << view;
    }
}

}  // namespace
