// The step sums: one counter per step for all threads; the thread's current
// step and since when it runs are the thread's own.
#include "base/stepclock.h"

#include <atomic>
#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#endif

#include "base/arvex.h"
#include "base/osys.h"

namespace STEPCLOCK {

namespace {

const char* const NAMES[STEP_COUNT] = {"member (rest)", "folders", "create", "inflate", "write", "time",
                                       "attributes", "rename", "close", "journal", "wait for writers"};

std::atomic<uint64_t> Sums[STEP_COUNT];
std::atomic<uint64_t> Members{0};
// The thread's step and since when it runs.
struct THREADSTEP {
  int Current = -1;
  uint64_t Since = 0;
};

#ifdef _WIN32
// A TLS slot rather than thread_local, which would bring a thread library
// into setup.exe; made only when the clock is on.
DWORD Slot = TLS_OUT_OF_INDEXES;

bool Prepare() {
  if (std::getenv("ARVEX_STEPTIMES") == nullptr) return false;
  Slot = TlsAlloc();
  return Slot != TLS_OUT_OF_INDEXES;
}

THREADSTEP& Mine() {
  auto* step = static_cast<THREADSTEP*>(TlsGetValue(Slot));
  if (!step) {
    step = new THREADSTEP;  // one per thread that times, kept to the end
    TlsSetValue(Slot, step);
  }
  return *step;
}
#else
bool Prepare() { return std::getenv("ARVEX_STEPTIMES") != nullptr; }

THREADSTEP& Mine() {
  thread_local THREADSTEP step;
  return step;
}
#endif

uint64_t Now() {
  uint64_t counter = 0;
  OSYS::GetHighResTimer(&counter, nullptr);
  return counter;
}

}  // namespace

bool On() {
  static const bool on = Prepare();
  return on;
}

void CountMember() {
  if (On()) Members.fetch_add(1, std::memory_order_relaxed);
}

void TIMER::Start(STEP step) {
  THREADSTEP& mine = Mine();
  const uint64_t now = Now();
  if (mine.Current >= 0) Sums[mine.Current].fetch_add(now - mine.Since, std::memory_order_relaxed);
  Outer = mine.Current;
  mine.Current = step;
  mine.Since = now;
  Running = true;
}

void TIMER::Stop() {
  THREADSTEP& mine = Mine();
  const uint64_t now = Now();
  if (mine.Current >= 0) Sums[mine.Current].fetch_add(now - mine.Since, std::memory_order_relaxed);
  mine.Current = Outer;
  mine.Since = now;
}

void Report(const char* what) {
  if (!On()) return;
  uint64_t frequency = 0;
  OSYS::GetHighResTimer(nullptr, &frequency);
  if (frequency == 0) return;
  const uint64_t members = Members.exchange(0);
  uint64_t total = 0;
  for (int i = 0; i < STEP_COUNT; ++i) {
    const uint64_t ticks = Sums[i].exchange(0);
    total += ticks;
    const double ms = double(ticks) * 1000.0 / double(frequency);
    Logit("STEPCLOCK::Report %s: %-16s %10.1f ms %8.1f us per member\n", what, NAMES[i], ms,
          members ? ms * 1000.0 / double(members) : 0.0);
  }
  Logit("STEPCLOCK::Report %s: %llu members, %.1f ms in all steps\n", what, (unsigned long long)members,
        double(total) * 1000.0 / double(frequency));
}

}  // namespace STEPCLOCK
