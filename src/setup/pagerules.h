// The rules of the wizard pages that need no window: the install mode, the
// welcome warning's date condition, the destination's last touches.
#pragma once

#include "base/strings.h"

namespace SETUP {

// The install mode from the installed and the offered version (compared as
// texts): "2" when the installed one sorts lower, "1" when equal, else mode.
STRING InstallModeFor(const STRING& installed, const STRING& offered, const STRING& mode);
// The welcome warning after its optional "ShowOnly=<date" or ">date" line,
// judged against today ("YYYY-MM-DD"); "" when it is not to be shown.
STRING WelcomeWarningToShow(const STRING& warning, const STRING& today);
// The destination as entered, made usable: one trailing backslash removed,
// the product folder added to a bare drive or very short entry.
STRING FinishDestination(const STRING& folder, const STRING& appName);
// Line ends made CR LF throughout.
STRING WithCrLf(const STRING& text);

}  // namespace SETUP
