#include "waitlimit.h"

#include "base/arvex.h"
#include "base/filename.h"
#include "base/osys_win32.h"
#include "resourceids.h"

namespace SETUP {

bool RunWithinWaitLimit(const STRING& program, const char* arguments, const char* folder, const char* title,
                        HWND status, int* exitCode) {
  int code = -1;
  const int seconds = WaitLimitSeconds();
  if (!OSYS::StartProgram(program.Text(), arguments, folder, title, STARTPROGRAM_WAIT, nullptr, &code, seconds * 1000))
    return false;
  if (exitCode) *exitCode = code;
  if (code != int(STILL_ACTIVE)) return true;
  Logit("SETUP::RunWithinWaitLimit %s %s still runs after %d seconds: going on without it\n", program.Text(),
        arguments ? arguments : "", seconds);
  if (status) {
    STRING text = OSYS::GetStringFromResource(IDS_WAIT_LIMIT_REACHED);
    text.Replace("$FILE", FILENAME(program).GetName().Text(), true);
    text.Replace("$SECONDS", STRING().Format("%d", seconds).Text(), true);
    SetWindowTextA(status, text.Text());
  }
  return false;
}

bool HasProductService(const STRING& folder) {
  return OSYS::GetOSType() >= 1 && FILENAME(folder, "service.exe").Exists();
}

bool RunProductService(const STRING& folder, const char* argument, HWND status, int* exitCode) {
  return RunWithinWaitLimit(FILENAME(folder, "service.exe"), argument, folder.Text(), "Arvex Service-Control", status,
                            exitCode);
}

}  // namespace SETUP
