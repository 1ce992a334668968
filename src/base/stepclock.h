// STEPCLOCK: where an installation's time goes, step by step (creating the
// member's file, writing, inflating, renaming, folders, journal records...),
// summed over the run and logged at its end. Off unless the environment
// variable ARVEX_STEPTIMES is set (read once); off, a timer costs one test.
// Each thread times one step at a time: a step started inside another pauses
// the outer one, so the sums never count a moment of one thread twice; the
// steps of threads that work side by side add up to more than the run took.
#pragma once

#include <cstdint>

namespace STEPCLOCK {

enum STEP {
  STEP_MEMBER,      // the rest of a member's extraction: look-ups, mapping, bookkeeping
  STEP_FOLDERS,     // folders made or looked up for members
  STEP_CREATE,      // the member's file made (under its temporary or its final name)
  STEP_INFLATE,     // decoding, the archive's reading included
  STEP_WRITE,       // the decoded bytes handed to the file
  STEP_TIME,        // the file's time stamp
  STEP_ATTRIBUTES,  // its attributes
  STEP_RENAME,      // the staged file renamed over its target
  STEP_CLOSE,       // its handle closed
  STEP_JOURNAL,     // the journal's records written
  STEP_WAIT,        // the extracting thread waiting for the writers
  STEP_COUNT
};

bool On();
// Counts a member extracted, for the per-member figures.
void CountMember();
// Logs the sums since the last report, per step and per member, and starts anew.
void Report(const char* what);

class TIMER {
 public:
  explicit TIMER(STEP step) {
    if (On()) Start(step);
  }
  ~TIMER() {
    if (Running) Stop();
  }
  TIMER(const TIMER&) = delete;
  TIMER& operator=(const TIMER&) = delete;

 private:
  bool Running = false;
  int Outer = -1;
  void Start(STEP step);
  void Stop();
};

}  // namespace STEPCLOCK
