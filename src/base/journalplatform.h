// What the journal needs of the platform: the flush to disk and the undo of
// registry records.
#pragma once

#include <cstdio>

#include "base/strings.h"

namespace JOURNAL {
namespace PLATFORM {

// The stream's written bytes on the disk, not only handed to the system.
bool FlushToDisk(FILE* file);
// Undoes a K or V record (its fields, the kind first).
bool UndoRegistry(const STRING* fields, int count);

}  // namespace PLATFORM
}  // namespace JOURNAL
