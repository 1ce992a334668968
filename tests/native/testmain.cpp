// Test entry: assertions are reported quietly (no message box may block a run),
// and every test runs in a scratch folder of its own.
#include <gtest/gtest.h>

#include "base/arvex.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  AssertSetQuiet(true);
  return RUN_ALL_TESTS();
}
