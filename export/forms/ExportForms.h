// Puts the export's windows into the display hooks: from then on a run
// shows its progress window, message boxes and the busy cursor, the export
// wizard shows its form, a saved specification asks for its name and the
// format dispatcher can show its setup dialog.
#pragma once

void InstallExportForms();
