// Checks made before the wizard: a failed one has told the user why.
#pragma once

namespace SETUP {

bool CheckDao();
bool CheckActiveSync();
// The checks the configuration asks for (CheckDll, ActiveSyncInstall).
bool CheckPrerequisites();

}  // namespace SETUP
