// The limit of every wait for another program, as setup.cfg or the uninstall
// entry gives it.
#include <gtest/gtest.h>

#include "setupconfig.h"
#include "waitlimit.h"

namespace {

TEST(WaitLimit, WholeSecondsElseTheDefault) {
  const struct {
    const char* Text;
    int Seconds;
  } cases[] = {
      {"30", 30},   {"1", 1},       {"0", 120},   {"", 120},         {"-5", 120},
      {"2.5", 120}, {"ten", 120},   {"30 ", 120}, {"86400", 86400},  {"86401", 120},
      {"99999999999999999999", 120},
  };
  for (const auto& c : cases) EXPECT_EQ(SETUP::WaitLimitSecondsOf(STRING(c.Text)), c.Seconds) << c.Text;
}

TEST(WaitLimit, TwoMinutesWhenSetupCfgSaysNothing) {
  HASH table(STRING("AppName=Demo\n"));
  EXPECT_EQ(SETUP::WaitLimitSecondsOf(CONFIG::Text(table, "WaitLimit")), 120);
  EXPECT_EQ(SETUP::DEFAULT_WAIT_LIMIT_SECONDS, 120);
}

}  // namespace
