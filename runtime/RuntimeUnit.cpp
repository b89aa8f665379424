/*
 * Starts the common, log and timing units in that order; finishing stops threads first, then
 * timing, log, common and the library unit.
 */
#include "runtime/RuntimeUnit.h"

#include "runtime/MeasureTime.h"
#include "runtime/ksCommon.h"
#include "runtime/ksLib.h"
#include "runtime/ksLog.h"
#include "runtime/ksThreads.h"

void RuntimeInitialize() {
  ksCommonInitialize();
  ksLogInitialize();
  TMeasureTime::Initialize();
}

void RuntimeFinalize() {
  ksThreadsFinalize();
  TMeasureTime::Finalize();
  ksLogFinalize();
  ksCommonFinalize();
  ksLibFinalize();
}
