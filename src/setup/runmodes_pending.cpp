// The uninstallation is not part of this build yet.
#include "runmodes.h"

#include "base/arvex.h"

namespace SETUP {

void RunUninstall(const char* executablePath) {
  Logit("SETUP::RunUninstall not available in this build (%s)\n", executablePath ? executablePath : "");
}

}  // namespace SETUP
