// The start-up and shut-down of the lookup combo box's widgets: the main-
// thread mailbox of the fetches and the keyboard hook (the globals without
// a display are the core's). Called after the controls' start-
// up, inside the application, and undone in reverse before it goes.
#pragma once

// The description the lookup column's properties are registered under for
// form designers.
inline constexpr char16_t SLookupComboBoxDescription[] = u"KyLookupComboBox|Kestrum Lookup ComboBox Control";

void KyLookupComboBoxInitialize();
void KyLookupComboBoxFinalize();
// Frees the shared control menu (made on first use).
void KyControlMenuFinalize();
