// The QRX product hooks. They log every call; what they do for the product
// comes with its configuration pages.
#include "producthook.h"

#include "base/arvex.h"
#include "hooks.h"

namespace SETUP {

namespace {

constexpr double FIFTH_GENERATION = 4.8;

LONG LogCall(LONG code, INT_PTR a, LPARAM e) {
  Logit("SETUP::NewSetupHookQRX %d %d %08x\n", int(code), int(a), unsigned(e));
  return 1;
}

}  // namespace

LONG WINAPI NewSetupHookQRX4(LONG code, INT_PTR a, HWND, LPARAM, LPVOID, LPARAM e) { return LogCall(code, a, e); }
LONG WINAPI NewSetupHookQRX5(LONG code, INT_PTR a, HWND, LPARAM, LPVOID, LPARAM e) { return LogCall(code, a, e); }

NEWSETUPHOOKPROC ProductHookForInstall(NEWSETUPHOOKPROC current, const STRING& appName, double appVersion) {
  if (StrICmp(appName.Text(), "QRX") != 0 || current != NewSetupHookDummy) return current;
  return appVersion >= FIFTH_GENERATION ? NewSetupHookQRX5 : NewSetupHookQRX4;
}

NEWSETUPHOOKPROC ProductHookForUninstall(NEWSETUPHOOKPROC current, const STRING& key) {
  return StrICmp(key.Text(), "QRX5") == 0 ? NewSetupHookQRX5 : current;
}

}  // namespace SETUP
