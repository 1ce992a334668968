#include "base/appinfo.h"

#include <cstring>
#include <vector>

namespace {

// A copy of the text with its terminator.
std::vector<char> Copied(const char* text) {
  if (!text) text = "";
  return std::vector<char>(text, text + std::strlen(text) + 1);
}

struct IDENTITY {
  std::vector<char> Name = Copied("Application");
  std::vector<char> Version = Copied("0.00");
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
const char* GetName() { return Identity().Name.data(); }
const char* GetVersion() { return Identity().Version.data(); }
void SetName(const char* name) { Identity().Name = Copied(name); }
void SetVersion(const char* version) { Identity().Version = Copied(version); }
int GetLanguageId() { return Identity().LanguageId; }
void SetLanguageId(int id) { Identity().LanguageId = id; }
bool IsGerman() { return Identity().LanguageId == 7; }
bool IsUnattended() { return Identity().Unattended; }
void SetUnattended(bool unattended) { Identity().Unattended = unattended; }

}  // namespace APPINFO
