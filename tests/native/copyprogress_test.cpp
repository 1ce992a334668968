// The copy's arithmetic on archive sizes, which a ZIP64 archive may set to
// anything 64 bits hold: sums saturate, the percentage never overflows or
// passes 100, and the uninstall entry's size in kilobytes fits its DWORD.
#include <gtest/gtest.h>

#include <cstdint>

#include "copyprogress.h"
#include "unzip/unzip.h"

namespace {

constexpr uint64_t ALL = UINT64_MAX;
constexpr uint64_t GB = uint64_t(1) << 30;

TEST(CopyProgress, PercentOfAnyTotal) {
  const struct {
    uint64_t Done, Total;
    int Percent;
  } cases[] = {
      {0, 0, 0},           {5, 0, 0},
      {0, 10, 0},          {1, 3, 33},
      {2, 3, 66},          {3, 3, 100},
      {4, 3, 100},         {GB * 9 / 2, GB * 9, 50},  // beyond 32 bits
      {ALL / 2, ALL, 49},  {ALL - 1, ALL, 99},  // where done * 100 would overflow
      {ALL, ALL, 100},     {ALL / 100 * 37, ALL, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Done << " of " << c.Total);
    EXPECT_EQ(SETUP::ProgressPercent(c.Done, c.Total), c.Percent);
  }
}

TEST(CopyProgress, SizesSaturate) {
  EXPECT_EQ(UNZIP::AddSizes(GB * 3, GB * 2), GB * 5);
  EXPECT_EQ(UNZIP::AddSizes(ALL - 1, 1), ALL);
  EXPECT_EQ(UNZIP::AddSizes(ALL - 1, 2), ALL);
  EXPECT_EQ(UNZIP::AddSizes(ALL, ALL), ALL);
}

TEST(CopyProgress, EstimatedKilobytesFitTheirValue) {
  const struct {
    uint64_t Bytes;
    uint32_t Kilobytes;
  } cases[] = {
      {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {GB * 9 / 2, 4718592},
      {uint64_t(UINT32_MAX) * 1024, UINT32_MAX}, {uint64_t(UINT32_MAX) * 1024 + 1, UINT32_MAX}, {ALL, UINT32_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes);
    EXPECT_EQ(SETUP::EstimatedKilobytes(c.Bytes), c.Kilobytes);
  }
}

}  // namespace
