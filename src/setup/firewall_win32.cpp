// The firewall's authorised applications. Every step is logged; nothing
// reaches the user.
#include "firewall.h"

#include <objbase.h>
#include <oleauto.h>

#include <netfw.h>

#include "base/arvex.h"
#include "base/journal.h"
#include "base/filename.h"
#include "base/osys.h"

namespace {

constexpr int WINDOWS_XP = 3;

// The published identifiers of the Windows Firewall classes and interfaces.
const CLSID FIREWALL_MANAGER = {0x304CE942, 0x6E39, 0x40D8, {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
const IID FIREWALL_MANAGER_INTERFACE = {0xF7898AF5, 0xCAC4, 0x4632, {0xA2, 0xEC, 0xDA, 0x06, 0xE5, 0x11, 0x1A, 0xF2}};
const CLSID AUTHORIZED_APPLICATION = {0xEC9846B3, 0x2762, 0x4A6B, {0xA2, 0x14, 0x6A, 0xCB, 0x60, 0x34, 0x62, 0xD2}};
const IID AUTHORIZED_APPLICATION_INTERFACE = {
    0xB5E64FFA, 0xC2C5, 0x444E, {0xA3, 0x01, 0xFB, 0x5E, 0x00, 0x01, 0x80, 0x50}};

// A COM string of a text in code page 1252; null when it cannot be made.
BSTR ComString(const char* text) {
  const int length = MultiByteToWideChar(1252, 0, text, -1, nullptr, 0);
  if (length <= 0) return nullptr;
  BSTR result = SysAllocStringLen(nullptr, UINT(length - 1));
  if (result) MultiByteToWideChar(1252, 0, text, -1, result, length);
  return result;
}

template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

FIREWALL::FIREWALL() {
  Logit("FIREWALL::Constructor()\n");
  if (OSYS::GetOSType() >= WINDOWS_XP) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INetFwMgr* manager = nullptr;
    INetFwPolicy* policy = nullptr;
    HRESULT result = CoCreateInstance(FIREWALL_MANAGER, nullptr, CLSCTX_INPROC_SERVER, FIREWALL_MANAGER_INTERFACE,
                                      reinterpret_cast<void**>(&manager));
    if (FAILED(result)) {
      Logit("FIREWALL::Constructor() CoCreateInstance failed: 0x%08lx\n", long(result));
    } else if (FAILED(result = manager->get_LocalPolicy(&policy))) {
      Logit("FIREWALL::Constructor() get_LocalPolicy failed: 0x%08lx\n", long(result));
    } else if (FAILED(result = policy->get_CurrentProfile(&Profile))) {
      Logit("FIREWALL::Constructor() get_CurrentProfile failed: 0x%08lx\n", long(result));
      Profile = nullptr;
    } else {
      boolUpAndRunning = 1;
    }
    Release(policy);
    Release(manager);
  } else {
    Logit("FIREWALL::Constructor() WinOS < WinXP detected, constructor aborted\n");
  }
  Logit("FIREWALL::~Constructor()\n");
}

FIREWALL::~FIREWALL() {
  Logit("FIREWALL::Destructor()\n");
  Release(Profile);
  Logit("FIREWALL::~Destructor()\n");
}

HRESULT FIREWALL::IsAppEnabled(const char* program, int* enabled) {
  Logit("FIREWALL::IsAppEnabled() appname=%s\n", program ? program : "<NULL>");
  ARVEXASSERT(boolUpAndRunning, "this->boolUpAndRunning");
  ARVEXASSERT(program != nullptr, "appname");
  if (!boolUpAndRunning || !program) return 1;
  *enabled = 0;
  INetFwAuthorizedApplications* applications = nullptr;
  INetFwAuthorizedApplication* application = nullptr;
  BSTR path = nullptr;
  HRESULT result = Profile->get_AuthorizedApplications(&applications);
  if (FAILED(result)) {
    Logit("FIREWALL::IsAppEnabled() get_AuthorizedApplications failed: 0x%08lx\n", long(result));
  } else if (!(path = ComString(program))) {
    result = E_OUTOFMEMORY;
    Logit("FIREWALL::IsAppEnabled() SysAllocString failed: 0x%08lx\n", long(result));
  } else if (FAILED(applications->Item(path, &application))) {
    Logit("FIREWALL::IsAppEnabled() Application is not in exception list\n");
    application = nullptr;
    result = S_OK;
  } else {
    Logit("FIREWALL::IsAppEnabled() Application is in exception list\n");
    VARIANT_BOOL on = VARIANT_FALSE;
    result = application->get_Enabled(&on);
    if (FAILED(result)) {
      Logit("FIREWALL::IsAppEnabled() get_Enabled failed: 0x%08lx\n", long(result));
    } else if (on != VARIANT_FALSE) {
      Logit("FIREWALL::IsAppEnabled() Application is enabled\n");
      *enabled = 1;
    } else {
      Logit("FIREWALL::IsAppEnabled() Application is disabled\n");
    }
  }
  SysFreeString(path);
  Release(application);
  Release(applications);
  Logit("FIREWALL::~IsAppEnabled(), isenabled=%d\n", *enabled);
  return result;
}

bool FIREWALL::AddApplication(const char* program, const char* friendlyName) {
  Logit("FIREWALL::AddApplication() appname=%s\n", program ? program : "<NULL>");
  ARVEXASSERT(boolUpAndRunning, "this->boolUpAndRunning");
  ARVEXASSERT(program != nullptr, "appname");
  ARVEXASSERT(friendlyName != nullptr, "friendlyname");
  if (!boolUpAndRunning || !program || !friendlyName) return false;
  int enabled = 0;
  HRESULT result = IsAppEnabled(program, &enabled);
  if (FAILED(result)) {
    Logit("FIREWALL::AddApplication() failed: 0x%08lx\n", long(result));
  } else if (enabled) {
    Logit("FIREWALL::AddApplication() Application is already added\n");
    result = S_OK;
  } else {
    JOURNAL::Custom("FIREWALL", STRING(program));
    INetFwAuthorizedApplications* applications = nullptr;
    INetFwAuthorizedApplication* application = nullptr;
    BSTR path = nullptr;
    BSTR name = nullptr;
    if (FAILED(result = Profile->get_AuthorizedApplications(&applications))) {
      Logit("FIREWALL::AddApplication() get_AuthorizedApplications failed: 0x%08lx\n", long(result));
    } else if (FAILED(result = CoCreateInstance(AUTHORIZED_APPLICATION, nullptr, CLSCTX_INPROC_SERVER,
                                                AUTHORIZED_APPLICATION_INTERFACE,
                                                reinterpret_cast<void**>(&application)))) {
      application = nullptr;
      Logit("FIREWALL::AddApplication() CoCreateInstance failed: 0x%08lx\n", long(result));
    } else if (!(path = ComString(program))) {
      result = E_OUTOFMEMORY;
      Logit("FIREWALL::AddApplication() SysAllocString failed: 0x%08lx\n", long(result));
    } else if (FAILED(result = application->put_ProcessImageFileName(path))) {
      Logit("FIREWALL::AddApplication() put_ProcessImageFileName failed: 0x%08lx\n", long(result));
    } else if (!(name = ComString(friendlyName)) || SysStringLen(name) == 0) {
      result = E_OUTOFMEMORY;
      Logit("FIREWALL::AddApplication() SysAllocString failed: 0x%08lx\n", long(result));
    } else if (FAILED(result = application->put_Name(name))) {
      Logit("FIREWALL::AddApplication() put_Name failed: 0x%08lx\n", long(result));
    } else if (FAILED(result = applications->Add(application))) {
      Logit("FIREWALL::AddApplication() Add failed: 0x%08lx\n", long(result));
    } else {
      Logit("FIREWALL::AddApplication() Application %s is now added to the firewall\n", program);
    }
    SysFreeString(name);
    SysFreeString(path);
    Release(application);
    Release(applications);
  }
  Logit("FIREWALL::~AddApplication()\n");
  return result == S_OK;
}

bool FIREWALL::RemoveApplication(const char* program) {
  Logit("FIREWALL::RemoveApplication() appname=%s\n", program ? program : "<NULL>");
  ARVEXASSERT(boolUpAndRunning, "this->boolUpAndRunning");
  ARVEXASSERT(program != nullptr, "appname");
  if (!boolUpAndRunning || !program) return false;
  int enabled = 0;
  HRESULT result = IsAppEnabled(program, &enabled);
  if (FAILED(result)) {
    Logit("FIREWALL::RemoveApplication() failed: 0x%08lx\n", long(result));
  } else if (!enabled) {
    Logit("FIREWALL::RemoveApplication() Application %s not found, so not removed\n", program);
    result = S_OK;
  } else {
    INetFwAuthorizedApplications* applications = nullptr;
    BSTR path = nullptr;
    if (FAILED(result = Profile->get_AuthorizedApplications(&applications))) {
      Logit("FIREWALL::RemoveApplication() get_AuthorizedApplications failed: 0x%08lx\n", long(result));
    } else if (!(path = ComString(program)) || SysStringLen(path) == 0) {
      result = E_OUTOFMEMORY;
      Logit("FIREWALL::RemoveApplication() SysAllocString failed: 0x%08lx\n", long(result));
    } else if (FAILED(result = applications->Remove(path))) {
      Logit("FIREWALL::RemoveApplication() Remove failed: 0x%08lx\n", long(result));
    } else {
      Logit("FIREWALL::RemoveApplication() Application %s removed from the firewall\n", program);
    }
    SysFreeString(path);
    Release(applications);
  }
  Logit("FIREWALL::~RemoveApplication()\n");
  return result == S_OK;
}

STRING FIREWALL::ProgramPath(const STRING& folder, const STRING& item) { return FILENAME::Literal(folder, item); }
