// The journal's platform part on POSIX systems, which have no registry.
#include <unistd.h>

#include "base/journal.h"
#include "base/journalplatform.h"

namespace JOURNAL {

void KeyCreating(uintptr_t, uint32_t, const char*) {}
void ValueWriting(uintptr_t, uint32_t, const char*, const char*) {}

namespace PLATFORM {

bool FlushToDisk(FILE* file) { return fsync(fileno(file)) == 0; }
bool UndoRegistry(const STRING*, int) { return false; }
bool CancelAtRestart(const STRING&) { return true; }  // nothing is ever left for a restart here
// The library's own spelling of a POSIX path starts with a backslash.
bool IsFullPath(const char* path) { return path[0] == '/' || path[0] == '\\'; }

}  // namespace PLATFORM
}  // namespace JOURNAL
