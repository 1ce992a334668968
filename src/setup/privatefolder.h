// The relocated uninstaller's private folder below TEMP: made with an
// unpredictable name and a descriptor that keeps the user's other programs
// from writing to it, and checked again before the copy in it is started.
#pragma once

#include "base/strings.h"
#include "uninstallrules.h"

namespace SETUP {

// The new folder, empty when none could be made; reference receives the
// protection to find on it when the copy is started.
STRING CreatePrivateFolder(const STRING& temp, PROTECTION* reference);
// Whether the folder still has the owner and access list it was made with.
bool PrivateFolderUnchanged(const STRING& folder, const PROTECTION& reference);
// A folder of a fixed name that only the system and the Administrators may
// change (the user too when the setup runs without administrator rights):
// made so when missing. False when it cannot be made, or when it exists and
// others may change what it holds.
bool EnsureKeptFolder(const STRING& folder);

}  // namespace SETUP
