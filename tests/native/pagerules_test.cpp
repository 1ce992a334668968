// The wizard pages' rules that need no window.
#include <gtest/gtest.h>

#include "pagerules.h"

namespace {

TEST(PageRules, InstallModeFromTheInstalledVersion) {
  struct CASE {
    const char* Installed;
    const char* Offered;
    const char* Mode;
  } cases[] = {
      {"5.0", "5.1", "2"},   // older installed: update
      {"5.1", "5.1", "1"},   // same: repeat
      {"5.1a", "5.1A", "1"}, // letter case ignored
      {"10.0", "9.0", "2"},  // compared as texts: "10.0" sorts before "9.0"
      {"6.0", "5.1", "0"},   // newer installed: the mode stays
  };
  for (const CASE& c : cases)
    EXPECT_STREQ(SETUP::InstallModeFor(STRING(c.Installed), STRING(c.Offered), STRING("0")).Text(), c.Mode)
        << c.Installed << " vs " << c.Offered;
}

TEST(PageRules, WelcomeWarningDateCondition) {
  struct CASE {
    const char* Warning;
    const char* Today;
    const char* Shown;
  } cases[] = {
      {"Plain warning", "2026-12-13", "Plain warning"},
      {"ShowOnly=<2000-01-01\nOld offer", "2026-12-13", ""},        // after the date: dropped
      {"ShowOnly=<2030-01-01\nStill valid", "2026-12-13", "Still valid"},
      {"ShowOnly=>2000-01-01\nNew notice", "2026-12-13", "New notice"},
      {"ShowOnly=>2030-01-01\nNot yet", "2026-12-13", ""},
      {"showonly=<2000-01-01\nOld", "2026-12-13", ""},               // marker letter case ignored
      {"ShowOnly==2000-01-01\nKept", "2026-12-13", "Kept"},          // another operator keeps it
      {"ShowOnly=<2030-01-01", "2026-12-13", ""},                    // no text after the condition
      {"", "2026-12-13", ""},
  };
  for (const CASE& c : cases)
    EXPECT_STREQ(SETUP::WelcomeWarningToShow(STRING(c.Warning), STRING(c.Today)).Text(), c.Shown) << c.Warning;
}

TEST(PageRules, DestinationLastTouches) {
  struct CASE {
    const char* Entered;
    const char* Result;
  } cases[] = {
      {"D:", "D:\\Demo"},
      {"D:\\", "D:\\Demo"},
      {"C:\\Apps\\", "C:\\Apps"},
      {"C:\\Apps\\\\", "C:\\Apps\\"},  // only one backslash goes
      {"C:\\Program Files\\Demo", "C:\\Program Files\\Demo"},
  };
  for (const CASE& c : cases)
    EXPECT_STREQ(SETUP::FinishDestination(STRING(c.Entered), STRING("Demo")).Text(), c.Result) << c.Entered;
}

TEST(PageRules, LineEndsBecomeCrLf) {
  EXPECT_STREQ(SETUP::WithCrLf(STRING("a\nb\r\nc\n")).Text(), "a\r\nb\r\nc\r\n");
}

}  // namespace
