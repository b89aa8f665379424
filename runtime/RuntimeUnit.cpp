#include "runtime/RuntimeUnit.h"

#include "runtime/MeasureTime.h"
#include "runtime/ksCommon.h"
#include "runtime/ksThreads.h"

void RuntimeInitialize() {
  ksCommonInitialize();
  TMeasureTime::Initialize();
}

void RuntimeFinalize() {
  ksThreadsFinalize();
  TMeasureTime::Finalize();
  ksCommonFinalize();
}
