#include "runtime/RuntimeUnit.h"

#include "runtime/MeasureTime.h"
#include "runtime/ksCommon.h"

void RuntimeInitialize() {
  ksCommonInitialize();
  TMeasureTime::Initialize();
}

void RuntimeFinalize() {
  TMeasureTime::Finalize();
  ksCommonFinalize();
}
