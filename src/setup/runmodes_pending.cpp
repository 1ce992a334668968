// The installation and the uninstallation are not part of this build yet:
// the program answers only its maintenance commands.
#include "runmodes.h"

#include "base/arvex.h"

namespace SETUP {

void RunInstall() { Logit("SETUP::RunInstall not available in this build\n"); }

void RunUninstall(const char* executablePath) {
  Logit("SETUP::RunUninstall not available in this build (%s)\n", executablePath ? executablePath : "");
}

}  // namespace SETUP
