// The two long run modes of setup.exe.
#pragma once

namespace SETUP {

// Both return the exit code: 0 unless an unattended run failed.
int RunInstall();
int RunUninstall(const char* executablePath);

}  // namespace SETUP
