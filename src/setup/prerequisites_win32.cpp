// What the product needs outside itself: the DAO 3.6 database engine and,
// for products installed onto a mobile device, the ActiveSync manager.
#include "prerequisites.h"

#include "base/arvex.h"
#include "base/filename.h"
#include "base/osys_win32.h"
#include "base/registry.h"
#include "installstate.h"
#include "resourceids.h"
#include "setupconfig.h"

namespace SETUP {

namespace {

const char* const SHARED_TOOLS = "Software\\Microsoft\\Shared Tools";

STRING ReadValue(const char* baseKey, const char* subkey, const char* name) {
  REGISTRY key(HKEY_LOCAL_MACHINE, baseKey, subkey, REGISTRY_CREATE);
  STRING value;
  if (!key.Read(name, value)) return STRING("");
  return value;
}

// Present means: the library loads (and is let go again at once).
bool Loads(const STRING& path) {
  // As a data file: presence is the question, and no code of it should run.
  HMODULE module = LoadLibraryExA(path.Text(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  Logit("SETUP::CheckDao %s %s\n", path.Text(), module ? "loads" : "does not load");
  if (!module) return false;
  FreeLibrary(module);
  return true;
}

void Refuse(int textId) {
  WINARVEX::ErrorMsgBox(nullptr, OSYS::GetStringFromResource(IDS_SETUP_CAPTION).Text(),
                        OSYS::GetStringFromResource(textId).Text());
}

}  // namespace

bool CheckDao() {
  const STRING shared = ReadValue("Software\\Microsoft", "Shared Tools", "SharedFilesDir");
  if (shared.NotEmpty() && Loads(shared || "DAO\\dao360.dll")) return true;
  STRING candidate = ReadValue(SHARED_TOOLS, "dao360.dll", "Path");
  if (candidate.IsEmpty()) {
    candidate = ReadValue(SHARED_TOOLS, "dao350.dll", "Path");
    if (candidate.IsEmpty()) candidate = ReadValue(SHARED_TOOLS, "DAO350", "Path");
    // The 3.6 engine lies beside the 3.5 one.
    if (candidate.NotEmpty()) candidate.Replace("350.dll", "360.dll", false);
  }
  if (candidate.NotEmpty() && Loads(candidate)) return true;
  Refuse(IDS_ERR_DAO_MISSING);
  return false;
}

bool CheckActiveSync() {
  REGISTRY key("CEAppMgr.exe", "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\", REGISTRY_LOCALMACHINE);
  STRING path;
  const bool found = key.Read("", path) && path.NotEmpty() && FILENAME(path).Exists();
  Install().ActiveSyncPath = found ? path : STRING("");
  Logit("SETUP::CheckActiveSync %s\n", found ? path.Text() : "missing");
  if (!found) Refuse(IDS_ERR_ACTIVESYNC_MISSING);
  return found;
}

bool CheckPrerequisites() {
  for (const STRING& item : CONFIG::List("CheckDll"))
    if (StrICmp(item.Text(), "dao360") == 0 && !CheckDao()) return false;
  if (CONFIG::Integer("ActiveSyncInstall") != 0 && !CheckActiveSync()) return false;
  return true;
}

}  // namespace SETUP
