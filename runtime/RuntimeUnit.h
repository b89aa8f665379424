// Start-up and end of the runtime library's units, in their unit order;
// main and every test program call these after RtlInitialize.
#pragma once

void RuntimeInitialize();
void RuntimeFinalize();
