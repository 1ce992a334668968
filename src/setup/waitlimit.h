// How long the setup waits for another program (service.exe, the ActiveSync
// manager): never for ever, since the wizard's buttons are disabled meanwhile
// and nobody is there in an unattended run.
#pragma once

#include "base/strings.h"

namespace SETUP {

constexpr int DEFAULT_WAIT_LIMIT_SECONDS = 120;

// The limit of a setup.cfg WaitLimit value or the uninstall entry's copy of
// it: whole seconds, at least 1; anything else is the default.
int WaitLimitSecondsOf(const STRING& text);

// The limit of this run; the default until a configuration sets it.
int WaitLimitSeconds();
void SetWaitLimit(const STRING& text);

}  // namespace SETUP

#ifdef _WIN32
#include <windows.h>

namespace SETUP {

// Runs program in folder and waits for its end within the limit. True when it
// ended, with its exit code; false when it did not start or still runs, which
// is logged and, when status is given, said in that window.
bool RunWithinWaitLimit(const STRING& program, const char* arguments, const char* folder, const char* title,
                        HWND status, int* exitCode = nullptr);

// The product's service.exe in its installation folder, when it has one (and
// the system runs services); and a call of it within the limit, as above.
bool HasProductService(const STRING& folder);
bool RunProductService(const STRING& folder, const char* argument, HWND status, int* exitCode);

}  // namespace SETUP
#endif
