// The start-up and shut-down of the lookup combo box's widgets: the main-
// thread mailbox of the fetches and the keyboard hook (the globals without
// a display are the core's). Called after the controls' start-
// up, inside the application, and undone in reverse before it goes.
#pragma once

void KyLookupComboBoxInitialize();
void KyLookupComboBoxFinalize();
// Frees the shared control menu (made on first use).
void KyControlMenuFinalize();
