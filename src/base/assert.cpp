// Assert: a failed check goes to the trace log and assert.log, and the user is
// asked, in English or German, whether to continue; unattended, it continues.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/appinfo.h"
#include "base/arvex.h"
#include "base/filename.h"
#include "base/format.h"
#include "base/osys.h"

namespace {

// The information can be a whole configuration line; the report keeps its start.
constexpr size_t INFORMATION_LIMIT = 2000;

struct REPORTTEXTS {
  const char* Details;
  const char* Question;
};

const REPORTTEXTS ENGLISH = {
    "    Condition: %s\n    Location : %s line %d\n    Last Err.: %dL (%s)\n    Add. Info: %s\n",
    "Unexpected condition encountered!\n\nPlease contact us via our web site and \nprovide the following "
    "information (logged \nin assert.log file in the program's \ninstallation folder):\n\n%s\nDo you want to try "
    "to continue with the program?"};

const REPORTTEXTS GERMAN = {
    "    Bedingung: %s\n    Datei: %s Zeile %d\n    Code : %dL (%s)\n    Info : %s\n",
    "Es ist eine unerwartete Situation aufgetreten!\n\nBitte melden Sie die Umstaende des Fehlers und die "
    "folgenden\nInformationen an uns (siehe auch Datei assert.log im Ordner,\nin dem das Programm installiert "
    "wurde):\n\n%s\nWollen Sie jetzt versuchen mit dem Programm fortzufahren?"};

// Formatted text with its terminator.
using TEXT = std::vector<char>;

struct ASSERTSTATE {
  bool Quiet = false;
  bool AssertLog = true;
  int Failures = 0;
  TEXT LastDetails = TEXT(1, '\0');
  // The threads making a report: a check failing inside one is not reported again.
  struct REPORTER {
    unsigned long Thread;
    REPORTER* pNext;
  };
  CRITSECT ReportingLock;
  REPORTER* pReporting = nullptr;
};

ASSERTSTATE& State() {
  static ASSERTSTATE* state = new ASSERTSTATE();
  return *state;
}

// Whether the calling thread starts a report (it is not making one already).
// A list rather than a thread_local, which would bring a thread library along.
bool BeginReport() {
  ASSERTSTATE& state = State();
  const unsigned long self = OSYS::GetCurrentThreadId();
  state.ReportingLock.Enter();
  bool begins = true;
  for (const ASSERTSTATE::REPORTER* reporter = state.pReporting; reporter; reporter = reporter->pNext)
    if (reporter->Thread == self) begins = false;
  if (begins) state.pReporting = new ASSERTSTATE::REPORTER{self, state.pReporting};
  state.ReportingLock.Leave();
  return begins;
}

void EndReport() {
  ASSERTSTATE& state = State();
  const unsigned long self = OSYS::GetCurrentThreadId();
  state.ReportingLock.Enter();
  for (ASSERTSTATE::REPORTER** link = &state.pReporting; *link; link = &(*link)->pNext) {
    if ((*link)->Thread != self) continue;
    ASSERTSTATE::REPORTER* done = *link;
    *link = done->pNext;
    delete done;
    break;
  }
  state.ReportingLock.Leave();
}

const char* BaseName(const char* path) {
  const char* name = path ? path : "";
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  return name;
}

TEXT Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  TEXT text = FormatWholeV(format, args);
  va_end(args);
  return text;
}

void AppendAssertLog(const TEXT& title, const TEXT& details) {
  FILE* log = FILENAME::fsopen("assert.log", "a");
  if (!log) return;
  const TEXT entry = Printf("--- %s --- %s %s ---\n\n%s\n\n", title.data(), OSYS::FormatDate().Text(),
                            OSYS::FormatTimeOfDay().Text(), details.data());
  std::fputs(entry.data(), log);
  std::fclose(log);
}

}  // namespace

bool Assert(bool condition, const char* conditionText, const char* sourceFile, int line, const char* information,
            bool quiet) {
  if (condition) return true;
  const int errorCode = OSYS::GetLastErrorCode();
  if (!BeginReport()) return true;

  const TEXT title = Printf("%s %s (%s)", APPINFO::GetMaker(), APPINFO::GetName(), APPINFO::GetVersion());
  const TEXT errorText = Printf("%s", errorCode ? OSYS::GetErrorText(errorCode).Text() : "");
  const char* const given = information ? information : "<null>";
  const TEXT info = std::strlen(given) > INFORMATION_LIMIT ? Printf("%.*s...", int(INFORMATION_LIMIT), given)
                                                           : Printf("%s", given);
  const REPORTTEXTS& texts = APPINFO::IsGerman() ? GERMAN : ENGLISH;
  const TEXT details = Printf(texts.Details, conditionText ? conditionText : "", BaseName(sourceFile), line,
                              errorCode, errorText.data(), info.data());

  ASSERTSTATE& state = State();
  ++state.Failures;
  state.LastDetails = details;
  Logit("*** ASSERTION FAILED: \n%s\n", details.data());
  if (state.AssertLog) AppendAssertLog(title, details);

  bool proceed = true;
  if (!quiet && !state.Quiet && APPINFO::IsUnattended()) {
    Logit("Assert unattended: continues\n");
  } else if (!quiet && !state.Quiet) {
    const TEXT question = Printf(texts.Question, details.data());
    const TEXT caption = Printf("%s / %s", title.data(), OSYS::GetTimeString().Text());
    proceed = OSYS::AskContinueAfterAssert(question.data(), caption.data());
  }
  EndReport();
  return proceed;
}

bool AssertIsQuiet() { return State().Quiet; }
void AssertSetQuiet(bool quiet) { State().Quiet = quiet; }
void AssertSetLogFile(bool enabled) { State().AssertLog = enabled; }
int AssertFailureCount() { return State().Failures; }
const char* AssertLastDetails() { return State().LastDetails.data(); }
