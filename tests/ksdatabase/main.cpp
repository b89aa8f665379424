/*
 * Parses gtest's arguments, then initializes the RTL, MemData and runtime units before running
 * every test, and finalizes them in reverse order.
 */
#include <gtest/gtest.h>

#include "platform/rtl/RtlUnit.h"
#include "runtime/RuntimeUnit.h"
#include "table/MemData.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  RtlInitialize();
  MemDataInitialize();
  RuntimeInitialize();
  int result = RUN_ALL_TESTS();
  RuntimeFinalize();
  MemDataFinalize();
  RtlFinalize();
  return result;
}
