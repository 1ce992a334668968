// A run whose work the next restart of Windows completes: a file in use that
// is replaced then, or deleted then because it could not be now. The finish
// page, the closing message and the removal page say so, and an unattended
// run that otherwise succeeded ends with exit code 3010.
#pragma once

#include "base/strings.h"

namespace SETUP {

// Notes that what waits for the next restart.
void NeedRestart(const STRING& what);
bool RestartNeeded();

}  // namespace SETUP
