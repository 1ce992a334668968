// The folders "remove everything" must never delete as a whole, compared by
// place: as full paths with long names, and as folders on the disk (volume
// and file index), so that no spelling, short name or link slips past.
#pragma once

#include <windows.h>

#include "base/stringarray.h"
#include "base/strings.h"

namespace SETUP {

struct FOLDERIDENTITY {
  DWORD Volume = 0, High = 0, Low = 0;
  bool operator==(const FOLDERIDENTITY& other) const {
    return Volume == other.Volume && High == other.High && Low == other.Low;
  }
};

// The protected folders three ways: as the system names them, as places, and
// as folders on the disk together with every folder above them.
struct PROTECTEDPLACES {
  STRINGARRAY Folders, Places;
  DYNARRAY<FOLDERIDENTITY> Identities{8};
};

PROTECTEDPLACES ProtectedPlaces(const STRINGARRAY& folders);
// Whether the folder's tree may go: OwnsFolderTree by its text and by its
// place, and it neither is nor holds a protected folder on the disk.
bool MayDeleteTree(const STRING& folder, const PROTECTEDPLACES& guard);
// A text of the system's wide interfaces in the ANSI code page the program works in.
STRING NarrowText(const wchar_t* text);

}  // namespace SETUP
