// The two long run modes of setup.exe.
#pragma once

namespace SETUP {

// Both return the exit code: 0 unless an unattended run failed.
int RunInstall();
int RunUninstall(const char* executablePath);

// The one-file form: true when this program, without a setup.cfg beside it,
// carries an appended distribution and so ran (or refused) it, with the exit
// code set; false for any other program, which goes on as usual.
bool RunSingleFile(const char* executablePath, int* exitCode);

}  // namespace SETUP
