// What the journal needs of the platform: the flush to disk, the undo of
// registry records and of replacements at the next restart.
#pragma once

#include <cstdio>

#include "base/strings.h"

namespace JOURNAL {
namespace PLATFORM {

// The stream's written bytes on the disk, not only handed to the system.
bool FlushToDisk(FILE* file);
// Undoes a K or V record (its fields, the kind first).
bool UndoRegistry(const STRING* fields, int count);
// Takes back the replacement at the next restart whose file is staged; true
// when none is left pending.
bool CancelAtRestart(const STRING& staged);
// A path that names the same place whatever the current folder or drive.
bool IsFullPath(const char* path);

}  // namespace PLATFORM
}  // namespace JOURNAL
