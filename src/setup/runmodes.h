// The two long run modes of setup.exe.
#pragma once

namespace SETUP {

void RunInstall();
void RunUninstall(const char* executablePath);

}  // namespace SETUP
