// The copy's arithmetic on archive sizes: a ZIP64 archive may claim any
// 64-bit size for a member, so the sums saturate (UNZIP::AddSizes) and the
// percentage is taken in a form no size can overflow.
#pragma once

#include <cstdint>

namespace SETUP {

// done of total as a whole percentage, rounded down, at most 100; 0 when total is 0.
int ProgressPercent(uint64_t done, uint64_t total);
// The uninstall entry's EstimatedSize: kilobytes, rounded up, at most what a DWORD holds.
uint32_t EstimatedKilobytes(uint64_t bytes);

}  // namespace SETUP
