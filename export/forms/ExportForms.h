// Puts the export's windows into the display hooks: from then on a run
// shows its progress window, message boxes and the busy cursor, the export
// wizard shows its form, a saved specification asks for its name and the
// format dispatcher can show its setup dialog.
#pragma once

void InstallExportForms();

// Only the run's windows: the progress window, the message boxes and the
// busy cursor, for a program that runs exports of its own but shows none of
// the export's forms.
void InstallExportDisplay();
