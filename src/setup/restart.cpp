#include "restart.h"

#include <atomic>

#include "base/arvex.h"

namespace SETUP {

namespace {

// Set by a worker thread, read by the window thread after it.
std::atomic<bool> needed{false};

}  // namespace

void NeedRestart(const STRING& what) {
  needed = true;
  Logit("SETUP::NeedRestart %s\n", what.Text());
}

bool RestartNeeded() { return needed; }

}  // namespace SETUP
