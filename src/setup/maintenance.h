// The command-line maintenance commands that let other installers use setup.exe as a tool.
#pragma once

namespace SETUP {

// Carries out the first maintenance command present; 1 when there was one, 0 otherwise.
int RunMaintenanceCommand(int* exitCode);

}  // namespace SETUP
