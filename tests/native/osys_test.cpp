// Operating-system services every platform has: the Windows version classes,
// clocks, date and time texts, error texts and the synchronisation objects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// Each row is NT family or not, major and minor version, and the class ClassifyWindowsVersion must
// return; every non-NT row gives 0, and NT 6.0 and everything after it give 5.
TEST(OsysVersionTest, WindowsVersionClasses) {
  struct CASE {
    bool NtFamily;
    int Major, Minor;
    int Class;
  } cases[] = {
      {false, 4, 0, 0}, {false, 4, 10, 0}, {false, 4, 90, 0}, {true, 3, 51, 1}, {true, 4, 0, 1},
      {true, 5, 0, 2},  {true, 5, 1, 3},   {true, 5, 2, 4},   {true, 5, 3, 4},  {true, 6, 0, 5},
      {true, 6, 1, 5},  {true, 6, 3, 5},   {true, 10, 0, 5},
  };
  for (const CASE& c : cases)
    EXPECT_EQ(c.Class, OSYS::ClassifyWindowsVersion(c.NtFamily, c.Major, c.Minor))
        << (c.NtFamily ? "NT " : "9x ") << c.Major << "." << c.Minor;
}

TEST(OsysClockTest, HighResTimerFillsWhicheverIsGiven) {
  // A marker value shows whether a call wrote to an out-parameter; with both pointers null the
  // call returns false.
  constexpr uint64_t UNTOUCHED = 0xDEADBEEFDEADBEEFull;
  uint64_t counter = UNTOUCHED, frequency = UNTOUCHED;
  EXPECT_FALSE(OSYS::GetHighResTimer(nullptr, nullptr));

  EXPECT_TRUE(OSYS::GetHighResTimer(&counter, nullptr));
  EXPECT_NE(UNTOUCHED, counter);
  EXPECT_TRUE(OSYS::GetHighResTimer(nullptr, &frequency));
  EXPECT_NE(UNTOUCHED, frequency);
  EXPECT_GT(frequency, 0u);

  uint64_t later = 0, sameFrequency = 0;
  // After a 2 ms sleep the counter must have grown and the frequency stayed the same.
  OSYS::Sleep(2);
  EXPECT_TRUE(OSYS::GetHighResTimer(&later, &sameFrequency));
  EXPECT_GT(later, counter);
  EXPECT_EQ(frequency, sameFrequency);
}

TEST(OsysClockTest, MillisecondsCountFromTheResetBase) {
  // Passing true resets the base and returns 0; the 30 ms sleep makes the next plain read above 0.
  EXPECT_EQ(0u, OSYS::GetMilliseconds(true));
  OSYS::Sleep(30);
  const uint64_t first = OSYS::GetMilliseconds();
  EXPECT_GT(first, 0u);
  const uint64_t second = OSYS::GetMilliseconds(false);
  EXPECT_GE(second, first);
  EXPECT_EQ(0u, OSYS::GetMilliseconds(true));
  // After the second reset the count restarts near 0, well under first + 1000.
  EXPECT_LT(OSYS::GetMilliseconds(), first + 1000) << "the base moved to the reset";
}

TEST(OsysClockTest, TimeNowIsTheCRuntimeClock) {
  // TimeNow must lie between two std::time readings taken around it.
  const std::time_t before = std::time(nullptr);
  const int64_t now = OSYS::TimeNow();
  const std::time_t after = std::time(nullptr);
  EXPECT_LE(int64_t(before), now);
  EXPECT_GE(int64_t(after), now);
}

// Formats when as local time with strftime into 64 bytes, enough for the formats used here.
std::string LocalText(std::time_t when, const char* format) {
  char text[64];
  std::strftime(text, sizeof(text), format, std::localtime(&when));
  return text;
}

// The text for now matches the C runtime's local time at the call or just after it.
template <typename FORMATTER>
void ExpectNowAs(FORMATTER format, const char* cFormat) {
  const std::time_t before = std::time(nullptr);
  const std::string text = format().Text();
  const std::time_t after = std::time(nullptr);
  // Either second is accepted, since the clock may tick between the readings.
  EXPECT_TRUE(text == LocalText(before, cFormat) || text == LocalText(after, cFormat)) << text;
}

TEST(OsysClockTest, DateAndTimeTextsHaveFixedShapes) {
  EXPECT_TRUE(std::regex_match(OSYS::FormatTimeOfDay().Text(), std::regex(R"(\d\d:\d\d:\d\d)")));
  EXPECT_TRUE(std::regex_match(OSYS::FormatDate().Text(), std::regex(R"(\d{4}-\d\d-\d\d)")));
  // Two blanks separate date and time; ExpectNowAs below compares FormatDateTime(0) with the
  // current time, so 0 stands for now.
  EXPECT_TRUE(std::regex_match(OSYS::FormatDateTime(0).Text(), std::regex(R"(\d{4}-\d\d-\d\d  \d\d:\d\d:\d\d)")));
  ExpectNowAs([] { return OSYS::FormatTimeOfDay(); }, "%H:%M:%S");
  ExpectNowAs([] { return OSYS::FormatDate(); }, "%Y-%m-%d");
  ExpectNowAs([] { return OSYS::FormatDateTime(0); }, "%Y-%m-%d  %H:%M:%S");
}

// Sets the time zone of the C runtime for its lifetime.
class TIMEZONE {
 public:
  // Keeps the TZ value in effect, if any, so the destructor can put it back, or set an empty one
  // where there was none.
  explicit TIMEZONE(const char* zone) {
    const char* saved = std::getenv("TZ");
    hadZone_ = saved != nullptr;
    if (saved) saved_ = saved;
    Apply(zone);
  }
  ~TIMEZONE() { Apply(hadZone_ ? saved_.c_str() : ""); }

 private:
  // tzset makes the C runtime read TZ again; without it localtime would keep the old zone.
  static void Apply(const char* zone) {
    testfiles::SetEnv("TZ", zone);
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
  }
  bool hadZone_ = false;
  std::string saved_;
};

TEST(OsysClockTest, FormatDateTimeIsLocalTime) {
  {
    // In POSIX TZ form "ARV-3" is three hours ahead of UTC: 1700000000 is 22:13:20 UTC on
    // 2023-11-14, so local time is 01:13:20 the next day, and 951868799, the last second of
    // 2000-02-29 UTC, lands on March 1st.
    const TIMEZONE threeHoursEast("ARV-3");
    EXPECT_STREQ("2023-11-15  01:13:20", OSYS::FormatDateTime(1700000000).Text());
    EXPECT_STREQ("2000-03-01  02:59:59", OSYS::FormatDateTime(951868799).Text());
  }

  // Outside the block the zone is back as before; the times include 1970-01-03, the 2000 leap day,
  // the largest 32-bit time and 2100-01-01, past it.
  for (int64_t when : {int64_t(172800), int64_t(951782400), int64_t(1700000000), int64_t(2147483647),
                       int64_t(4102444800)}) {
    EXPECT_EQ(LocalText(std::time_t(when), "%Y-%m-%d  %H:%M:%S"), OSYS::FormatDateTime(when).Text()) << when;
  }
}

bool EndsWithLineEnd(const STRING& text) {
  // Reads the last character through Buffer and StrLen; the Length check keeps an empty text from
  // reading before the buffer.
  return text.Length() > 0 && (text.Buffer[text.StrLen - 1] == '\n' || text.Buffer[text.StrLen - 1] == '\r');
}

TEST(OsysErrorTextTest, KnownUnknownAndLastError) {
  const STRING none = OSYS::GetErrorText(0);
  EXPECT_GT(none.Length(), 0);
  EXPECT_FALSE(EndsWithLineEnd(none)) << none.Text();

  // Codes the system does not know give "<no error>", while code 0 gives a text that is not empty.
  for (int unknown : {0x2ABCDEF1, 123456789}) EXPECT_STREQ("<no error>", OSYS::GetErrorText(unknown).Text()) << unknown;

  const STRING notFound = OSYS::GetErrorText(2);  // ENOENT, ERROR_FILE_NOT_FOUND
  EXPECT_GT(notFound.Length(), 0);
  EXPECT_STRNE("<no error>", notFound.Text());
  EXPECT_FALSE(EndsWithLineEnd(notFound)) << notFound.Text();

  // LASTERROR asks for the text of the code set last, here 2, so it must equal the text for 2.
  OSYS::SetLastErrorCode(2);
  const STRING last = OSYS::GetErrorText(OSYS::LASTERROR);
  EXPECT_STREQ(notFound.Text(), last.Text());
}

// ---- synchronisation

// Synchronisation misuse is reported through Assert: keep assert.log out of
// the folder the tests run in.
class OsysSyncTest : public testfiles::TempCurrentDirTest {};

// Runs work on another thread and waits for it.
template <typename WORK>
void OnOtherThread(WORK work) {
  // join returns only after work has finished, so its checks run before the next line of the test.
  std::thread thread(work);
  thread.join();
}

TEST_F(OsysSyncTest, EventIsManualResetAndTimesOut) {
  EVENTSEM event;
  // A new event starts unset, so a zero wait and a 20 ms wait both time out.
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(event.Wait(20));
  EXPECT_TRUE(event.Set());
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0)) << "a wait does not reset the event";
  EXPECT_TRUE(event.Reset());
  EXPECT_FALSE(event.Wait(0));

  EVENTSEM initiallySet(true);
  EXPECT_TRUE(initiallySet.Wait(0));
}

TEST_F(OsysSyncTest, WaitIsReleasedBySetOnAnotherThread) {
  EVENTSEM event;
  std::atomic<bool> setterRan{false};
  std::thread setter([&] {
    OSYS::Sleep(20);
    setterRan = true;
    event.Set();
  });
  // -1 waits with no time-out; the event is set only after setterRan, so seeing it true shows the
  // wait lasted until the Set.
  EXPECT_TRUE(event.Wait(-1));
  EXPECT_TRUE(setterRan);
  setter.join();
}

TEST_F(OsysSyncTest, OneSetReleasesEveryWaiter) {
  EVENTSEM event;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      // Each waiter counts itself only if its wait returned true.
      if (event.Wait(30000)) ++released;
    });
  OSYS::Sleep(20);
  event.Set();
  // All three wake on the one Set, long before their own time-out would end the wait.
  for (int waited = 0; released < 3 && waited < 10000; waited += 5) OSYS::Sleep(5);
  EXPECT_EQ(3, released);
  for (std::thread& waiter : waiters) waiter.join();
}

TEST_F(OsysSyncTest, MutexIsRecursiveForItsOwnerAndExcludesOthers) {
  MUTEXSEM mutex;
  ASSERT_TRUE(mutex.IsValid());
  // The owner's second Obtain means it needs two Release calls; after the first, another thread
  // still cannot get it.
  ASSERT_TRUE(mutex.Obtain(-1));
  ASSERT_TRUE(mutex.Obtain(0)) << "the owner obtains it again";
  OnOtherThread([&] { EXPECT_FALSE(mutex.Obtain(20)); });
  EXPECT_TRUE(mutex.Release());
  OnOtherThread([&] { EXPECT_FALSE(mutex.Obtain(0)) << "still owned once"; });
  EXPECT_TRUE(mutex.Release());
  OnOtherThread([&] {
    EXPECT_TRUE(mutex.Obtain(1000));
    EXPECT_TRUE(mutex.Release());
  });
}

TEST_F(OsysSyncTest, InitiallyOwnedMutexBelongsToItsCreator) {
  MUTEXSEM mutex(true);
  OnOtherThread([&] { EXPECT_FALSE(mutex.Obtain(0)); });
  EXPECT_TRUE(mutex.Release());
  OnOtherThread([&] {
    EXPECT_TRUE(mutex.Obtain(0));
    EXPECT_TRUE(mutex.Release());
  });
}

TEST_F(OsysSyncTest, ReleaseWithoutOwnershipFailsAndIsReported) {
  MUTEXSEM mutex;
  ASSERT_TRUE(mutex.Obtain(-1));
  // Reports counts the Assert reports made while it lives; a release from a thread that does not
  // own the mutex makes one, with the failed condition and the handle in its details.
  testfiles::Reports reports;
  OnOtherThread([&] { EXPECT_FALSE(mutex.Release()); });
  EXPECT_EQ(1, reports.Count());
  EXPECT_NE(std::string::npos, reports.LastDetails().find("    Condition: ok\n")) << reports.LastDetails();
  EXPECT_NE(std::string::npos, reports.LastDetails().find("    Add. Info: handle= ")) << reports.LastDetails();
  OnOtherThread([&] { EXPECT_FALSE(mutex.Obtain(0)) << "a refused release leaves the owner in place"; });

  EXPECT_TRUE(mutex.Release());
  // The second Release finds the mutex no longer owned, fails and adds the second report.
  EXPECT_FALSE(mutex.Release()) << "released once too often";
  EXPECT_EQ(2, reports.Count());
}

// A mutex whose owner ended while holding it goes to the next waiter, which
// is told so (not obtained normally, but owned), and is sound after its release.
TEST_F(OsysSyncTest, MutexLeftByAnEndedThreadIsHandedOverAndReported) {
  MUTEXSEM mutex;
  OnOtherThread([&] { EXPECT_TRUE(mutex.Obtain(-1)); });
  bool abandoned = false;
  // Obtain returns false and sets abandoned when the last owner ended while holding it; the caller
  // owns the mutex anyway.
  EXPECT_FALSE(mutex.Obtain(-1, &abandoned));
  EXPECT_TRUE(abandoned);
  OnOtherThread([&] { EXPECT_FALSE(mutex.Obtain(0)) << "the waiter owns it now"; });
  EXPECT_TRUE(mutex.Release());
  OnOtherThread([&] {
    bool again = true;
    // After a normal release the next Obtain succeeds and sets the flag to false.
    EXPECT_TRUE(mutex.Obtain(0, &again));
    EXPECT_FALSE(again);
    EXPECT_TRUE(mutex.Release());
  });
}

TEST_F(OsysSyncTest, CriticalSectionIsReentrantAndExclusive) {
  CRITSECT section;
  std::atomic<bool> otherInside{false};
  // Entered twice, so the other thread stays out until the second Leave; the 30 ms sleep gives it
  // time to try first.
  section.Enter();
  section.Enter();
  std::thread other([&] {
    section.Enter();
    otherInside = true;
    section.Leave();
  });
  section.Leave();
  OSYS::Sleep(30);
  EXPECT_FALSE(otherInside) << "still held once by this thread";
  section.Leave();
  other.join();
  EXPECT_TRUE(otherInside);
}

}  // namespace
