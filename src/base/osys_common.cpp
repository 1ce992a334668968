// Operating-system helpers that are the same on every platform: the clock,
// fixed-format dates and the Windows version classes.
#include <atomic>
#include <ctime>

#include "base/osys.h"

namespace {

constexpr uint64_t BASE_UNSET = ~uint64_t(0);
std::atomic<uint64_t> MillisecondBase{BASE_UNSET};

std::tm LocalTime(int64_t when) {
  const std::time_t t = std::time_t(when);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return local;
}

}  // namespace

namespace OSYS {

int ClassifyWindowsVersion(bool ntFamily, int major, int minor) {
  if (!ntFamily) return 0;
  if (major < 5) return 1;
  if (major > 5) return 5;
  return minor == 0 ? 2 : minor == 1 ? 3 : 4;
}

int64_t TimeNow() { return int64_t(std::time(nullptr)); }

uint64_t GetMilliseconds(bool reset) {
  uint64_t counter = 0, frequency = 0;
  GetHighResTimer(&counter, &frequency);
  const uint64_t perMillisecond = frequency / 1000;
  const uint64_t now = perMillisecond ? counter / perMillisecond : 0;
  if (reset || MillisecondBase.load() == BASE_UNSET) MillisecondBase.store(now);
  return now - MillisecondBase.load();
}

STRING FormatTimeOfDay() {
  const std::tm t = LocalTime(TimeNow());
  STRING text;
  return text.Format("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

STRING FormatDate() {
  const std::tm t = LocalTime(TimeNow());
  STRING text;
  return text.Format("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

STRING FormatDateTime(int64_t time) {
  const std::tm t = LocalTime(time ? time : TimeNow());
  STRING text;
  return text.Format("%04d-%02d-%02d  %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                     t.tm_min, t.tm_sec);
}

}  // namespace OSYS
