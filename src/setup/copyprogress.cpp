// The copy's size arithmetic.
#include "copyprogress.h"

namespace SETUP {

int ProgressPercent(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  if (done >= total) return 100;
  // Where done * 100 could overflow, a little more than a hundredth of total
  // is the unit: never above the exact percentage, at most one below it.
  if (total <= UINT64_MAX / 100) return int(done * 100 / total);
  return int(done / (total / 100 + 1));
}

uint32_t EstimatedKilobytes(uint64_t bytes) {
  const uint64_t kilobytes = bytes / 1024 + (bytes % 1024 != 0);
  return kilobytes > UINT32_MAX ? UINT32_MAX : uint32_t(kilobytes);
}

}  // namespace SETUP
