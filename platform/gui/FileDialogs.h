// The Qt file dialogs behind the runtime's dialog hook.
#pragma once

#include <QString>

#include "platform/rtl/Types.h"

// A filter of the runtime's form ("Text|*.txt;*.csv|All files|*") in Qt's
// ("Text (*.txt *.csv);;All files (*)").
QString QtFilter(const String& filter);

// Installs the Qt open and save dialogs as the runtime's file dialog.
void InstallQtFileDialogs();
