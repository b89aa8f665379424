// The start-up and shut-down of the lookup combo box's widgets: the list of
// live combo boxes and the keyboard hook. Called after the controls' start-
// up, inside the application, and undone in reverse before it goes.
#pragma once

void KyLookupComboBoxInitialize();
void KyLookupComboBoxFinalize();
// Frees the shared control menu (made on first use).
void KyControlMenuFinalize();
