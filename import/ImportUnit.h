// Start-up and finalisation of the import library: its message texts, then
// the registry of user functions. main and every test program call these
// after the runtime's and undo them in reverse.
//
// A program that links the import has it started before it runs an import:
// the import component starts it on its creation when the host has not
// (a host whose dataset exchange reads dBase files may never know it uses
// the import). A second start while it runs, and an end without a start,
// do nothing.
#pragma once

void ImportInitialize();
void ImportFinalize();
