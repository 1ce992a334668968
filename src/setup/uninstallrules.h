// The uninstaller's rules that need no window: the lists of the uninstall
// entry, which recorded files may go, which folder trees it owns (folders
// compared in one spelling), and the private folder its relocated copy runs
// from.
#pragma once

#include <cstdint>

#include "base/stringarray.h"
#include "base/strings.h"

namespace SETUP {

// The elements of a "|"-separated list, up to the first one that does not
// exist; empty elements stay (they count as positions).
STRINGARRAY ListElements(const STRING& list);
// The folders that hold the recorded files, and those above them up to the
// product's folder (not itself), each once (letter case ignored), every
// folder before the folder that holds it: removed in this order, each is
// empty when its turn comes unless something else is in it. Names use "\"
// and take "/" as the same.
STRINGARRAY FoldersDeepestFirst(const STRINGARRAY& files);
// Whether a recorded file is protected: its name part equals an element of
// the protect list, letter case ignored.
bool IsProtectedFile(const STRING& recorded, const STRING& protectList);
// The place a folder's text names, spelled one way: backslashes, no "\\?\"
// or "\\?\UNC\" prefix, no doubled separators, "." and ".." resolved, no
// trailing dots or blanks on a component, none at the end. Letter case stays:
// compare with StrICmp.
STRING CanonicalFolder(const STRING& path);
// Whether a folder's text is spelled plainly: none of the spellings above that
// CanonicalFolder would change, except forward slashes, letter case and one
// separator at the end.
bool IsPlainFolderText(const STRING& folder);
// Whether "remove everything" may delete the folder's whole tree: never a
// drive root, a relative or empty path, a folder not spelled plainly, nor a
// folder that is or holds one of the system's own folders (Windows, program
// files, shell folders), compared in their canonical form.
bool OwnsFolderTree(const STRING& folder, const STRINGARRAY& systemFolders);
// The private folder's name prefix below TEMP, and whether the program's
// folder is such a folder (its parent is TEMP).
extern const char* const PRIVATE_FOLDER_PREFIX;
bool IsPrivateTempFolder(const STRING& folder, const STRING& temp);
// The private folder's name from random bytes: the prefix and the bytes in hex.
STRING PrivateFolderName(const uint8_t* random, int count);

// A folder's owner and access list, SIDs as text ("S-1-5-18").
struct ACCESSENTRY {
  STRING Sid;
  uint32_t Mask = 0;
  uint8_t Type = 0;   // 0: allowed, 1: denied
  uint8_t Flags = 0;  // inheritance
};
struct PROTECTION {
  STRING Owner;
  bool Protected = false;  // the parent's inheritable entries do not apply
  std::vector<ACCESSENTRY> Entries;
};
// The private folder's protection: SYSTEM and Administrators may do
// anything, the user reads and runs; a user without administrator rights
// copies the files in himself and so keeps full access.
PROTECTION PrivateFolderProtection(const STRING& userSid, bool elevated);
// Whether found is the protection that was set: same owner, protected, the
// same entries in any order.
bool SameProtection(const PROTECTION& set, const PROTECTION& found);
// Whether an allowing entry gives sid any right to change the folder or what it holds.
bool GrantsWrite(const PROTECTION& protection, const STRING& sid);
// Whether only SYSTEM, the Administrators and the given user own the folder
// and may change it, its parent's entries not applying: what the setup
// finds there (an installation's journal, which it acts on) is its own.
bool KeptFromOthers(const PROTECTION& found, const STRING& userSid);

}  // namespace SETUP
