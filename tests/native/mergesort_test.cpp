// StableSort: the order of std::stable_sort over index tables of every shape,
// equal keys above all.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "base/mergesort.h"

namespace {

// Comparator in the shape StableSort takes: the sorted entries are indices, and context points at
// the key vector they index into.
bool KeyBefore(int a, int b, const void* context) {
  const std::vector<int>& keys = *static_cast<const std::vector<int>*>(context);
  return keys[size_t(a)] < keys[size_t(b)];
}

// Pseudo-random keys in 0 to distinct-1 from a linear congruential step with the low 8 bits
// dropped; a fixed seed gives the same table on every run.
std::vector<int> Keys(int count, int distinct, unsigned seed) {
  std::vector<int> keys;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    keys.push_back(int((seed >> 8) % unsigned(distinct)));
  }
  return keys;
}

// Keys count down from count to 1, so every pair starts out of order; Descending(3) is {3, 2, 1}.
std::vector<int> Descending(int count) {
  std::vector<int> keys(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) keys[size_t(i)] = count - i;
  return keys;
}

}  // namespace

TEST(StableSort, MatchesTheStandardStableOrder) {
  struct CASE {
    const char* Name;
    std::vector<int> Keys;
  };
  const CASE cases[] = {
      {"empty", {}},
      {"one", {5}},
      {"two equal", {1, 1}},
      {"all equal past one run", std::vector<int>(37, 4)},
      {"descending, one short run", Descending(7)},
      {"descending, exactly one run", Descending(8)},
      {"descending, one past a run", Descending(9)},
      {"descending, odd run count", Descending(41)},
      {"few keys, many ties", Keys(200, 3, 7)},
      {"many keys, some ties", Keys(1000, 300, 11)},
      {"long, three merge passes and a tail", Keys(4099, 50, 13)},
  };
  for (const CASE& c : cases) {
    std::vector<int> expected(c.Keys.size());
    // The expected order is the table 0 to n-1 after std::stable_sort with the same key
    // comparison, so among equal keys the indices must stay rising.
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(),
                     [&c](int a, int b) { return c.Keys[size_t(a)] < c.Keys[size_t(b)]; });
    // The guard slot holds -7; if StableSort writes past n entries it is overwritten and the check
    // after the sort fails.
    std::vector<int> order(c.Keys.size() + 1, -7);  // one guard slot past the end
    IdentityOrder(order.data(), int(c.Keys.size()));
    ASSERT_TRUE(StableSort(order.data(), int(c.Keys.size()), KeyBefore, &c.Keys)) << c.Name;
    EXPECT_EQ(-7, order.back()) << c.Name;
    order.pop_back();
    EXPECT_EQ(expected, order) << c.Name;
  }
}
