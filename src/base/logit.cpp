// The trace log: timestamped lines to a file, standard error, a console or the
// debugger, switched by program arguments.
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/appinfo.h"
#include "base/arvex.h"
#include "base/filename.h"
#include "base/format.h"
#include "base/osys.h"

namespace {

// Messages are cut at LINE_LIMIT, so 32 bytes of the buffer always stay free for the added
// carriage return and the terminator.
constexpr int LINE_BUFFER = 8192;
constexpr int LINE_LIMIT = 8160;
constexpr int FOLDER_DOCUMENTS = 14;
constexpr int OSTYPE_VISTA = 5;

// The handle and the names change only under the line lock; the switches
// are read without it, to return at once when nothing is logged.
struct LOGSTATE {
  OSYS::LOGHANDLE Handle = OSYS::NOLOGHANDLE;
  // FileLogging is set only after a handle has opened, and CloseLog clears it before closing the
  // handle.
  std::atomic<bool> FileLogging{false};
  std::atomic<bool> DebugOutput{false};
  bool WriteThrough = false;
  bool Keep = false;
  bool Console = false;
  // The low four bits are a verbosity threshold and the rest are category bits, as LogitAt tests
  // them. Options OR into this word.
  std::atomic<uint32_t> LogitLevel{0};
  STRING FileName;
  STRING FullName;  // FileName as the system resolves it; empty when no file
  // Set by LogitHandOver so that LogitTakeBack knows it should reopen FullName.
  bool HandedOver = false;
  bool HasOrigin = false;
  // The clock reading of the first line. Every stamp is seconds since it.
  double TimeOrigin = 0;
};

LOGSTATE& State() {
  static LOGSTATE* state = new LOGSTATE();  // lives until the process ends
  return *state;
}

// Made once, race-free, and never destroyed: a thread still writing when the
// log is closed, or when the process ends, holds a lock that exists.
MUTEXSEM& LineLock() {
  static MUTEXSEM* lock = new MUTEXSEM(false, nullptr, true);
  return *lock;
}

// Holds the line lock for its lifetime. A lock whose owner ended while
// holding it is held all the same (the system handed it over) and is released.
class LINELOCK {
 public:
  LINELOCK() {
    bool abandoned = false;
    // Held says whether the destructor must release. A wait that neither succeeded nor found the
    // lock abandoned leaves nothing to release.
    Held = LineLock().Obtain(-1, &abandoned) || abandoned;
  }
  ~LINELOCK() {
    if (Held) LineLock().Release();
  }
  LINELOCK(const LINELOCK&) = delete;
  LINELOCK& operator=(const LINELOCK&) = delete;

 private:
  bool Held;
};

double ClockSeconds() {
  uint64_t counter = 0, frequency = 1;
  OSYS::GetHighResTimer(&counter, &frequency);
  // A zero frequency gives 0 instead of a division by zero.
  return frequency ? double(counter) / double(frequency) : 0.0;
}

void WriteLine(const char* format, va_list args) {
  LOGSTATE& state = State();
  const LINELOCK hold;
  // Taken under the lock, so that the times of the lines only grow.
  const double now = ClockSeconds();
  if (!state.HasOrigin) {
    state.HasOrigin = true;
    state.TimeOrigin = now;
  }

  char line[LINE_BUFFER];
  // The prefix is seconds since the first line, to three decimals, and the low 16 bits of the
  // thread id in hex. At 1.25 s this gives [001.250:1a2b] followed by a space.
  int length = FormatText(line, sizeof(line), "[%07.3lf:%04x] ", now - state.TimeOrigin,
                          unsigned(OSYS::GetCurrentThreadId() & 0xFFFF));
  const int room = LINE_LIMIT - length;
  int message = 0;
  // A format without a percent sign is copied as it is, so text with no conversions never has its
  // arguments read. At most room - 1 bytes are copied.
  if (std::strchr(format, '%')) {
    message = FormatTextV(line + length, room, format, args);
    // A negative result counts as nothing, and one at or past room is clamped to room - 1, so
    // length stays below LINE_LIMIT.
    if (message < 0) message = 0;
    if (message >= room) message = room - 1;
  } else {
    message = int(strnlen(format, room - 1));
    std::memcpy(line + length, format, message);
  }
  length += message;
  // A final newline becomes CR LF. The extra byte fits because length is under LINE_LIMIT.
  if (length > 0 && line[length - 1] == '\n') {
    line[length - 1] = '\r';
    line[length++] = '\n';
  }
  line[length] = 0;

  if (state.FileLogging && state.Handle != OSYS::NOLOGHANDLE) OSYS::LogWrite(state.Handle, line, length);
  if (state.DebugOutput) OSYS::DebugOutput(line);
}

// Called from OpenNamed while the line lock is held. WriteLine takes it again, so this path
// depends on the lock being obtainable by its holder.
bool WriteFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(format, args);
  va_end(args);
  return true;
}

// Case-insensitive prefix test. A text shorter than prefix fails at its terminator, since no
// letter's upper case is zero.
bool BeginsWith(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::toupper(static_cast<unsigned char>(*text)) != std::toupper(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

STRING DefaultLogName() {
  if (OSYS::GetOSType() < OSTYPE_VISTA) return STRING("LOGIT.LOG");
  STRING name = FILENAME(OSYS::GetModulePath()).GetName();
  name.Replace(".exe", "_", true);
  name.ToUpper();
  return OSYS::GetSystemPath(FOLDER_DOCUMENTS) || "Arvex_" || name || "LOGIT.LOG";
}

STRING UniqueLogName() {
  uint64_t counter = 0, frequency = 1;
  OSYS::GetHighResTimer(&counter, &frequency);
  // The sub-second part of the counter in milliseconds. Seconds, milliseconds and process id
  // together make names like LOGIT_1000_250_1A2C.log.
  const int millis = frequency ? int((counter % frequency) * 1000 / frequency) : 0;
  STRING name;
  name.Format("LOGIT_%lu_%d_%X.log", (unsigned long)OSYS::TimeNow(), millis, unsigned(OSYS::GetCurrentProcessId()));
  return name;
}

// Under the line lock: a line being written ends before its file is closed.
void CloseLog() {
  LOGSTATE& state = State();
  const LINELOCK hold;
  state.FileLogging = false;
  if (state.Handle != OSYS::NOLOGHANDLE) OSYS::LogClose(state.Handle, state.Console);
  state.Handle = OSYS::NOLOGHANDLE;
  state.Console = false;
}

bool IsStream(const STRING& name) { return name == "STDERR" || name == "CONSOLE"; }

bool IsAbsoluteName(const STRING& name) {
  // A leading separator or a drive colon in the second place counts as absolute.
  return name.Length() > 0 && (name.Buffer[0] == '\\' || name.Buffer[0] == '/' || (name.Length() > 1 && name.Buffer[1] == ':'));
}

// The system takes a relative name against the current folder of the moment it opens it.
STRING FullNameOf(const STRING& name) {
  // The two stream names are kept as they are. Any other relative name is fixed against the
  // current folder now, so a later handover passes the same file.
  if (IsStream(name) || IsAbsoluteName(name)) return name;
  return OSYS::GetCurrentDirectory() || "\\" || name;
}

void OpenNamed(const STRING& name, bool keep, bool writeThrough) {
  LOGSTATE& state = State();
  const LINELOCK hold;
  state.WriteThrough = writeThrough;
  state.Keep = keep;
  state.Console = false;
  state.HandedOver = false;
  if (name == "STDERR") {
    state.Handle = OSYS::LogOpenStdErr();
  } else if (name == "CONSOLE") {
    state.Handle = OSYS::LogOpenConsole();
    state.Console = state.Handle != OSYS::NOLOGHANDLE;
  } else {
    // FileName and FullName are set even when the open fails. FileLogging then stays false, and
    // the START lines are not written.
    state.Handle = OSYS::LogOpenFile(name.Text(), state.Keep, state.WriteThrough);
  }
  state.FileName = name;
  state.FullName = FullNameOf(name);
  if (state.Handle == OSYS::NOLOGHANDLE) return;
  state.FileLogging = true;
  const STRING module = OSYS::GetModulePath();
  FILENAME self(module);
  WriteFormatted("START LOGGING at %s %s\n", OSYS::FormatTimeOfDay().Text(), OSYS::FormatDate().Text());
  WriteFormatted("Running as %s (%lu bytes, %s)\n", module.Text(), (unsigned long)self.GetSize(),
                 OSYS::FormatDateTime(self.GetTime()).Text());
}

void OpenLog(const char* option) {
  const char* colon = std::strchr(option, ':');
  // The text after the colon is the name. /LOGIT alone, or with an empty name after the colon,
  // uses DefaultLogName.
  STRING name = colon && colon[1] ? STRING(colon + 1) : DefaultLogName();
  // Closing and opening as one step: no line falls between them.
  const LINELOCK hold;
  if (State().Handle != OSYS::NOLOGHANDLE || State().FileLogging) CloseLog();
  // UNIQUE is turned into a fresh name only after the old log is closed.
  if (name == "UNIQUE") name = UniqueLogName();
  // The flags come from the option's own start: /LOGITKEEP keeps the file, and /LOGITHARD asks for
  // write-through.
  OpenNamed(name, BeginsWith(option, "/LOGITKEEP"), BeginsWith(option, "/LOGITHARD"));
}

bool IsOpeningOption(const char* option) {
  // /LOGIT is tried last because it is a prefix of the other two. The first prefix found decides,
  // so /LOGITCLOSE matches /LOGIT, fails on the C, and is not an opener.
  static const char* const openers[] = {"/LOGITKEEP", "/LOGITHARD", "/LOGIT"};
  for (const char* opener : openers) {
    if (!BeginsWith(option, opener)) continue;
    const char next = option[std::strlen(opener)];
    return next == 0 || next == ':';
  }
  return false;
}

// "/LOG:n" and "/D:n" OR a decimal number into the level word.
bool LevelOption(const char* option) {
  // /LOG:n also opens the default log when none is open, while /D:n only adds bits. For example,
  // /D:3 then /LOG:16 leaves the level at 0x13.
  const bool opens = BeginsWith(option, "/LOG:");
  if (!opens && !BeginsWith(option, "/D:")) return false;
  const uint32_t bits = uint32_t(std::strtoul(std::strchr(option, ':') + 1, nullptr, 10));
  if (opens && !State().FileLogging) OpenLog("/LOGIT");
  State().LogitLevel |= bits;
  Logit("LogitLevel %08x\n", unsigned(State().LogitLevel));
  return true;
}

}  // namespace

bool Logit(const char* format, ...) {
  const LOGSTATE& state = State();
  // The switches are read without the lock, so an idle log costs only these two loads.
  if (!state.FileLogging && !state.DebugOutput) return false;
  if (!format) return false;
  va_list args;
  va_start(args, format);
  WriteLine(format, args);
  va_end(args);
  return true;
}

bool LogitAt(int level, const char* format, ...) {
  const LOGSTATE& state = State();
  if (!state.FileLogging && !state.DebugOutput) return false;
  const uint32_t bits = uint32_t(level);
  // The low four bits must not exceed the threshold, and any upper bits must share at least one
  // bit with the level word. With LogitLevel 0x23, level 0x22 passes (2 is at most 3, and 0x20 is
  // shared), but 0x42 does not. A null format only reports whether the level is on.
  if ((bits & 0xF) > (state.LogitLevel & 0xF)) return false;
  if ((bits & ~0xFu) && !(bits & ~0xFu & state.LogitLevel)) return false;
  if (!format) return true;
  va_list args;
  va_start(args, format);
  WriteLine(format, args);
  va_end(args);
  return true;
}

bool LogitOption(const char* argument) {
  if (!argument || !*argument) return false;
  STRING option(argument);
  // A leading dash is taken as a slash, so -LOGIT and /LOGIT act alike.
  if (option.Buffer[0] == '-') option.Buffer[0] = '/';
  const char* text = option.Buffer;
  if (IsOpeningOption(text)) {
    OpenLog(text);
    return true;
  }
  if (option == "/LOGDEBUG" || option == "/LOGDBG") {
    State().DebugOutput = true;
    return true;
  }
  if (LevelOption(text)) return true;
  if (option == "/LOGITCLOSE") {
    CloseLog();
    return true;
  }
  if (option == "/NOASSERT") {
    // Toggles rather than sets, so giving it twice restores the earlier state.
    AssertSetQuiet(!AssertIsQuiet());
    return true;
  }
  return false;
}

bool LogitHotKey(int virtualKey, bool ctrlDown, bool shiftDown) {
  struct HOTKEY {
    int Key;
    const char* Option;
    int Beeps[5][2];
  };
  static const HOTKEY hotKeys[] = {
      {0x74, "/LOGIT", {{440, 200}, {660, 100}, {880, 100}}},
      {0x75, "/LOGITHARD", {{440, 200}, {660, 100}, {880, 100}, {880, 100}}},
      {0x76, "/LOGIT:CONSOLE", {{440, 200}, {660, 100}, {880, 100}, {880, 100}, {880, 100}}},
      {0x77, "/LOGITCLOSE", {{880, 100}, {660, 100}, {440, 100}}},
  };
  // Acts only with both Ctrl and Shift down. The matching key runs its option and then plays its
  // tones.
  if (!ctrlDown || !shiftDown) return false;
  for (const HOTKEY& hotKey : hotKeys) {
    if (hotKey.Key != virtualKey) continue;
    LogitOption(hotKey.Option);
    bool heard880 = false;
    for (const auto& beep : hotKey.Beeps) {
      // Unused tone slots are zero, so the first zero frequency ends the tune.
      if (!beep[0]) break;
      // Every 880 tone after the first waits 100 more, so repeated high tones can be counted
      // apart.
      if (beep[0] == 880 && heard880) OSYS::Sleep(100);
      OSYS::Beep(beep[0], beep[1]);
      OSYS::Sleep(10);
      heard880 = heard880 || beep[0] == 880;
    }
    return true;
  }
  return false;
}

STRING LogitHandOver() {
  LOGSTATE& state = State();
  STRING options("");
  // A stream stays open here and is passed by name only.
  if (state.FileLogging && IsStream(state.FileName)) {
    options.Append(" /LOGIT:").Append(state.FileName);
  } else if (state.FileLogging) {
    // The lock spans the message, the close and the state changes, so no other thread's line lands
    // after the file is handed over.
    const LINELOCK hold;
    // Appended to: the other program's lines follow ours in the same file.
    options.Append(" \"/LOGITKEEP:").Append(state.FullName).Append("\"");
    Logit("LOGIT::HandOver closes the log for the next program\n");
    const bool writeThrough = state.WriteThrough;
    const STRING name = state.FullName;
    CloseLog();
    state.WriteThrough = writeThrough;
    state.FullName = name;
    state.HandedOver = true;
  }
  if (state.DebugOutput) options.Append(" /LOGDEBUG");
  if (state.LogitLevel) {
    STRING level;
    // Written in decimal, the form LevelOption parses, so the child gets the same bits. The result
    // might read "/LOGITKEEP:C:\x\LOGIT.LOG" /D:35.
    level.Format(" /D:%u", unsigned(state.LogitLevel));
    options.Append(level);
  }
  // Each option was appended with a leading space. Mid(1) drops the first one.
  return options.IsEmpty() ? options : STRING(options.Mid(1));
}

void LogitTakeBack() {
  LOGSTATE& state = State();
  const LINELOCK hold;
  // Reopens only after a handover and only while nothing is open. keep is passed as true so the
  // lines follow the other program's.
  if (!state.HandedOver || state.FileLogging) return;
  OpenNamed(state.FullName, true, state.WriteThrough);
}

uint32_t LogitGetLevel() { return State().LogitLevel; }

// Replaces the whole word, unlike the options, which OR bits into it.
void LogitSetLevel(uint32_t level) { State().LogitLevel = level; }
bool LogitIsOpen() { return State().FileLogging; }
// While this lock is held, no other thread can write a line.
MUTEXSEM& LogitLock() { return LineLock(); }
const char* LogitFileName() { return State().FileName.Text(); }
