/*
 * Runs every control test inside one offscreen QApplication, with the runtime and memory-data
 * units started before it and finished after it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "controls/ksControlsUnit.h"
#include "platform/rtl/RtlUnit.h"
#include "table/MemData.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests returns before Qt or any unit is started.
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  RtlInitialize();
  MemDataInitialize();
  int result = 0;
  {
    QApplication app(argc, argv);
    ControlsInitialize();
    result = RUN_ALL_TESTS();
    ControlsFinalize();
  }
  MemDataFinalize();
  RtlFinalize();
  return result;
}
