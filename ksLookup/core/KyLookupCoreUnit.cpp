#include "ksLookup/core/KyLookupCoreUnit.h"

#include "ksLookup/core/KyCommon.h"
#include "ksLookup/core/KyDataSource.h"
#include "ksLookup/core/KyLookupGlobals.h"

// In the package's unit order: the tick source, the data-source registry
// with its reserved names, then the combo boxes' process-wide objects.
void KyLookupCoreInitialize() {
  KyCommon::InitTickSource();
  KyDataSourceInitialize();
  KyLookupGlobalsInitialize();
}

void KyLookupCoreFinalize() {
  KyLookupGlobalsFinalize();
  KyDataSourceFinalize();
}
