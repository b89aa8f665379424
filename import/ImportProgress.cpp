// The progress window operations of the import component and the
// computation of its parameters before a run. Everything goes through the
// display hooks, so a run without a GUI shows nothing and asks nothing.
#include "import/ImportProgress.h"

#include <cstdio>

#include "import/ImportComponent.h"
#include "import/ImportMessages.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

// A function-local static gives the process one display, built on first call. The GUI fills its
// hooks, and every caller reads that same object.
TImportDisplay& ImportDisplay() {
  static TImportDisplay display;
  return display;
}

void ShowImportMessage(const String& text, TImportMessageKind kind) {
  const TImportDisplay& display = ImportDisplay();
  // When a ShowMessage hook is set, the text goes only there. Standard error is used only when no
  // hook is installed.
  if (display.ShowMessage) return display.ShowMessage(text, kind);
  std::fprintf(stderr, "%s\n", StringToUtf8(text).c_str());
}

void ProcessImportMessages() {
  if (ImportDisplay().ProcessMessages) ImportDisplay().ProcessMessages();
}

namespace {

// Null, empty, or a value whose text is empty all count as no answer for both the check-box and
// item-index rules below.
bool IsBlank(const Variant& value) { return value.IsNull() || value.IsEmpty() || value.AsString().empty(); }

}  // namespace

bool ParameterChecked(const Variant& value) {
  if (IsBlank(value)) return false;
  // The text "True" is matched before any conversion. A value AsBoolean cannot convert raises, and
  // the box is then left unticked.
  if (value.AsString() == u"True") return true;
  try {
    return value.AsBoolean();
  } catch (const Exception&) {
    return false;
  }
}

int ParameterItemIndex(const TSMIParameter& parameter) {
  const Variant& value = parameter.Value;
  if (IsBlank(value)) return 0;
  const int count = parameter.ParamPromptValues.Count();
  // Integer-typed values are indexes: with three prompt values, 2 selects item 2 and 5 gives -1.
  // Any other value is compared as text with each item, and the first equal one wins.
  if (value.VarType() == varSmallint || value.VarType() == varInteger) {
    const Integer index = value.AsInteger();
    return index >= 0 && index < count ? index : -1;
  }
  const String text = value.AsString();
  for (int i = 0; i < count; ++i) {
    if (parameter.ParamPromptValues.Get(i) == text) return i;
  }
  return -1;
}

bool TRADerevuBaseComponent::AskParameters() {
  std::vector<TSMIParameter*> prompted;
  for (int i = 0; i < FParameters.Count(); ++i) {
    TSMIParameter& parameter = FParameters.Items(i);
    // Every Value is computed before the dialog: null without an expression, the expression's own
    // text in ask mode, otherwise its parsed result.
    if (parameter.Expression.empty())
      parameter.Value = Variant::Null();
    else if (parameter.ParameterMode == ipmAsk)
      parameter.Value = Variant(parameter.Expression);
    else
      GetParsedValue(Variant(parameter.Expression), -1, parameter.Value);
    // Calculated parameters are computed but never shown; all others go to the dialog.
    if (parameter.ParameterMode != ipmCalculate) prompted.push_back(&parameter);
  }
  if (prompted.empty()) return true;
  const TImportDisplay& display = ImportDisplay();
  // Without a PromptParameters hook the computed values stand; Cancel makes the run stop.
  if (display.PromptParameters && !display.PromptParameters(prompted)) return false;
  for (int i = 0; i < FParameters.Count(); ++i) {
    const TSMIParameter& parameter = FParameters.Items(i);
    // Every required parameter, prompted or calculated, must end non-blank, otherwise the run is
    // refused.
    if (parameter.Required && IsBlank(parameter.Value)) return false;
  }
  return true;
}

bool TRADerevuBaseComponent::CreateProgressDlg(const TImportProgressLayout& layout) {
  // A window left from before is closed first, so frmVODProcess holds at most one.
  DestroyProgressDlg();
  const TImportDisplay& display = ImportDisplay();
  if (!display.CreateProgressWindow) return false;
  try {
    frmVODProcess = display.CreateProgressWindow();
    // A hook returning null is treated like an unset hook: no window and no message.
    if (frmVODProcess == nullptr) return false;
    frmVODProcess->Show(layout);
    return true;
  } catch (const Exception&) {
    // The run goes on without a window; the user learns why it has none.
    frmVODProcess.reset();
    ShowImportMessage(strLoadError, imkError);
    return false;
  }
}

bool TRADerevuBaseComponent::ChangeProgressDlg(Integer minimum, Integer maximum, Integer position) {
  // Without a window these calls do nothing and return false, so a run with no display may call
  // them freely.
  if (frmVODProcess == nullptr) return false;
  frmVODProcess->SetRange(minimum, maximum, position);
  return true;
}

bool TRADerevuBaseComponent::UpdateProgressDlg(const String& status, const TImportCounters& counters) {
  if (frmVODProcess == nullptr) return false;
  frmVODProcess->Update(status, counters);
  return true;
}

bool TRADerevuBaseComponent::DestroyProgressDlg() {
  if (frmVODProcess == nullptr) return false;
  try {
    frmVODProcess->StopAnimation();
  } catch (const Exception&) {
    // If the animation cannot be stopped, the window is still released, but pending input is not
    // served.
    frmVODProcess.reset();
    return false;
  }
  frmVODProcess.reset();
  ProcessImportMessages();
  return true;
}

void TRADerevuBaseComponent::PauseImport() {
  PausedProcess = true;
  if (frmVODProcess != nullptr) frmVODProcess->SetPausePressed(true);
}

void TRADerevuBaseComponent::ContinueImport() {
  PausedProcess = false;
  if (frmVODProcess != nullptr) frmVODProcess->SetPausePressed(false);
}

bool TRADerevuBaseComponent::ProgressPaused() const {
  // The run counts as paused when PauseImport set the flag or the window's Pause button is down.
  // ContinueImport clears both.
  return PausedProcess || (frmVODProcess != nullptr && frmVODProcess->PausePressed());
}

bool TRADerevuBaseComponent::ProgressCanceled() const {
  // Only the window can report a cancel; without one this is always false.
  return frmVODProcess != nullptr && frmVODProcess->CancelPressed();
}
