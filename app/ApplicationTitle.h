// The program's name, as the application carries it and as specification
// files record the program that saved them ("App=").
#pragma once

// Names the running application and hands that name to the export's and
// the import's specification files. Call once the application object exists.
void InstallApplicationTitle();
