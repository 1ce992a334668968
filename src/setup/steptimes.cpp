// Step timers for finding where a run's time goes.
#include "steptimes.h"

#include "base/arvex.h"
#include "base/osys.h"

namespace SETUP {

namespace {

// Each STEPTIMER reads this when it is constructed, so switching affects only timers made
// afterwards.
bool SwitchedOn = false;

// Declaration order: the first step made is the first reported.
STEPTIME*& First() {
  static STEPTIME* first = nullptr;
  return first;
}

STEPTIME*& Last() {
  static STEPTIME* last = nullptr;
  return last;
}

double Now() {
  uint64_t counter = 0, frequency = 1;
  OSYS::GetHighResTimer(&counter, &frequency);
  // A zero frequency gives 0 instead of dividing by zero.
  return frequency ? double(counter) / double(frequency) : 0.0;
}

}  // namespace

// Appends this step to the list that LogStepTimes walks; nothing ever unlinks a step, so each
// STEPTIME has to outlive the logging.
STEPTIME::STEPTIME(const char* name) : Name(name), pNext(nullptr) {
  if (Last()) Last()->pNext = this;
  else First() = this;
  Last() = this;
}

// When switched off, pStep is null and Now is never called, so the destructor returns at once.
STEPTIMER::STEPTIMER(STEPTIME& step) : pStep(SwitchedOn ? &step : nullptr), Started(pStep ? Now() : 0) {}

STEPTIMER::~STEPTIMER() {
  if (!pStep) return;
  pStep->Seconds += Now() - Started;
  ++pStep->Count;
}

void SwitchStepTimes(bool on) { SwitchedOn = on; }

bool StepTimesOn() { return SwitchedOn; }

void LogStepTimes(const char* who) {
  if (!SwitchedOn) return;
  for (const STEPTIME* step = First(); step; step = step->pNext)
    if (step->Count > 0)
      Logit("SETUP::LogStepTimes %s %-24s %10.3f ms %8d passes\n", who, step->Name, step->Seconds * 1000, step->Count);
}

}  // namespace SETUP
