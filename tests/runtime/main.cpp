/*
 * Runs all tests between runtime-library and runtime setup, tearing both down in reverse order,
 * and returns the test result.
 */
#include <gtest/gtest.h>

#include "platform/rtl/RtlUnit.h"
#include "runtime/RuntimeUnit.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  RtlInitialize();
  RuntimeInitialize();
  int result = RUN_ALL_TESTS();
  RuntimeFinalize();
  RtlFinalize();
  return result;
}
