// Assert: a failed check goes to the trace log and assert.log, and the user is
// asked, in English or German, whether to continue.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/appinfo.h"
#include "base/arvex.h"
#include "base/filename.h"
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

struct ASSERTSTATE {
  bool Quiet = false;
  bool AssertLog = true;
  int Failures = 0;
  std::string LastDetails;
};

ASSERTSTATE& State() {
  static ASSERTSTATE* state = new ASSERTSTATE();
  return *state;
}

thread_local int ReportDepth = 0;  // a check failing inside a report is not reported again

const char* BaseName(const char* path) {
  const char* name = path ? path : "";
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  return name;
}

std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? size_t(length) : 0, '\0');
  if (length > 0) std::vsnprintf(&text[0], size_t(length) + 1, format, args);
  va_end(args);
  return text;
}

void AppendAssertLog(const std::string& title, const std::string& details) {
  FILE* log = FILENAME::fsopen("assert.log", "a");
  if (!log) return;
  std::fprintf(log, "--- %s --- %s %s ---\n\n", title.c_str(), OSYS::FormatDate().Text(),
               OSYS::FormatTimeOfDay().Text());
  std::fprintf(log, "%s\n\n", details.c_str());
  std::fclose(log);
}

}  // namespace

bool Assert(bool condition, const char* conditionText, const char* sourceFile, int line, const char* information,
            bool quiet) {
  if (condition) return true;
  const int errorCode = OSYS::GetLastErrorCode();
  if (ReportDepth > 0) return true;
  ++ReportDepth;

  const std::string title = Printf("%s %s (%s)", APPINFO::GetMaker(), APPINFO::GetName(), APPINFO::GetVersion());
  const std::string errorText = errorCode ? OSYS::GetErrorText(errorCode).Text() : "";
  std::string info = information ? information : "<null>";
  if (info.size() > INFORMATION_LIMIT) info = info.substr(0, INFORMATION_LIMIT) + "...";
  const REPORTTEXTS& texts = APPINFO::IsGerman() ? GERMAN : ENGLISH;
  const std::string details = Printf(texts.Details, conditionText ? conditionText : "", BaseName(sourceFile), line,
                                     errorCode, errorText.c_str(), info.c_str());

  ASSERTSTATE& state = State();
  ++state.Failures;
  state.LastDetails = details;
  Logit("*** ASSERTION FAILED: \n%s\n", details.c_str());
  if (state.AssertLog) AppendAssertLog(title, details);

  bool proceed = true;
  if (!quiet && !state.Quiet) {
    const std::string question = Printf(texts.Question, details.c_str());
    const std::string caption = title + " / " + OSYS::GetTimeString().Text();
    proceed = OSYS::AskContinueAfterAssert(question.c_str(), caption.c_str());
  }
  --ReportDepth;
  return proceed;
}

bool AssertIsQuiet() { return State().Quiet; }
void AssertSetQuiet(bool quiet) { State().Quiet = quiet; }
void AssertSetLogFile(bool enabled) { State().AssertLog = enabled; }
int AssertFailureCount() { return State().Failures; }
const char* AssertLastDetails() { return State().LastDetails.c_str(); }
