// Start-up and end of the lookup library's display-free units, in their
// unit order; main and the test programs call these after the runtime's.
#pragma once

void KyLookupCoreInitialize();
void KyLookupCoreFinalize();
