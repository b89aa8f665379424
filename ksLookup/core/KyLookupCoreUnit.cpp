#include "ksLookup/core/KyLookupCoreUnit.h"

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyDataSource.h"

void KyLookupCoreInitialize() {
  KyCommon::InitTickSource();
  KyDataSourceInitialize();
}

void KyLookupCoreFinalize() { KyDataSourceFinalize(); }
