#include <gtest/gtest.h>

#include "component/ksdatabase/ksDatabaseUnit.h"
#include "platform/rtl/RtlUnit.h"
#include "runtime/RuntimeUnit.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  RtlInitialize();
  RuntimeInitialize();
  ksDatabaseInitialize();
  int result = RUN_ALL_TESTS();
  ksDatabaseFinalize();
  RuntimeFinalize();
  RtlFinalize();
  return result;
}
