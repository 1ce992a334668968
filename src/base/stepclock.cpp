// The step sums: one counter per step for all threads; the thread's current
// step and since when it runs are the thread's own.
#include "base/stepclock.h"

#include <atomic>
#include <cstdlib>

#include "base/arvex.h"
#include "base/osys.h"

namespace STEPCLOCK {

namespace {

const char* const NAMES[STEP_COUNT] = {"member (rest)", "folders", "create", "inflate", "write", "time",
                                       "attributes", "rename", "close", "journal", "wait for writers"};

std::atomic<uint64_t> Sums[STEP_COUNT];
std::atomic<uint64_t> Members{0};
thread_local int Current = -1;
thread_local uint64_t Since = 0;

uint64_t Now() {
  uint64_t counter = 0;
  OSYS::GetHighResTimer(&counter, nullptr);
  return counter;
}

}  // namespace

bool On() {
  static const bool on = std::getenv("ARVEX_STEPTIMES") != nullptr;
  return on;
}

void CountMember() {
  if (On()) Members.fetch_add(1, std::memory_order_relaxed);
}

void TIMER::Start(STEP step) {
  const uint64_t now = Now();
  if (Current >= 0) Sums[Current].fetch_add(now - Since, std::memory_order_relaxed);
  Outer = Current;
  Current = step;
  Since = now;
  Running = true;
}

void TIMER::Stop() {
  const uint64_t now = Now();
  if (Current >= 0) Sums[Current].fetch_add(now - Since, std::memory_order_relaxed);
  Current = Outer;
  Since = now;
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
