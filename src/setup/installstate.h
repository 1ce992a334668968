// The installer values the installation's parts share for the whole run.
#pragma once

#include "base/strings.h"

namespace SETUP {

struct INSTALLSTATE {
  STRING InstallMode{"0"};     // "0" fresh, "1" same version again, "2" update
  STRING InstallFolder{""};
  STRING ProductTitle{""};     // AppName, a blank, AppVersion
  STRING ActiveSyncPath{""};   // the ActiveSync application manager, when needed
  STRING ProgramGroup{""};     // the start-menu folder of the shortcuts
  bool AllUsers = false;
};

INSTALLSTATE& Install();

}  // namespace SETUP
