#include "base/appinfo.h"

#include <string>

namespace {

struct IDENTITY {
  std::string Name = "Application";
  std::string Version = "0.00";
  int LanguageId = 9;
  bool Unattended = false;
};

IDENTITY& Identity() {
  static IDENTITY identity;
  return identity;
}

}  // namespace

namespace APPINFO {

const char* GetMaker() { return "Arvex"; }
const char* GetName() { return Identity().Name.c_str(); }
const char* GetVersion() { return Identity().Version.c_str(); }
void SetName(const char* name) { Identity().Name = name ? name : ""; }
void SetVersion(const char* version) { Identity().Version = version ? version : ""; }
int GetLanguageId() { return Identity().LanguageId; }
void SetLanguageId(int id) { Identity().LanguageId = id; }
bool IsGerman() { return Identity().LanguageId == 7; }
bool IsUnattended() { return Identity().Unattended; }
void SetUnattended(bool unattended) { Identity().Unattended = unattended; }

}  // namespace APPINFO
