/*
 * Drives the import wizard's step sequence. SetCurStep checks a forward move, stores the new step,
 * lets AdjustStep skip the steps the source type has no page for, refreshes the buttons and
 * headers through UpdateButtons, and runs the loading hooks of the preview, mapping and data
 * preview steps. PageOf gives the page of a step, and IsValidStep decides whether that page has
 * anything enabled; a step with nothing enabled is passed over in the same direction. Next, Back,
 * First, Last and GoToward all go through SetCurStep, so its checks and hooks apply to every move.
 * CloseQuery asks for confirmation before the run starts or the wizard is abandoned.
 */
#include "import/WizardSteps.h"

#include "import/ImportMessages.h"
#include "import/ImportSources.h"
#include "import/ImportWizard.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

// The file type step shows the category page when the form asks for categories. The column step
// has a page only for fixed-width text, so delimited text gets wpNone there.
TWizardPage TWizardSteps::PageOf(Integer step) const {
  switch (step) {
    case STEP_FILETYPE: return FState.ShowCategories ? wpCategory : wpStep1;
    case STEP_FILENAME: return wpStep2;
    case STEP_FILESETTINGS:
      // The clipboard's layout and delimiters decide its later steps, so it
      // shows the text settings too.
      switch (ImportSourceOf(FState.TableType()).Steps) {
        case TSourceSteps::Text: return wpStep3;
        case TSourceSteps::XMLTags: return wpStep3XML;
        case TSourceSteps::Outlook: return wpStep3Outlook;
        default: return wpNone;
      }
    case STEP_DATAFORMATS: return wpStep4;
    case STEP_COLUMNS: return FState.Fixed ? wpStep5Fixed : wpNone;
    case STEP_FILEPREVIEW: return wpStep6CSV;
    case STEP_MAPPINGS: return wpStep7;
    case STEP_DATAPREVIEW: return wpStep8;
    case STEP_SUMMARY: return wpStep9;
    default: return wpNone;
  }
}

// A step is worth showing when at least one of its controls is enabled. An Outlook folder source
// instead needs a folder chosen. The summary and any step not listed always count as valid.
bool TWizardSteps::IsValidStep(Integer step) const {
  const TImportSource& source = ImportSourceOf(FState.TableType());
  switch (step) {
    case STEP_FILETYPE: return FState.FormatGroup.Enabled;
    case STEP_FILENAME:
      if (source.Origin == TSourceOrigin::OutlookFolder) return !FState.OutlookFolder.empty();
      return FState.FileNameBox.Visible || FState.TableNameBox.Enabled || FState.OriginBox.Enabled ||
             FState.TrimBox.Enabled;
    case STEP_FILESETTINGS:
      if (FState.IsTextSource())
        return FState.DelimitedChoice.Enabled || FState.FixedChoice.Enabled || FState.DelimiterGroup.Enabled ||
               FState.QualifierBox.Enabled || FState.RecordSeparatorBox.Enabled;
      if (source.Steps == TSourceSteps::XMLTags) return FState.XMLTagGroup.Enabled;
      return true;
    case STEP_DATAFORMATS:
      return FState.FirstRowBox.Enabled || FState.LastRowBox.Enabled || FState.DataFormatGroup.Enabled;
    case STEP_COLUMNS: return FState.BreakEditor.Enabled;
    case STEP_FILEPREVIEW: return FState.FilePreviewGrid.Enabled;
    case STEP_MAPPINGS: return FState.MappingGrid.Enabled;
    case STEP_DATAPREVIEW: return FState.DataPreviewGrid.Enabled;
    default: return true;
  }
}

// Replaces a step the source type has no page for with the next one in the direction of travel.
// Example: a Sheet source moving forward onto STEP_FILESETTINGS lands on STEP_DATAFORMATS, and
// moving back onto STEP_COLUMNS lands on STEP_DATAFORMATS too.
Integer TWizardSteps::AdjustStep(Integer value, bool forward) {
  const TSourceSteps steps = ImportSourceOf(FState.TableType()).Steps;
  if (forward) {
    switch (steps) {
      case TSourceSteps::Text:
        if (value == STEP_COLUMNS) {
          // The sample is reloaded only when the text settings changed, so the break editor or the
          // file preview works on the current text. Delimited text has no break step and goes
          // straight on to the file preview.
          if (FState.TextChanged && Hooks.LoadTextSample) Hooks.LoadTextSample();
          if (!FState.Fixed) return STEP_FILEPREVIEW;
        }
        break;
      case TSourceSteps::Sheet:
        if (value == STEP_FILESETTINGS) return STEP_DATAFORMATS;
        if (value == STEP_COLUMNS) return STEP_FILEPREVIEW;
        break;
      case TSourceSteps::XMLTags:
      case TSourceSteps::Outlook:
        if (value == STEP_COLUMNS) return STEP_FILEPREVIEW;
        break;
      case TSourceSteps::Query:
        if (value == STEP_FILESETTINGS) return STEP_FILEPREVIEW;
        break;
      case TSourceSteps::Records:
        if (value == STEP_FILESETTINGS || value == STEP_DATAFORMATS) return STEP_FILEPREVIEW;
        break;
    }
    return value;
  }
  // Backward moves mirror the forward skips. Example: Back from the file preview of delimited text
  // passes over STEP_COLUMNS and lands on STEP_DATAFORMATS.
  switch (steps) {
    case TSourceSteps::Text:
      if (value == STEP_COLUMNS && !FState.Fixed) return STEP_DATAFORMATS;
      break;
    case TSourceSteps::Sheet:
      if (value == STEP_FILESETTINGS) return STEP_FILENAME;
      if (value == STEP_COLUMNS) return STEP_DATAFORMATS;
      break;
    case TSourceSteps::XMLTags:
    case TSourceSteps::Outlook:
      if (value == STEP_COLUMNS) return STEP_DATAFORMATS;
      break;
    case TSourceSteps::Query:
    case TSourceSteps::Records:
      // The databases (and the sources without a page of their own) go back
      // to the file.
      if (value == STEP_COLUMNS) return STEP_FILENAME;
      break;
  }
  return value;
}

// The StepChange hook can veto any move, even one to the current step. The checks below look at
// the requested step before it is adjusted. A failed check shows its message and returns before
// FCurStep changes.
void TWizardSteps::SetCurStep(Integer value) {
  if (Hooks.StepChange && !Hooks.StepChange()) return;
  if (value == FCurStep) return;
  const bool forward = value > FCurStep;
  const TSourceOrigin origin = ImportSourceOf(FState.TableType()).Origin;
  auto fail = [&](const String& text) {
    if (Hooks.ShowError) Hooks.ShowError(text);
  };
  // These checks apply only to forward moves, so going back is never blocked by them.
  if (forward && value == STEP_DATAPREVIEW && FState.MappingsAreEmpty()) {
    fail(strMappingsNotDefined);
    return;
  }
  if (forward && value == STEP_FILESETTINGS) {
    // A file source needs a non-blank name that exists on disk, asked through the FileExists hook
    // when one is set. A connection only needs a non-blank name. Other origins skip the name
    // check.
    if (origin == TSourceOrigin::File || origin == TSourceOrigin::Connection) {
      const String name = Trim(FState.FileName);
      const bool missing = name.empty() || (origin == TSourceOrigin::File &&
                                            !(Hooks.FileExists ? Hooks.FileExists(name) : FileExists(name)));
      if (missing) {
        fail(Format(strPropertyError, {String(u"File Name")}));
        return;
      }
    }
    if (FState.TableNameBox.Enabled && Trim(FState.TableName).empty()) {
      fail(Format(strPropertyError, {String(u"Table Name")}));
      return;
    }
  }
  FCurStep = value;
  if (Hooks.SetBusyCursor) Hooks.SetBusyCursor(true);
  {
    // The scope guard turns the busy cursor off again even if AdjustStep or a loading hook throws.
    const TScopeExit restoreCursor([&] {
      if (Hooks.SetBusyCursor) Hooks.SetBusyCursor(false);
    });
    FCurStep = AdjustStep(value, forward);
    // UpdateButtons runs after the adjustment, so the label and page match the step actually
    // shown. The loading hooks run only on forward moves, so going back keeps the preview,
    // mappings and data preview already built.
    UpdateButtons();
    if (forward) {
      if (FCurStep == STEP_FILEPREVIEW && Hooks.LoadFilePreview) Hooks.LoadFilePreview();
      if (FCurStep == STEP_MAPPINGS && Hooks.BuildMappingGrid) Hooks.BuildMappingGrid();
      if (FCurStep == STEP_DATAPREVIEW && Hooks.BuildDataPreview) Hooks.BuildDataPreview();
    }
  }
  // An empty step is passed over by recursing in the same direction, which passes through the
  // StepChange hook again. At the first or last step the recursion stops and the empty step stays
  // current.
  if (!IsValidStep(FCurStep)) {
    if (forward && FCurStep < StepCount)
      SetCurStep(FCurStep + 1);
    else if (!forward && FCurStep > 1)
      SetCurStep(FCurStep - 1);
  }
}

// Only the last step offers Execute, or OK when the wizard only sets up a specification. There,
// the key-based modes are enabled only when a key field is marked and the user's HiddenImportModes
// lacks the mode's bit; for example, imDelete stays disabled while bit 1u << imDelete is set.
void TWizardSteps::UpdateButtons() {
  FButtons.BackEnabled = FCurStep > 1;
  FButtons.NextEnabled = FCurStep < StepCount;
  if (FCurStep == STEP_FILENAME)
    FState.FileNameBox.Enabled =
        FState.FileNameEditable && ImportSourceOf(FState.TableType()).Origin != TSourceOrigin::Clipboard;
  const bool setupOnly = FWizard != nullptr && FWizard->SetupSpecificationOnly;
  if (FCurStep < StepCount) {
    FButtons.CancelCaption = strBtnCancel;
  } else {
    FButtons.CancelCaption = setupOnly ? String(strBtnOk) : String(strExecute);
    const bool keyed = FState.AnyKeyMarked();
    const TImportModes hidden = FWizard != nullptr ? FWizard->UserAccess().HiddenImportModes : 0;
    for (TImportMode mode : {imUpdate, imAppendUpdate, imDelete, imAppendNewOnly})
      FState.ModeEnabled[mode] = keyed && (hidden & (1u << mode)) == 0;
  }
  FButtons.StepLabel = Format(strStepDisplay, {Int64{FCurStep}, Int64{StepCount}}) + u"  ";
  FButtons.Page = PageOf(FCurStep);
  const TSourceSteps steps = ImportSourceOf(FState.TableType()).Steps;
  switch (FCurStep) {
    case STEP_FILETYPE: FButtons.Header = strStepHeader1; FButtons.StepText = strLblStep1; break;
    case STEP_FILENAME: FButtons.Header = strStepHeader2; FButtons.StepText = strLblStep2; break;
    // The file settings header and text follow the source: XML tags, Outlook, or the text settings
    // shared by every other source.
    case STEP_FILESETTINGS:
      if (steps == TSourceSteps::XMLTags) {
        FButtons.Header = strStepHeader3XML;
        FButtons.StepText = strLblStep3XML;
      } else if (steps == TSourceSteps::Outlook) {
        FButtons.Header = strStepHeader3Outlook;
        FButtons.StepText = strLblStep3Outlook;
      } else {
        FButtons.Header = strStepHeader3;
        FButtons.StepText = strLblStep3;
      }
      break;
    case STEP_DATAFORMATS: FButtons.Header = strStepHeader4; FButtons.StepText = strLblStep4; break;
    case STEP_COLUMNS: FButtons.Header = strStepHeader5; FButtons.StepText = strLblStep5A; break;
    case STEP_FILEPREVIEW: FButtons.Header = strStepHeader6; FButtons.StepText = strLblStep5A; break;
    case STEP_MAPPINGS: FButtons.Header = strStepHeader7; FButtons.StepText = strLblStep6; break;
    case STEP_DATAPREVIEW: FButtons.Header = strStepHeader8; FButtons.StepText = strLblStep7; break;
    case STEP_SUMMARY: FButtons.Header = strStepHeader9; FButtons.StepText = strLblStep8; break;
    default: break;
  }
}

void TWizardSteps::Next() {
  if (FCurStep < StepCount) SetCurStep(FCurStep + 1);
}

void TWizardSteps::Back() {
  if (FCurStep > 1) SetCurStep(FCurStep - 1);
}

// First and Last stop as soon as a move leaves the step unchanged, for example when a check
// refuses it or the StepChange hook vetoes it, so they cannot loop forever.
void TWizardSteps::First() {
  while (FCurStep > 1) {
    const Integer before = FCurStep;
    Back();
    if (FCurStep == before) break;
  }
}

void TWizardSteps::Last() {
  while (FCurStep < StepCount) {
    const Integer before = FCurStep;
    Next();
    if (FCurStep == before) break;
  }
}

// Moves one Next or Back at a time toward step; a target outside 1..StepCount is ignored.
void TWizardSteps::GoToward(Integer step) {
  if (step < 1 || step > StepCount) return;
  while (FCurStep != step) {
    const Integer before = FCurStep;
    if (step < FCurStep)
      Back();
    else
      Next();
    if (FCurStep == before) break;
    // Skipped steps can carry the walk past the target.
    if ((before < step) != (FCurStep < step) && FCurStep != step) break;
  }
}

// With RunFlag set, closing starts the run, so it asks to confirm the start when the wizard wants
// that; without a Confirm hook the close is then refused. Otherwise closing abandons the wizard:
// after any confirmation, CancelFlag is set and the close goes ahead.
bool TWizardSteps::CloseQuery() {
  if (RunFlag) {
    const bool confirm = FWizard == nullptr || FWizard->ConfirmExecuteStart;
    return !confirm || (Hooks.Confirm && Hooks.Confirm(strImportStart));
  }
  const bool confirm = FWizard == nullptr || FWizard->ConfirmCancelExit;
  if (confirm && !(Hooks.Confirm && Hooks.Confirm(strWizardAbort))) return false;
  CancelFlag = true;
  return true;
}
