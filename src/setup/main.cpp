// The process entry and AppMain: the one place that decides what a run does.
#include <windows.h>

#include "base/appinfo.h"
#include "base/arvex.h"
#include "base/arvexapp.h"
#include "base/filename.h"
#include "base/osys.h"
#include "hooks.h"
#include "maintenance.h"
#include "runmodes.h"
#include "unattended.h"

namespace {

const char APPLICATION_NAME[] = "setup";
const char APPLICATION_VERSION[] = "1.00";

int AppMain(int argc, char** argv, char** envp) {
  (void)envp;
  int exitCode = 0;
  const char* self = argc > 0 ? argv[0] : "";
  // Known before anything can ask: the language library, the hook and the
  // configuration may each fail with a box.
  SETUP::ReadUnattendedOptions();
  APPINFO::SetUnattended(SETUP::Unattended().Active());
  // The one-file form has no language library beside it: the copy it unpacks
  // and starts loads its own.
  if (SETUP::RunSingleFile(self, &exitCode)) return exitCode;
  ARVEXAPP::LoadLanguageLibrary(self, APPLICATION_NAME, APPLICATION_VERSION, nullptr);
  if (TestArg("AUTODIR")) OSYS::SetCurrentDirectory(FILENAME("<self>").GetDirectory().Text());
  const bool hookLoaded = SETUP::LoadHookLibrary();

  if (!SETUP::RunMaintenanceCommand(&exitCode) && !TestArgValue("ORDER", 0)) {
    if (TestArgValue("REMOVE", 0)) exitCode = SETUP::RunUninstall(self);
    else exitCode = SETUP::RunInstall();
  }

  if (hookLoaded) SETUP::FreeHookLibrary();
  return exitCode;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  return ARVEXAPP::Run(instance, commandLine, AppMain);
}
