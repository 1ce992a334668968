// The uninstaller's rules that need no window: the lists of the uninstall
// entry, which recorded files may go, which folder trees it owns, and the
// private folder its relocated copy runs from.
#pragma once

#include <vector>

#include "base/strings.h"

namespace SETUP {

// The elements of a "|"-separated list, up to the first one that does not
// exist; empty elements stay (they count as positions).
std::vector<STRING> ListElements(const STRING& list);
// Whether a recorded file is protected: its name part equals an element of
// the protect list, letter case ignored.
bool IsProtectedFile(const STRING& recorded, const STRING& protectList);
// Whether "remove everything" may delete the folder's whole tree: never a
// drive root, a relative or empty path, nor a folder that is or holds one of
// the system's own folders (Windows, program files, shell folders).
bool OwnsFolderTree(const STRING& folder, const std::vector<STRING>& systemFolders);
// The private folder's name prefix below TEMP, and whether the program's
// folder is such a folder (its parent is TEMP).
extern const char* const PRIVATE_FOLDER_PREFIX;
bool IsPrivateTempFolder(const STRING& folder, const STRING& temp);

}  // namespace SETUP
