// Process-wide identity of the running program: maker, name, version and the
// user-interface language. The application frame fills it in at start.
#pragma once

namespace APPINFO {

const char* GetMaker();
const char* GetName();
const char* GetVersion();
void SetName(const char* name);
void SetVersion(const char* version);

// Primary Windows language number: 7 German, 9 English, 12 French, 14 Hungarian.
int GetLanguageId();
void SetLanguageId(int id);
bool IsGerman();

// No person watches: message boxes are logged and answered with their safe
// default (OK, No) instead of shown, and a failed check continues.
bool IsUnattended();
void SetUnattended(bool unattended);

}  // namespace APPINFO
