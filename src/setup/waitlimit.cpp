#include "waitlimit.h"

#include "base/arvex.h"

namespace SETUP {

namespace {

int Limit = DEFAULT_WAIT_LIMIT_SECONDS;

}  // namespace

int WaitLimitSecondsOf(const STRING& text) {
  if (text.IsEmpty()) return DEFAULT_WAIT_LIMIT_SECONDS;
  long seconds = 0;
  for (const char* digit = text.Text(); *digit; ++digit) {
    if (*digit < '0' || *digit > '9') return DEFAULT_WAIT_LIMIT_SECONDS;
    seconds = seconds * 10 + (*digit - '0');
    if (seconds > 24L * 3600) return DEFAULT_WAIT_LIMIT_SECONDS;  // also keeps the milliseconds in an int
  }
  return seconds >= 1 ? int(seconds) : DEFAULT_WAIT_LIMIT_SECONDS;
}

int WaitLimitSeconds() { return Limit; }

void SetWaitLimit(const STRING& text) {
  Limit = WaitLimitSecondsOf(text);
  Logit("SETUP::SetWaitLimit %s: %d seconds\n", text.Text(), Limit);
}

}  // namespace SETUP
