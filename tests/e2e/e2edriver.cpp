// e2edriver: plays a scenario of user steps against a Windows program and
// stops at the first step that fails.
//
//   e2edriver <scenario file> [NAME=VALUE ...]
//
// NAME=VALUE pairs become environment variables of the driver (and of the
// programs it starts). Exit code: 0 all steps passed, 1 a step failed, 2 the
// command line or the scenario is wrong (nothing is run then).
//
// The scenario is UTF-8 text, one step a line; blank lines and lines starting
// with # are skipped. Arguments are separated by blanks; double quotes keep
// blanks together, and "" inside quotes is one quote character.
//   <text> arguments: "*" matches any text, a leading "~" matches a text that
//          contains the rest, anything else must be equal. "\n" stands for a
//          line break and "\\" for a backslash (only in <text> arguments).
//   %NAME% is replaced by the environment variable in start and screenshot.
//   <id> is a control id, decimal or 0x hex. <button> is ok, cancel, abort,
//          retry, ignore, yes, no or a button id.
//
// Steps:
//   timeout <ms>                    bound of every following wait (10000 at first)
//   start <command line>            the rest of the line, as is; the program started
//                                   before must have ended (see exit and kill)
//   window <class> <text>           waits for a visible top-level window of the program
//                                   ("*" for any class); it becomes the current window
//   expect-title <text>             the current window's title (each expect- step waits
//                                   up to the time-out for its value)
//   expect-text <id> <text>         the text of a control of the current window
//   expect-state <id> <state>       enabled, disabled, visible, hidden, checked or unchecked
//   click <id>                      presses a button
//   set-text <id> <text>            puts a text into an edit control
//   check <id> / uncheck <id>       sets a check box (or selects a radio button)
//   msgbox <text> <text> <button>   waits for a message box, compares its title and
//                                   message, presses the button and waits until it is gone
//   closed                          waits until the current window is gone or hidden
//   screenshot <file>               saves the current window as a BMP file
//   controls                        prints the current window and its controls
//   exit <code>                     waits for the program to end and compares the exit code
//   ended                           waits until every process of the program has ended
//                                   (a copy it started of itself included)
//   kill                            ends the program
//
// Example:
//   start msgboxapp.exe dialog
//   window #32770 "Fixture Dialog"
//   set-text 101 "Ada"
//   click 1
//   msgbox Result "name=Ada;remember=0" ok
//   exit 100
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "uidriver.h"

namespace {

constexpr DWORD DEFAULT_TIMEOUT_MS = 10000;
constexpr int EXIT_PASSED = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// The arguments each step takes: how many, and which of them are <text>.
struct COMMAND {
  const char* Name;
  int Arguments;        // -1: the rest of the line
  unsigned TextMask;    // bit n set: argument n is a <text>
};

const COMMAND COMMANDS[] = {
    {"timeout", 1, 0},      {"start", -1, 0},        {"window", 2, 2},       {"expect-title", 1, 1},
    {"expect-text", 2, 2},  {"expect-state", 2, 0},  {"click", 1, 0},        {"set-text", 2, 2},
    {"check", 1, 0},        {"uncheck", 1, 0},       {"msgbox", 3, 3},       {"closed", 0, 0},
    {"screenshot", 1, 0},   {"controls", 0, 0},      {"exit", 1, 0},         {"kill", 0, 0},
    {"ended", 0, 0},
};

struct BUTTONNAME {
  const char* Name;
  int Id;
};

const BUTTONNAME BUTTONS[] = {{"ok", UI_IDOK},         {"cancel", UI_IDCANCEL}, {"abort", UI_IDABORT},
                              {"retry", UI_IDRETRY},   {"ignore", UI_IDIGNORE}, {"yes", UI_IDYES},
                              {"no", UI_IDNO}};

const char* const STATES[] = {"enabled", "disabled", "visible", "hidden", "checked", "unchecked"};

struct STEP {
  int Line = 0;
  std::string Source;
  std::string Command;
  std::vector<std::string> Args;
};

void Print(const std::string& text) {
  fputs(text.c_str(), stdout);
  fflush(stdout);  // a killed driver still leaves its last steps in the log
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at >= line.size()) break;
    std::string word;
    bool quoted = false;
    for (; at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t')); ++at) {
      if (line[at] != '"') {
        word += line[at];
      } else if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
        word += '"';
        ++at;
      } else {
        quoted = !quoted;
      }
    }
    if (quoted) {
      error = "a double quote is not closed";
      return false;
    }
    words.push_back(word);
  }
  return true;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\\' && at + 1 < text.size() && (text[at + 1] == 'n' || text[at + 1] == '\\')) {
      out += text[at + 1] == 'n' ? '\n' : '\\';
      ++at;
    } else {
      out += text[at];
    }
  }
  return out;
}

std::string Expand(const std::string& text) {
  const std::wstring wide = UiWide(text);
  DWORD size = ExpandEnvironmentStringsW(wide.c_str(), nullptr, 0);
  std::wstring out(size, L'\0');
  size = ExpandEnvironmentStringsW(wide.c_str(), &out[0], size);
  out.resize(size ? size - 1 : 0);
  return UiUtf8(out);
}

bool ParseNumber(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  value = strtol(text.c_str(), &end, hex ? 16 : 10);
  return *end == '\0';
}

bool ParseButton(const std::string& text, int& id) {
  for (const BUTTONNAME& button : BUTTONS)
    if (lstrcmpiA(button.Name, text.c_str()) == 0) {
      id = button.Id;
      return true;
    }
  long value = 0;
  if (!ParseNumber(text, value)) return false;
  id = static_cast<int>(value);
  return true;
}

bool TextMatches(const std::string& pattern, const std::string& actual) {
  if (pattern == "*") return true;
  if (!pattern.empty() && pattern[0] == '~') return actual.find(pattern.substr(1)) != std::string::npos;
  return actual == pattern;
}

// Windows controls end lines with "\r\n"; scenarios write "\n".
std::string PlainLines(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at)
    if (!(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) out += text[at];
  return out;
}

bool ParseStep(int lineNumber, const std::string& line, STEP& step, std::string& error) {
  step.Line = lineNumber;
  step.Source = line;
  std::vector<std::string> words;
  size_t nameEnd = line.find_first_of(" \t");
  step.Command = line.substr(0, nameEnd);
  const COMMAND* command = nullptr;
  for (const COMMAND& known : COMMANDS)
    if (step.Command == known.Name) command = &known;
  if (!command) {
    error = "unknown command " + Quoted(step.Command);
    return false;
  }
  const std::string rest = nameEnd == std::string::npos ? std::string() : Trim(line.substr(nameEnd));
  if (command->Arguments < 0) {
    if (rest.empty()) {
      error = step.Command + " needs a command line";
      return false;
    }
    step.Args.push_back(rest);
    return true;
  }
  if (!SplitWords(rest, words, error)) return false;
  if (static_cast<int>(words.size()) != command->Arguments) {
    error = step.Command + " takes " + std::to_string(command->Arguments) + " argument(s), not " +
            std::to_string(words.size());
    return false;
  }
  for (size_t n = 0; n < words.size(); ++n)
    step.Args.push_back(command->TextMask & (1u << n) ? Unescape(words[n]) : words[n]);

  // Numbers and names are checked now, so that a typo stops the scenario before it runs.
  long number = 0;
  int button = 0;
  const std::string& command0 = step.Command;
  const bool idFirst = command0 == "expect-text" || command0 == "expect-state" || command0 == "click" ||
                       command0 == "set-text" || command0 == "check" || command0 == "uncheck";
  if ((idFirst || command0 == "timeout" || command0 == "exit") && !ParseNumber(step.Args[0], number)) {
    error = "not a number: " + Quoted(step.Args[0]);
    return false;
  }
  if (command0 == "msgbox" && !ParseButton(step.Args[2], button)) {
    error = "not a button: " + Quoted(step.Args[2]);
    return false;
  }
  if (command0 == "expect-state") {
    bool known = false;
    for (const char* state : STATES) known = known || step.Args[1] == state;
    if (!known) {
      error = "not a state: " + Quoted(step.Args[1]);
      return false;
    }
  }
  return true;
}

bool ReadScenario(const std::string& file, std::vector<STEP>& steps, std::string& error) {
  FILE* in = _wfopen(UiWide(file).c_str(), L"rb");
  if (!in) {
    error = "cannot open the scenario " + Quoted(file);
    return false;
  }
  std::string content;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof(buffer), in)) > 0;) content.append(buffer, got);
  fclose(in);
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);

  int lineNumber = 0;
  bool ok = true;
  for (size_t at = 0; at < content.size();) {
    size_t end = content.find('\n', at);
    if (end == std::string::npos) end = content.size();
    const std::string line = Trim(content.substr(at, end - at));
    at = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    STEP step;
    std::string lineError;
    if (ParseStep(lineNumber, line, step, lineError)) {
      steps.push_back(step);
    } else {
      // Every wrong line at once, so that one run shows them all.
      error += file + " line " + std::to_string(lineNumber) + ": " + lineError + "\n";
      ok = false;
    }
  }
  if (ok && steps.empty()) {
    error = file + ": no steps";
    ok = false;
  }
  return ok;
}

// Plays the steps; holds what they share.
class PLAYER {
 public:
  bool Run(const STEP& step, std::string& error);
  bool StillRunning() const { return driver_.IsRunning(); }

 private:
  bool NeedWindow(std::string& error) {
    if (window_ && IsWindow(window_)) return true;
    error = window_ ? "the current window has gone; " + driver_.DescribeWindows()
                    : "no current window: use window first";
    return false;
  }
  bool Driver(bool ok, std::string& error) {
    if (!ok) error = driver_.LastError();
    return ok;
  }
  bool ExpectState(int id, const std::string& state, std::string& error);
  bool RunOnce(const STEP& step, std::string& error);

  UIDRIVER driver_;
  HWND window_ = nullptr;
  DWORD timeout_ = DEFAULT_TIMEOUT_MS;
};

bool PLAYER::ExpectState(int id, const std::string& state, std::string& error) {
  HWND control = driver_.FindControl(window_, id);
  if (!control) {
    error = "no control " + std::to_string(id) + " in " + driver_.Describe(window_);
    return false;
  }
  bool actual = false;
  if (state == "enabled" || state == "disabled") {
    actual = (IsWindowEnabled(control) != FALSE) == (state == "enabled");
  } else if (state == "visible" || state == "hidden") {
    actual = (IsWindowVisible(control) != FALSE) == (state == "visible");
  } else {
    bool checked = false;
    if (!Driver(driver_.IsChecked(window_, id, checked), error)) return false;
    actual = checked == (state == "checked");
  }
  if (!actual) error = "control " + std::to_string(id) + " is not " + state + "; " + driver_.Describe(window_);
  return actual;
}

bool PLAYER::Run(const STEP& step, std::string& error) {
  // A window changes when its program gets round to it: an expectation only
  // has to hold within the time-out.
  if (step.Command.compare(0, 7, "expect-") != 0) return RunOnce(step, error);
  const ULONGLONG deadline = GetTickCount64() + timeout_;
  for (;;) {
    if (RunOnce(step, error)) return true;
    if (GetTickCount64() >= deadline || !window_ || !IsWindow(window_)) return false;
    Sleep(50);
  }
}

bool PLAYER::RunOnce(const STEP& step, std::string& error) {
  const std::string& command = step.Command;
  const std::vector<std::string>& args = step.Args;
  long number = 0;
  if (!args.empty()) ParseNumber(args[0], number);
  const int id = static_cast<int>(number);

  if (command == "timeout") {
    timeout_ = static_cast<DWORD>(number);
    return true;
  }
  if (command == "start") {
    window_ = nullptr;
    return Driver(driver_.Start(Expand(args[0])), error);
  }
  if (command == "exit") {
    DWORD code = 0;
    if (!Driver(driver_.WaitExit(timeout_, &code), error)) return false;
    if (static_cast<long>(code) == number) return true;
    error = "the program exited with code " + std::to_string(code) + ", expected " + args[0];
    return false;
  }
  if (command == "kill") return Driver(driver_.Kill(), error);
  if (command == "ended") return Driver(driver_.WaitEnded(timeout_), error);
  if (command == "window") {
    UIWINDOWQUERY query;
    if (args[0] != "*") query.Class = args[0];
    if (args[1] != "*") {
      query.TitleContains = args[1][0] == '~';
      query.Title = query.TitleContains ? args[1].substr(1) : args[1];
    }
    window_ = driver_.WaitWindow(query, timeout_);
    return Driver(window_ != nullptr, error);
  }
  if (command == "msgbox") {
    UIMSGBOX box;
    int button = 0;
    ParseButton(args[2], button);
    if (!Driver(driver_.WaitMessageBox("", timeout_, box), error)) return false;
    const std::string text = PlainLines(box.Text);
    if (!TextMatches(args[0], box.Title) || !TextMatches(args[1], text)) {
      error = "message box " + Quoted(box.Title) + " says " + Quoted(text) + "; expected " + Quoted(args[0]) +
              " saying " + Quoted(args[1]);
      return false;
    }
    return Driver(driver_.AnswerMessageBox(box, button, timeout_), error);
  }

  // The rest work on the current window.
  if (!NeedWindow(error)) return false;
  if (command == "expect-title") {
    std::string title;
    if (!Driver(driver_.WindowTitle(window_, title), error)) return false;
    if (TextMatches(args[0], title)) return true;
    error = "the window is titled " + Quoted(title) + ", expected " + Quoted(args[0]);
    return false;
  }
  if (command == "expect-text") {
    std::string text;
    if (!Driver(driver_.ControlText(window_, id, text), error)) return false;
    text = PlainLines(text);
    if (TextMatches(args[1], text)) return true;
    error = "control " + args[0] + " holds " + Quoted(text) + ", expected " + Quoted(args[1]) + "; " +
            driver_.Describe(window_);
    return false;
  }
  if (command == "expect-state") return ExpectState(id, args[1], error);
  if (command == "click") return Driver(driver_.Click(window_, id), error);
  if (command == "set-text") return Driver(driver_.SetText(window_, id, args[1]), error);
  if (command == "check" || command == "uncheck")
    return Driver(driver_.SetCheck(window_, id, command == "check", timeout_), error);
  if (command == "closed") return Driver(driver_.WaitClosed(window_, timeout_), error);
  if (command == "screenshot") return Driver(driver_.SaveScreenshot(window_, Expand(args[0])), error);
  if (command == "controls") {
    Print(driver_.Describe(window_));
    return true;
  }
  error = "command " + Quoted(command) + " is not implemented";
  return false;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** wideArgs = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int n = 1; n < count; ++n) args.push_back(UiUtf8(wideArgs[n]));
  LocalFree(wideArgs);
  if (args.empty()) {
    Print("usage: e2edriver <scenario file> [NAME=VALUE ...]\n");
    return EXIT_USAGE;
  }
  for (size_t n = 1; n < args.size(); ++n) {
    size_t equals = args[n].find('=');
    if (equals == std::string::npos || equals == 0) {
      Print("e2edriver: expected NAME=VALUE, not " + Quoted(args[n]) + "\n");
      return EXIT_USAGE;
    }
    SetEnvironmentVariableW(UiWide(args[n].substr(0, equals)).c_str(), UiWide(args[n].substr(equals + 1)).c_str());
  }

  std::vector<STEP> steps;
  std::string error;
  if (!ReadScenario(args[0], steps, error)) {
    Print("e2edriver: " + error + (error.back() == '\n' ? "" : "\n"));
    return EXIT_USAGE;
  }

  PLAYER player;
  for (const STEP& step : steps) {
    Print("line " + std::to_string(step.Line) + ": " + step.Source + " ... ");
    if (!player.Run(step, error)) {
      Print("FAILED\n" + args[0] + " line " + std::to_string(step.Line) + ": " + error + "\n");
      return EXIT_FAILED;
    }
    Print("ok\n");
  }
  if (player.StillRunning()) Print("the program still runs at the end of the scenario; it is killed\n");
  Print("all " + std::to_string(steps.size()) + " steps passed\n");
  return EXIT_PASSED;
}
