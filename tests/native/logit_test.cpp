// The trace log: line prefix and line ends, the opening options and their
// names, the level filter, closing, long lines and the option parser.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/arvex.h"
#include "base/osys.h"
#include "base/strings.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

// Default log of this test program: "basetests.exe" becomes BASETESTS_, the
// native "basetests" has no ".exe" to replace.
#ifdef _WIN32
const char DEFAULT_LOG_NAME[] = "Arvex_BASETESTS_LOGIT.LOG";
#else
// Both names are what LogitFileName must report, after the documents folder, when an opening
// option gives no file name; the tests for the default log build their expected path from it.
const char DEFAULT_LOG_NAME[] = "Arvex_BASETESTSLOGIT.LOG";
#endif

// Keeps the low 16 bits of the id as four lowercase hex digits, the form of the thread field in a
// line prefix; an id of 0x12345 gives "2345".
std::string ThreadTag(unsigned long threadId) {
  char tag[16];
  std::snprintf(tag, sizeof(tag), "%04x", unsigned(threadId & 0xFFFF));
  return tag;
}

// The lines of a log as written: split after each CR LF; a last line without
// a line end is kept as it is.
std::vector<std::string> RawLines(const std::string& content) {
  // Splits only at CR LF, so a lone LF stays inside a line; "a\r\nb" gives "a" and "b", "a\r\n"
  // gives only "a", and empty content gives no lines.
  std::vector<std::string> lines;
  size_t start = 0;
  // Each pass takes the text up to the next CR LF and moves start past its two characters.
  for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(content.substr(start, end - start));
  // Whatever follows the last CR LF is a line written without a line end.
  if (start < content.size()) lines.push_back(content.substr(start));
  return lines;
}

// One parsed log line: Time is the seconds field, Thread the four-digit tag, Message the text
// after the prefix.
struct LOGLINE {
  // Stays -1 when ParseLine fails, since ParseLog and FreshMessages still store the unparsed line.
  double Time = -1;
  std::string Thread;
  std::string Message;
};

// Splits "[ttt.mmm:tttt] message"; false when the prefix is missing or malformed.
bool ParseLine(const std::string& raw, LOGLINE* line) {
  // Only the prefix goes through the regex: matching a long line recurses deeply.
  static const std::regex prefix(R"(\[(\d{3,}\.\d{3}):([0-9a-f]{4})\] )");
  // The first "] " ends the prefix, because the prefix itself holds no "] " before its last two
  // characters.
  const size_t end = raw.find("] ");
  std::smatch match;
  // Without "] " the head is empty and the match below fails. For "[012.345:0a1b] hi" the head is
  // "[012.345:0a1b] ", giving Time 12.345, Thread "0a1b" and Message "hi".
  const std::string head = raw.substr(0, end == std::string::npos ? 0 : end + 2);
  if (!std::regex_match(head, match, prefix)) return false;
  // The pattern admits three or more whole-second digits, so a run longer than 999 seconds still
  // parses.
  line->Time = std::atof(match[1].str().c_str());
  line->Thread = match[2];
  line->Message = raw.substr(end + 2);
  return true;
}

// Every line of the log parsed; a line without the prefix fails the test.
std::vector<LOGLINE> ParseLog(const std::string& content) {
  std::vector<LOGLINE> lines;
  for (const std::string& raw : RawLines(content)) {
    LOGLINE line;
    // EXPECT rather than ASSERT lets the test go on, and the default line is still pushed so later
    // indices keep matching the file's lines.
    EXPECT_TRUE(ParseLine(raw, &line)) << "malformed log line: \"" << raw << "\"";
    lines.push_back(line);
  }
  return lines;
}

// Messages of all lines in file order; the first two of a fresh log are its START LOGGING and
// Running as lines.
std::vector<std::string> Messages(const std::string& content) {
  std::vector<std::string> messages;
  for (const LOGLINE& line : ParseLog(content)) messages.push_back(line.Message);
  return messages;
}

// True when every line feed in the text is preceded by a carriage return.
bool OnlyCrLfLineEnds(const std::string& content) {
  // A lone CR is allowed; only an LF at the start or after anything but CR fails.
  for (size_t i = 0; i < content.size(); ++i)
    if (content[i] == '\n' && (i == 0 || content[i - 1] != '\r')) return false;
  return true;
}

// The date and time are separated by two spaces, matching the file date in the Running as line the
// opening writes.
std::string LocalDateTime(std::time_t when) {
  char text[64];
  std::strftime(text, sizeof(text), "%Y-%m-%d  %H:%M:%S", std::localtime(&when));
  return text;
}

// Switches the current folder for its lifetime.
class INFOLDER {
 public:
  // The current folder is saved before it is changed, so the destructor can return to it even when
  // the test fails inside the scope.
  explicit INFOLDER(const fs::path& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
  ~INFOLDER() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// Restores the quiet-assertion switch the test program runs with.
class QUIETGUARD {
 public:
  // Remembers the switch at construction and sets it back on destruction, so a test toggling
  // /NOASSERT leaves later tests unchanged.
  QUIETGUARD() : saved_(AssertIsQuiet()) {}
  ~QUIETGUARD() { AssertSetQuiet(saved_); }

 private:
  bool saved_;
};

// A scratch folder and a log file in it; the log is closed after every test.
class LogitTest : public testfiles::TempDirTest {
 protected:
  // Fails at once when an earlier test left the log open, since every test here expects to open
  // its own file.
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_FALSE(LogitIsOpen()) << "a log was left open";
    path_ = PathOf("trace.log");
  }
  // The log is closed before the scratch folder is removed, so the folder is not removed under an
  // open log.
  void TearDown() override {
    LogitOption("/LOGITCLOSE");
    TempDirTest::TearDown();
  }

  // The option text and the file path are joined with nothing between, e.g. "/LOGIT:" and path_
  // become "/LOGIT:<scratch>/trace.log".
  void Open(const char* option = "/LOGIT:") {
    ASSERT_TRUE(LogitOption((std::string(option) + path_).c_str())) << option;
    ASSERT_TRUE(LogitIsOpen()) << option;
  }
  // Closing first makes every written line reach the file before it is read.
  std::string CloseAndRead() {
    EXPECT_TRUE(LogitOption("/LOGITCLOSE"));
    return testfiles::ReadFile(path_);
  }

  std::string path_;
};

// Six lines are expected: the two lines each opening writes, then the four written here.
TEST_F(LogitTest, LinesCarryTimeAndThreadPrefixAndEndInCrLf) {
  Open();
  EXPECT_TRUE(Logit("alpha %d\n", 1));
  EXPECT_TRUE(Logit("beta\n"));
  // Level 0 passes while a log is open, so this call writes like Logit.
  EXPECT_TRUE(LogitAt(0, "gamma %s\n", "g"));
  // No trailing \n, so this line ends the file without CR LF.
  EXPECT_TRUE(Logit("open end"));
  const std::string content = CloseAndRead();

  EXPECT_TRUE(OnlyCrLfLineEnds(content)) << content;
  // The last eight characters of the file are this message itself, so no CR LF follows it.
  EXPECT_EQ("open end", content.substr(content.size() - 8)) << "a line without \\n gets no line end";
  const std::vector<LOGLINE> lines = ParseLog(content);
  ASSERT_EQ(6u, lines.size()) << content;
  EXPECT_EQ("alpha 1", lines[2].Message);
  EXPECT_EQ("beta", lines[3].Message);
  EXPECT_EQ("gamma g", lines[4].Message);
  EXPECT_EQ("open end", lines[5].Message);
  // The two opening lines also carry this thread's tag, since this thread opened the log.
  const std::string self = ThreadTag(OSYS::GetCurrentThreadId());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(self, lines[i].Thread) << "line " << i;
    EXPECT_GE(lines[i].Time, 0.0) << "line " << i;
    if (i > 0) {
      // Times never go back from one line to the next.
      EXPECT_GE(lines[i].Time, lines[i - 1].Time) << "line " << i;
    }
  }
}

TEST_F(LogitTest, OpeningWritesStartAndRunningAsLines) {
  // The date is taken before and after opening, so a run crossing midnight accepts either day.
  const STRING dayBefore = OSYS::FormatDate();
  Open();
  const STRING dayAfter = OSYS::FormatDate();
  EXPECT_EQ(path_, LogitFileName());
  const std::vector<std::string> messages = Messages(CloseAndRead());
  ASSERT_EQ(2u, messages.size());

  std::smatch start;
  ASSERT_TRUE(std::regex_match(messages[0], start,
                               std::regex(R"(START LOGGING at \d\d:\d\d:\d\d (\d{4}-\d\d-\d\d))")))
      << messages[0];
  EXPECT_TRUE(start[1] == dayBefore.Text() || start[1] == dayAfter.Text()) << messages[0];

  // The Running as line names this program's file with its size in bytes and its modification time
  // in local time.
  const std::string module = OSYS::GetModulePath().Text();
  struct stat info {};
  ASSERT_EQ(0, stat(module.c_str(), &info)) << module;
  const std::string running = "Running as " + module + " (" + std::to_string((unsigned long)info.st_size) +
                              " bytes, " + LocalDateTime(info.st_mtime) + ")";
  EXPECT_EQ(running, messages[1]);
}

TEST_F(LogitTest, FormatWithoutPercentIsWrittenLiterally) {
  Open();
  // The format has no %, so both arguments are ignored and the backslash and braces are written as
  // given.
  Logit("literal {0} \\t text\n", 42, "ignored");
  // %% becomes one percent sign while %d still takes its argument.
  Logit("100%% done, %d left\n", 0);
  // A % inside an argument is written as text, not formatted again.
  Logit("%s\n", "a %d inside an argument");
  const std::vector<std::string> messages = Messages(CloseAndRead());
  ASSERT_EQ(5u, messages.size());
  EXPECT_EQ("literal {0} \\t text", messages[2]);
  EXPECT_EQ("100% done, 0 left", messages[3]);
  EXPECT_EQ("a %d inside an argument", messages[4]);
}

TEST_F(LogitTest, OpeningOptionsIgnoreCaseAndTakeAMinus) {
  // The three opening options in both cases and with either a minus or a slash.
  for (const char* option : {"-logit:", "/LoGiT:", "-LOGITHARD:", "/logithard:", "-logitkeep:", "/LOGITKEEP:"}) {
    SCOPED_TRACE(option);
    std::error_code ignored;
    // The file is removed first so a /LOGITKEEP: opening does not append to the previous pass, and
    // three lines are expected each time.
    fs::remove(path_, ignored);
    Open(option);
    EXPECT_EQ(path_, LogitFileName());
    EXPECT_TRUE(Logit("written\n"));
    const std::vector<std::string> messages = Messages(CloseAndRead());
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ(0u, messages[0].find("START LOGGING at "));
    EXPECT_EQ("written", messages[2]);
  }
}

// Six lines after the keep opening: two opening lines, "first", two more opening lines, then
// "second".
TEST_F(LogitTest, KeepAppendsWhilePlainOpenEmpties) {
  Open("/LOGIT:");
  Logit("first\n");
  CloseAndRead();
  Open("/LOGITKEEP:");
  Logit("second\n");
  std::vector<std::string> messages = Messages(CloseAndRead());
  ASSERT_EQ(6u, messages.size());
  EXPECT_EQ("first", messages[2]);
  EXPECT_EQ(0u, messages[3].find("START LOGGING at "));
  EXPECT_EQ("second", messages[5]);

  // A plain opening empties the file again, leaving its own two lines and "third".
  Open("/LOGIT:");
  Logit("third\n");
  messages = Messages(CloseAndRead());
  ASSERT_EQ(3u, messages.size());
  EXPECT_EQ("third", messages[2]);
}

// A second /LOGIT: while a log is open closes the first file; each file's last line is the one
// written while it was open.
TEST_F(LogitTest, OpeningAgainClosesTheOpenLog) {
  Open();
  Logit("to the first\n");
  const std::string second = PathOf("second.log");
  ASSERT_TRUE(LogitOption(("/LOGIT:" + second).c_str()));
  Logit("to the second\n");
  LogitOption("/LOGITCLOSE");
  EXPECT_EQ("to the first", Messages(testfiles::ReadFile(path_)).back());
  EXPECT_EQ("to the second", Messages(testfiles::ReadFile(second)).back());
}

// The file is read while the hard-opened log is still open, and the line with its CR LF is already
// there.
TEST_F(LogitTest, LinesAreInTheFileBeforeItIsClosed) {
  Open("/LOGITHARD:");
  Logit("visible %d\n", 1);
  const std::string whileOpen = testfiles::ReadFile(path_);
  EXPECT_NE(std::string::npos, whileOpen.find("] visible 1\r\n")) << whileOpen;
}

// The name is checked as a bare file name in the current folder, so the test runs inside the
// scratch folder for the file to land there.
TEST_F(LogitTest, UniqueNameIsTimeMillisecondsAndProcessInCurrentFolder) {
  INFOLDER inScratch(dir_);
  const int64_t before = OSYS::TimeNow();
  // UNIQUE gives a name of the form LOGIT_<seconds>_<milliseconds>_<process id in upper hex>.log.
  ASSERT_TRUE(LogitOption("/LOGIT:UNIQUE"));
  const int64_t after = OSYS::TimeNow();
  const std::string name = LogitFileName();
  EXPECT_TRUE(LogitIsOpen());
  LogitOption("/LOGITCLOSE");

  std::smatch match;
  ASSERT_TRUE(std::regex_match(name, match, std::regex(R"(LOGIT_(\d+)_(\d{1,3})_([0-9A-F]+)\.log)"))) << name;
  // The seconds part must lie between the clock readings taken around the opening.
  const int64_t seconds = std::atoll(match[1].str().c_str());
  EXPECT_LE(before, seconds);
  EXPECT_GE(after, seconds);
  char pid[16];
  // %lX gives upper-case hex, as in the name's last part.
  std::snprintf(pid, sizeof(pid), "%lX", OSYS::GetCurrentProcessId());
  EXPECT_EQ(pid, match[3].str());
  EXPECT_TRUE(fs::exists(dir_ / name)) << name;
}

TEST_F(LogitTest, EmptyNameOpensTheDefaultLogInTheDocumentsFolder) {
#ifdef _WIN32
  // Expected path: the folder OSYS::GetSystemPath(14) returns, followed directly by the default
  // name.
  const std::string expected = OSYS::GetSystemPath(14).Text() + std::string(DEFAULT_LOG_NAME);
#else
  // The native documents folder is the home folder.
  struct HOMEGUARD {
    // HOME is saved as empty when unset and restored on scope exit, whether or not the test fails.
    std::string Saved = std::getenv("HOME") ? std::getenv("HOME") : "";
    ~HOMEGUARD() { testfiles::SetEnv("HOME", Saved.c_str()); }
  } restoreHome;
  // HOME points at the scratch folder so the default log is made there.
  testfiles::SetEnv("HOME", dir_.string().c_str());
  const std::string expected = (dir_ / DEFAULT_LOG_NAME).string();
#endif
  // An empty name after the colon and the option with no colon at all both open the default log.
  for (const char* option : {"/LOGIT:", "-logit"}) {
    SCOPED_TRACE(option);
    EXPECT_TRUE(LogitOption(option));
    EXPECT_EQ(expected, LogitFileName());
    EXPECT_TRUE(LogitIsOpen());
    LogitOption("/LOGITCLOSE");
    EXPECT_TRUE(fs::exists(expected));
    std::error_code ignored;
    // Removed after each pass so the next pass again shows that the file gets created.
    fs::remove(expected, ignored);
  }
}

TEST_F(LogitTest, UnopenableFileLeavesLoggingOff) {
  // The option is still recognised and returns true though the file cannot be created in a folder
  // that does not exist.
  EXPECT_TRUE(LogitOption(("/LOGIT:" + PathOf("missing-folder/trace.log")).c_str()));
  EXPECT_FALSE(LogitIsOpen());
  EXPECT_FALSE(Logit("nowhere\n"));
}

TEST_F(LogitTest, CloseStopsWriting) {
  Open();
  Logit("before\n");
  // The content at close is read again later to show nothing reached the file afterwards.
  const std::string atClose = CloseAndRead();
  EXPECT_FALSE(LogitIsOpen());
  EXPECT_FALSE(Logit("after\n"));
  EXPECT_FALSE(LogitAt(0, "after\n"));
  // LogitAt with only a level asks whether a line of that level would be written; with no log open
  // the answer is false even for level 0.
  EXPECT_FALSE(LogitAt(0)) << "no line of any level is written now";
  // A second close on a closed log still returns true.
  EXPECT_TRUE(LogitOption("/LOGITCLOSE")) << "closing twice is harmless";
  EXPECT_EQ(atClose, testfiles::ReadFile(path_));
  EXPECT_EQ("before", Messages(atClose).back());
}

TEST_F(LogitTest, LongLinesAreCutToTheLineLimit) {
  // The 10000-character text is longer than a line may be, while the 8000-character one fits.
  const std::string longText(10000, 'x');
  const std::string fitting(8000, 'y');
  struct CASE {
    const char* What;
    std::string Format;
    const char* Argument;
    // A nonzero MessageLength is the expected length of a message that fits; 0 means the line must
    // be cut.
    size_t MessageLength;  // 0: cut
  } cases[] = {
      {"formatted", "%s\n", longText.c_str(), 0},
      {"literal", longText + "\n", nullptr, 0},
      {"fitting", "%s\n", fitting.c_str(), fitting.size()},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.What);
    Open();
    Logit(c.Format.c_str(), c.Argument);
    Logit("next\n");
    // The third raw line is the first written after the two opening lines.
    const std::vector<std::string> raw = RawLines(CloseAndRead());
    ASSERT_GE(raw.size(), 3u);
    const std::string& line = raw[2];
    // The next line's prefix can only appear after position 0 when the cut line has no line end of
    // its own.
    const size_t next = line.find("[", 1);
    if (c.MessageLength) {
      EXPECT_EQ(std::string::npos, next) << "a fitting line keeps its line end";
      LOGLINE parsed;
      ASSERT_TRUE(ParseLine(line, &parsed));
      EXPECT_EQ(c.MessageLength, parsed.Message.size());
      continue;
    }
    // The cut drops the line feed, so the next line follows on the same line.
    ASSERT_NE(std::string::npos, next);
    const std::string cut = line.substr(0, next);
    // The cut line, prefix included, is 8159 or 8160 characters.
    EXPECT_LE(cut.size(), 8160u);
    EXPECT_GE(cut.size(), 8159u);
    LOGLINE parsed;
    ASSERT_TRUE(ParseLine(cut, &parsed));
    // The cut keeps only x's, so it takes characters from the front of the message.
    EXPECT_EQ(std::string(parsed.Message.size(), 'x'), parsed.Message);
    // The text after the cut parses as the next line, whole.
    ASSERT_TRUE(ParseLine(line.substr(next), &parsed));
    EXPECT_EQ("next", parsed.Message);
  }
}

TEST_F(LogitTest, ThreadsWriteWholeLinesTaggedWithTheirOwnId) {
  Open();
  // Each worker writes 100 lines, so the log must hold 2 + 4 * 100 = 402 lines.
  constexpr int THREADS = 4, LINES = 100;
  std::vector<std::string> tags(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([t, &tags] {
      // Each thread stores its own tag in its own slot, so no lock is needed; join makes the tags
      // visible to this thread.
      tags[t] = ThreadTag(OSYS::GetCurrentThreadId());
      for (int i = 0; i < LINES; ++i) Logit("worker %d line %d\n", t, i);
    });
  for (std::thread& thread : threads) thread.join();
  const std::vector<LOGLINE> lines = ParseLog(CloseAndRead());
  // No line may be lost or split; a line broken by another thread's output would fail ParseLog as
  // malformed.
  ASSERT_EQ(size_t(2 + THREADS * LINES), lines.size());
  std::vector<int> nextLine(THREADS, 0);
  for (size_t i = 2; i < lines.size(); ++i) {
    int t = -1, n = -1;
    ASSERT_EQ(2, std::sscanf(lines[i].Message.c_str(), "worker %d line %d", &t, &n)) << lines[i].Message;
    ASSERT_TRUE(t >= 0 && t < THREADS);
    EXPECT_EQ(tags[t], lines[i].Thread) << lines[i].Message;
    // Each worker's numbers must come as 0, 1, 2 and so on with no gap, since the log is open the
    // whole time.
    EXPECT_EQ(nextLine[t]++, n) << "lines of one thread stay in order";
  }
}

// Writers go on while another thread closes and reopens the log, as the
// hot keys do while the copy worker logs: every line that reaches the file is
// whole and in order, and each opening's first lines stay together. With the
// sanitizers, a writer that used a closed file or a deleted lock would show.
TEST_F(LogitTest, ThreadsWriteWhileTheLogIsClosedAndReopened) {
  // Opening with keep, like every reopening below, so the file gathers all openings instead of
  // being emptied.
  Open("/LOGITKEEP:");
  constexpr int WRITERS = 3, REOPENINGS = 300;
  const std::string reopen = "/LOGITKEEP:" + path_;
  // The reopening thread waits for this count, so all writers are running before the first
  // reopening.
  std::atomic<int> started{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < WRITERS; ++t)
    threads.emplace_back([t, &started, &done] {
      ++started;
      // Writers stop only after the last reopening; lines written while the log is closed are
      // dropped.
      for (int i = 0; !done; ++i) Logit("worker %d line %d\n", t, i);
    });
  threads.emplace_back([&] {
    while (started < WRITERS) std::this_thread::yield();
    for (int i = 0; i < REOPENINGS; ++i) {
      // Odd passes close and reopen; even passes reopen a log that is open.
      if (i % 2) LogitOption("/LOGITCLOSE");  // else opened again while open, as a hot key does
      LogitOption(reopen.c_str());
    }
    done = true;
  });
  for (std::thread& thread : threads) thread.join();
  // The log is open at the end, since the last pass opens it again.
  const std::vector<LOGLINE> lines = ParseLog(CloseAndRead());
  std::vector<int> lastLine(WRITERS, -1);
  int openings = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& message = lines[i].Message;
    if (message.compare(0, 14, "START LOGGING ") == 0) {
      ++openings;
      ASSERT_LT(i + 1, lines.size());
      // No worker line may come between an opening's START LOGGING line and its Running as line.
      EXPECT_EQ(lines[i + 1].Message.compare(0, 11, "Running as "), 0) << "an opening's lines stay together";
      continue;
    }
    if (message.compare(0, 11, "Running as ") == 0) continue;
    int t = -1, n = -1;
    ASSERT_EQ(2, std::sscanf(message.c_str(), "worker %d line %d", &t, &n)) << message;
    ASSERT_TRUE(t >= 0 && t < WRITERS);
    // Numbers only grow, but gaps are allowed for lines written while the log was closed.
    EXPECT_GT(n, lastLine[t]) << "lines of one thread stay in order";
    lastLine[t] = n;
  }
  // 301 openings: the one before the threads start and one per pass.
  EXPECT_EQ(openings, REOPENINGS + 1);
}

// A thread that ends while it holds the log's lock does not stop the log:
// the next line takes the lock over and releases it afterwards.
TEST_F(LogitTest, ALockLeftByAnEndedThreadIsTakenOverAndReleased) {
  Open();
  // The thread obtains the lock and ends without releasing it.
  std::thread([] { LogitLock().Obtain(-1); }).join();
  EXPECT_TRUE(Logit("after its owner ended\n"));
  bool free = false;
  std::thread([&free] {
    // Obtain(0) from yet another thread returns true only if the line above left the lock free;
    // that thread then releases it again.
    free = LogitLock().Obtain(0);
    if (free) LogitLock().Release();
  }).join();
  EXPECT_TRUE(free) << "the lock was released after the line";
  // A third thread can still write, so the lock is not left held by the thread that took it over.
  std::thread([] { Logit("from another thread\n"); }).join();
  const std::vector<std::string> messages = Messages(CloseAndRead());
  ASSERT_GE(messages.size(), 2u);
  // Both lines come last and in order after the ended owner's lock was taken over.
  EXPECT_EQ(messages[messages.size() - 2], "after its owner ended");
  EXPECT_EQ(messages.back(), "from another thread");
}

TEST_F(LogitTest, StderrLogGoesToStandardErrorAndLeavesItOpen) {
  // gtest's stderr capture collects what the log writes to standard error.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(LogitOption("/LOGIT:STDERR"));
  EXPECT_TRUE(LogitIsOpen());
  Logit("to stderr %d\n", 2);
  LogitOption("/LOGITCLOSE");
  // Written after the close to show that closing the log did not close standard error.
  std::fputs("after close\n", stderr);
  std::fflush(stderr);
  const std::string captured = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, captured.find("] to stderr 2")) << captured;
  EXPECT_NE(std::string::npos, captured.find("after close")) << "standard error must stay open";
}

TEST(LogitOptionTest, OtherArgumentsAreNoLoggingOptions) {
  // The level and the quiet switch are saved to show none of the arguments below changes them.
  const uint32_t level = LogitGetLevel();
  const bool quiet = AssertIsQuiet();
  // A null argument is not an option either.
  EXPECT_FALSE(LogitOption(nullptr));
  // Empty text, bare prefixes, names with extra letters, shorter names and a plain file name are
  // all rejected.
  for (const char* argument : {"", "-", "/", "LOGIT", "/LOGITX", "/LOGITKEEPX:a.log", "/LOGITCLOSEX", "/LOGDEBUGX",
                               "/LOGD", "/NOASSERTS", "/NO", "/DEBUG", "/LOG", "/D", "setup.ini", "/X:1"}) {
    EXPECT_FALSE(LogitOption(argument)) << argument;
  }
  EXPECT_FALSE(LogitIsOpen());
  EXPECT_EQ(level, LogitGetLevel());
  EXPECT_EQ(quiet, AssertIsQuiet());
}

TEST(LogitOptionTest, NoAssertToggles) {
  QUIETGUARD restore;
  AssertSetQuiet(false);
  // Each /NOASSERT flips the quiet switch, in any case and with a minus or a slash.
  EXPECT_TRUE(LogitOption("/NOASSERT"));
  EXPECT_TRUE(AssertIsQuiet());
  EXPECT_TRUE(LogitOption("-noassert"));
  EXPECT_FALSE(AssertIsQuiet()) << "a second /NOASSERT switches message boxes back on";
  EXPECT_TRUE(LogitOption("/NoAssert"));
  EXPECT_TRUE(AssertIsQuiet());
}

// ---- behaviour that needs a process in which nothing was logged yet: the
// time origin is set by the first line ever written, the level word only grows
// and debug output, once on, stays on.

const char FRESH_OK[] = "fresh-process-ok";

// Runs check in a new copy of this test program; check returns "" or what went wrong.
void InFreshProcess(std::string (*check)()) {
  // The threadsafe style starts a new copy of the test program for the child, so the check runs
  // where nothing has been logged yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child writes FRESH_OK and exits with 0, or writes its problems and exits with 1; the
  // parent wants exit code 0 and FRESH_OK on standard error, so a failure shows the problem text.
  // _Exit skips destructors and exit handlers, so a check must clean up before it returns.
  EXPECT_EXIT(
      {
        const std::string problems = check();
        std::fputs(problems.empty() ? FRESH_OK : problems.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(problems.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), FRESH_OK);
}

// A scratch folder for a check that ends with _Exit and so must clean up itself.
struct FRESHFOLDER {
  // Named after the child's process id, so different processes get different folders.
  fs::path Dir;
  FRESHFOLDER() {
    Dir = fs::temp_directory_path() / ("arvex-fresh-" + std::to_string(OSYS::GetCurrentProcessId()));
    fs::create_directories(Dir);
  }
  // Runs when the check returns, which is before _Exit, so the folder and its logs are removed.
  ~FRESHFOLDER() {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }
  std::string File(const char* name) const { return (Dir / name).string(); }
};

// Like Messages, but a malformed line is added to problems, as the child reports failures only
// through its text and exit code; the line is still pushed so indices match.
std::vector<std::string> FreshMessages(const std::string& content, std::string* problems) {
  std::vector<std::string> messages;
  for (const std::string& raw : RawLines(content)) {
    LOGLINE line;
    if (!ParseLine(raw, &line)) *problems += "malformed line \"" + raw + "\"\n";
    messages.push_back(line.Message);
  }
  return messages;
}

std::string FirstLineCheck() {
  std::string problems;
  FRESHFOLDER folder;
  const std::string first = folder.File("first.log"), second = folder.File("second.log");
  LogitOption(("/LOGIT:" + first).c_str());
  Logit("more\n");
  LogitOption("/LOGITCLOSE");
  // 20 ms pass before the second opening, so a clock that is not restarted shows a time above zero
  // there.
  OSYS::Sleep(20);
  LogitOption(("/LOGIT:" + second).c_str());
  LogitOption("/LOGITCLOSE");

  const std::string content = testfiles::ReadFile(first);
  // The very first line of the process has the time 000.000.
  if (content.compare(0, 9, "[000.000:") != 0) problems += "first line ever: " + content.substr(0, 40) + "\n";
  const std::vector<std::string> lines = RawLines(testfiles::ReadFile(second));
  LOGLINE reopened;
  // The second log's first line must be later than zero, since reopening keeps the same time
  // origin.
  if (lines.empty() || !ParseLine(lines[0], &reopened) || !(reopened.Time > 0))
    problems += "a reopened log starts its clock again\n";
  return problems;
}

TEST(LogitFreshProcessTest, FirstLineEverShowsTimeZero) { InFreshProcess(FirstLineCheck); }

std::string LevelFilterCheck() {
  std::string problems;
  FRESHFOLDER folder;
  const std::string path = folder.File("levels.log");
  // With no log and no debug output, even level 0 does not pass.
  if (LogitAt(0)) problems += "LogitAt(0) passes while logging is off\n";
  LogitOption(("/LOGIT:" + path).c_str());

  // Plain levels 0 to 15 and values in the 0x100, 0x200 and 0x400 ranges.
  static const int probes[] = {0, 1, 2, 3, 7, 15, 0x100, 0x102, 0x108, 0x200, 0x202, 0x207, 0x400};
  struct STAGE {
    const char* Option;  // applied before the probes
    uint32_t Level;
    // Digit i is 1 when probes[i] must pass; for /D:2 "1110000000000" lets 0, 1 and 2 through and
    // stops 3.
    const char* Passing;  // one digit per probe
  } stages[] = {
      {nullptr, 0x000, "1000000000000"},  {"/D:2", 0x002, "1110000000000"},
      {"/D:256", 0x102, "1110001100000"}, {"-d:512", 0x302, "1110001101100"},
      {"/D:271", 0x30F, "1111111111110"}, {"/D:1", 0x30F, "1111111111110"},
  };
  std::string expectedLines;
  for (const STAGE& stage : stages) {
    if (stage.Option) {
      if (!LogitOption(stage.Option)) problems += std::string(stage.Option) + " is no option\n";
      char line[32];
      // Each option writes its new level word as eight hex digits into the log.
      std::snprintf(line, sizeof(line), "LogitLevel %08x\n", stage.Level);
      expectedLines += line;
    }
    if (LogitGetLevel() != stage.Level)
      problems += "level after " + std::string(stage.Option ? stage.Option : "start") + ": " +
                  std::to_string(LogitGetLevel()) + "\n";
    std::string asked, wrote;
    for (int probe : probes) {
      // The answer of LogitAt with only a level must agree with whether the formatted call below
      // writes.
      asked += LogitAt(probe) ? '1' : '0';
      const bool written = LogitAt(probe, "probe %03x\n", probe);
      wrote += written ? '1' : '0';
      if (written) {
        char line[32];
        std::snprintf(line, sizeof(line), "probe %03x\n", probe);
        expectedLines += line;
      }
    }
    if (asked != stage.Passing || wrote != stage.Passing)
      problems += "level " + std::to_string(stage.Level) + ": asked " + asked + ", wrote " + wrote + ", want " +
                  stage.Passing + "\n";
  }
  LogitOption("/LOGITCLOSE");

  std::string written;
  const std::vector<std::string> messages = FreshMessages(testfiles::ReadFile(path), &problems);
  // The two opening lines are skipped; the rest must be the level lines and written probes in
  // order.
  for (size_t i = 2; i < messages.size(); ++i) written += messages[i] + "\n";
  if (written != expectedLines) problems += "log holds:\n" + written + "expected:\n" + expectedLines;
  return problems;
}

TEST(LogitFreshProcessTest, LevelFilterPassesLevelsUpToTheWordAndMatchingCategories) {
  InFreshProcess(LevelFilterCheck);
}

std::string LevelOptionCheck() {
  std::string problems;
  FRESHFOLDER folder;
#ifdef _WIN32
  const std::string expected = OSYS::GetSystemPath(14).Text() + std::string(DEFAULT_LOG_NAME);
#else
  // On the native side the default log goes to HOME, here pointed at the fresh folder.
  testfiles::SetEnv("HOME", folder.Dir.string().c_str());
  const std::string expected = folder.File(DEFAULT_LOG_NAME);
#endif
  std::error_code ignored;
  // An old default log would add lines of its own, so it is removed first.
  fs::remove(expected, ignored);

  if (!LogitOption("/D:2")) problems += "/D:2 is no option\n";
  // /D alone sets the level without opening anything.
  if (LogitIsOpen() || fs::exists(expected)) problems += "/D:2 opened a log\n";
  if (LogitGetLevel() != 2) problems += "/D:2 did not set level 2\n";
  if (!LogitOption("/LOG:2")) problems += "/LOG:2 is no option\n";
  // /LOG: with a level opens the default log as well as setting the level.
  if (!LogitIsOpen() || LogitFileName() != expected) problems += "/LOG:2 opened " + std::string(LogitFileName()) + "\n";
  Logit("marker\n");
  // With the log open, -log:4 only adds level 4, giving 6.
  LogitOption("-log:4");  // the log is open: no new one
  LogitOption("/LOGITCLOSE");

  const std::vector<std::string> messages = FreshMessages(testfiles::ReadFile(expected), &problems);
  fs::remove(expected, ignored);
  // Expected after the two opening lines: level 2 written by the opening, the marker, then level
  // 6.
  const std::vector<std::string> want = {"LogitLevel 00000002", "marker", "LogitLevel 00000006"};
  if (messages.size() != 5 || messages[0].find("START LOGGING at ") != 0 ||
      !std::equal(want.begin(), want.end(), messages.begin() + 2)) {
    problems += "default log holds:\n";
    for (const std::string& message : messages) problems += message + "\n";
  }
  return problems;
}

TEST(LogitFreshProcessTest, DOptionOnlySetsTheLevelWhileLogOptionOpensTheDefaultLog) {
  InFreshProcess(LevelOptionCheck);
}

std::string DebugOutputCheck() {
  std::string problems;
#ifndef _WIN32
  // Capture starts before the options, so every debugger line is caught.
  testing::internal::CaptureStderr();  // the native debugger output is standard error
#endif
  // Both spellings of the debug option are accepted, and neither opens a file.
  if (!LogitOption("/LOGDBG")) problems += "/LOGDBG is no option\n";
  if (!LogitOption("-logdebug")) problems += "-logdebug is no option\n";
  if (LogitIsOpen()) problems += "debug output opened a log file\n";
  if (!Logit("via debugger %d\n", 7)) problems += "no line written to the debugger\n";
  LogitOption("/LOGITCLOSE");
  // Debug output is not ended by /LOGITCLOSE, so this line is still written.
  if (!Logit("after close\n")) problems += "debug output ended with /LOGITCLOSE\n";
#ifndef _WIN32
  const std::string captured = testing::internal::GetCapturedStderr();
  // Lines sent as debug output carry the prefix and end in CR LF, like file lines.
  if (captured.find("] via debugger 7\r\n") == std::string::npos ||
      captured.find("] after close\r\n") == std::string::npos)
    problems += "debugger output: " + captured + "\n";
#endif
  return problems;
}

TEST(LogitFreshProcessTest, DebugOutputStaysOnAfterClose) { InFreshProcess(DebugOutputCheck); }

// A program started by this one continues its log: the file is handed over
// closed, by the name it was opened with, to be appended to; this program
// then appends after the other's lines.
TEST_F(LogitTest, HandOverLetsTheNextProgramAppendAndTakesTheLogBack) {
  Open();
  Logit("before the hand-over\n");
  // The hand-over writes a closing line, closes the file and returns the option that reopens it
  // with keep, quoted.
  const STRING options = LogitHandOver();
  EXPECT_EQ("\"/LOGITKEEP:" + path_ + "\"", options.Text());
  EXPECT_FALSE(LogitIsOpen());
  {
    std::FILE* other = std::fopen(path_.c_str(), "ab");  // the other program, appending
    ASSERT_NE(other, nullptr);
    // Written in the log's own form so Messages can parse it.
    std::fputs("[000.000:0001] the other program\r\n", other);
    std::fclose(other);
  }
  // Reopens the file for appending after the other program's line.
  LogitTakeBack();
  EXPECT_TRUE(LogitIsOpen());
  Logit("after it ended\n");
  const std::vector<std::string> messages = Messages(CloseAndRead());
  std::vector<std::string> ours;
  for (const std::string& message : messages)
    if (message.find("START LOGGING") != 0 && message.find("Running as") != 0) ours.push_back(message);
  const std::vector<std::string> expected = {"before the hand-over",
                                             "LOGIT::HandOver closes the log for the next program",
                                             "the other program", "after it ended"};
  EXPECT_EQ(expected, ours);
}

// A relative name is handed over as the system resolved it when the log was
// opened, whatever the current folder is at the hand-over.
TEST_F(LogitTest, HandOverNamesARelativeLogByItsFolderAtOpening) {
  std::string expected;
  {
    INFOLDER in(dir_);
    ASSERT_TRUE(LogitOption("/LOGIT:relative.log"));
    // The expected name is taken while the scratch folder is current, joined with a backslash; the
    // hand-over below runs after INFOLDER has restored the old folder.
    expected = "\"/LOGITKEEP:" + std::string(OSYS::GetCurrentDirectory().Text()) + "\\relative.log\"";
  }
  EXPECT_EQ(expected, LogitHandOver().Text());
  EXPECT_TRUE(fs::exists(dir_ / "relative.log"));
}

std::string HandOverCheck() {
  std::string problems;
  // Without a log the hand-over returns empty options.
  if (!LogitHandOver().IsEmpty()) problems += "options without a log\n";
  LogitOption("/D:18");
  LogitOption("/LOGIT:STDERR");
  const STRING options = LogitHandOver();
  // A stream is handed over unquoted with the level after it, and the hand-over does not close it.
  if (!(options == "/LOGIT:STDERR /D:18")) problems += std::string("stream and level: ") + options.Text() + "\n";
  if (!LogitIsOpen()) problems += "a stream was closed by the hand-over\n";
  return problems;
}

TEST(LogitFreshProcessTest, HandOverPassesStreamsAndLevel) { InFreshProcess(HandOverCheck); }

}  // namespace
