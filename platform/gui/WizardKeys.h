// The keys a wizard form answers before its focused editor sees them.
#pragma once

#include <functional>

class QWidget;

// Alt and a digit from 1 to min(stepCount, 9) calls goToStep with that digit,
// wherever the cursor is: the form holds one window shortcut per digit, and
// shortcuts are offered before the focused widget's key press (a text box
// takes no Alt combination for itself). Any other Alt combination that would
// type a character, and that no shortcut took (the mnemonic of a disabled
// button), types nothing into the form's editors.
void InstallWizardStepKeys(QWidget* form, int stepCount, std::function<void(int step)> goToStep);
