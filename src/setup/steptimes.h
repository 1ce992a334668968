// Where a run's time goes: named steps whose passes add up, logged at the
// end. Off unless the program was started with /STEPTIMES (and a log is
// open, /LOGIT); off, a timer costs one test of a flag.
#pragma once

namespace SETUP {

// One step's total; a static object per step.
class STEPTIME {
 public:
  explicit STEPTIME(const char* name);
  const char* Name;
  double Seconds = 0;
  int Count = 0;
  STEPTIME* pNext;
};

// Adds the time from its construction to its destruction to its step.
class STEPTIMER {
 public:
  explicit STEPTIMER(STEPTIME& step);
  ~STEPTIMER();
  STEPTIMER(const STEPTIMER&) = delete;
  STEPTIMER& operator=(const STEPTIMER&) = delete;

 private:
  STEPTIME* pStep;
  double Started;
};

void SwitchStepTimes(bool on);
bool StepTimesOn();
// Logs every step that ran, in the order the steps were declared.
void LogStepTimes(const char* who);

}  // namespace SETUP
