// The uninstall feedback's mail window: the mail's fields to check, and its
// Send button, which waits for an Internet connection and delivers by SMTP.
#pragma once

#include "base/strings.h"

class EMAIL;

namespace SETUP {

// Runs the window (no parent) modally; 1 when the mail was sent.
int RunMailWindow(EMAIL& mail, const STRING& title);

}  // namespace SETUP
