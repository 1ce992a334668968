// WINDOWS: keeping the user interface alive while the program waits.
#include "base/arvex.h"
#include "win/window.h"

namespace {

constexpr int WAIT_DISPATCH_MAX = 10;

// Removes one pending message; a quit request stays queued for the outer loop.
bool NextMessage(MSG& message) {
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
  if (message.message != WM_QUIT) return true;
  PostQuitMessage(static_cast<int>(message.wParam));
  return false;
}

}  // namespace

namespace WINDOWS {

int WinProcessMessages(int n) {
  int dispatched = 0;
  MSG message{};
  while (dispatched < n && NextMessage(message)) {
    Logit("WINDOWS::WinProcessMessages dispatch msg= %04x\n", message.message);
    TranslateMessage(&message);
    DispatchMessageA(&message);
    ++dispatched;
  }
  Logit("WINDOWS::WinProcessMessages done after n=%d messages\n", dispatched);
  return n - dispatched;
}

bool WinWaitForSingleObject(HANDLE handle, int timeout) {
  const DWORD limit = timeout < 0 ? INFINITE : static_cast<DWORD>(timeout);
  bool signalled = false;
  for (;;) {
    // Input that is already queued counts too, not only input that arrives later.
    const DWORD rc = MsgWaitForMultipleObjectsEx(1, &handle, limit, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (rc == WAIT_OBJECT_0) {
      signalled = true;
      break;
    }
    if (rc == WAIT_OBJECT_0 + 1) {
      MSG message{};
      for (int n = 0; n < WAIT_DISPATCH_MAX && NextMessage(message); ++n) {
        Logit("WINDOWS::WinWaitForSingleObject dispatch msg= %04x\n", message.message);
        DispatchMessageA(&message);
      }
      continue;
    }
    if (rc != WAIT_TIMEOUT) ARVEXASSERT(false, "rc");
    break;
  }
  Logit("WINDOWS::WinWaitForSingleObject finished\n");
  return signalled;
}

}  // namespace WINDOWS
