#include <gtest/gtest.h>

#include "component/ksdatabase/ksThreadBinding.h"
#include "platform/rtl/RtlUnit.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  RtlInitialize();
  MarkMainThread();
  int result = RUN_ALL_TESTS();
  RtlFinalize();
  return result;
}
