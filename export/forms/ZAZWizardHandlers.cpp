// The export wizard form's handlers: the user's changes, the steps, the
// buttons, keys and events.
#include <QComboBox>
#include <QFontDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

#include "export/ExportMessages.h"
#include "export/ExportFileDialog.h"
#include "export/forms/PromptDataSource.h"
#include "export/forms/ZAZSpecs.h"
#include "export/forms/ZAZWizard.h"
#include "export/writers/ExportToOpenOffice.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtStrings.h"
#include "platform/gui/WindowFit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

using namespace SME;

namespace {

TFont FromQFont(const QFont& font, const TFont& previous) {
  TFont result = previous;
  result.Name = FromQString(font.family());
  result.Size = font.pointSize() > 0 ? font.pointSize() : previous.Size;
  result.Style = static_cast<TFontStyles>((font.bold() ? FontStyleBit(fsBold) : 0) |
                                         (font.italic() ? FontStyleBit(fsItalic) : 0) |
                                         (font.underline() ? FontStyleBit(fsUnderline) : 0) |
                                         (font.strikeOut() ? FontStyleBit(fsStrikeOut) : 0));
  return result;
}

QFont ToQFont(const TFont& font) {
  QFont result(ToQString(font.Name));
  result.setPointSize(font.Size > 0 ? font.Size : 8);
  result.setBold((font.Style & FontStyleBit(fsBold)) != 0);
  result.setItalic((font.Style & FontStyleBit(fsItalic)) != 0);
  result.setUnderline((font.Style & FontStyleBit(fsUnderline)) != 0);
  result.setStrikeOut((font.Style & FontStyleBit(fsStrikeOut)) != 0);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Changes

void TfrmZAZWizard::Changed() {
  if (FUpdating) return;
  UpdateWizardButtons(FControls, FStep, FWizard.Context());
  Refresh();
}

void TfrmZAZWizard::SelectTarget(TTableTypeExport target) {
  TZAZWizardControls& c = FControls;
  if (c.ShowCategories) {
    c.CategoryChecked = target;
  } else {
    for (size_t i = 0; i < c.TableTypeValues.size(); ++i)
      if (c.TableTypeValues[i] == target) c.rgTableType.ItemIndex = static_cast<Integer>(i);
  }
  WizardTableTypeClick(c, TargetContext());
  Changed();
}

TWizardContext TfrmZAZWizard::TargetContext() const {
  TWizardContext context = FWizard.Context();
  context.FilterNames = [] {
    std::vector<String> names;
    TRODirezaToOpenOffice::GetFilterNames(names);
    return names;
  };
  return context;
}

void TfrmZAZWizard::FileNameChanged() { WizardFileNameChanged(FControls, FWizard.Context()); }

void TfrmZAZWizard::BrowseFileName() {
  TZAZWizardControls& c = FControls;
  const TTableTypeExport t = GetTableTypeIndex(c);
  // An ADO target names a connection: the data-link dialog builds its string.
  if (t == teADO) {
    const String chosen = PromptDataSource(this, c.edFileName.Text);
    if (chosen == c.edFileName.Text) return;
    c.edFileName.Text = chosen;
    FileNameChanged();
    return;
  }
  String name = c.edFileName.Text;
  if (ZAZOpenSaveFileDialog(this, TSMECustomBaseComponent::GetDefExt(t), WizardFileFilter(t), FWizard.InitialDir,
                            FWizard.GetLanguageString(80), name, false)) {
    c.edFileName.Text = name;
    FileNameChanged();
  }
}

void TfrmZAZWizard::TableNamesLeft() {
  try {
    WizardTableNameExit(FControls, FWizard.GetLanguageString(0));
  } catch (const Exception&) {
    FTableNames->setFocus();  // back to the box that needs the name
    throw;
  }
}

void TfrmZAZWizard::PickFont(bool title) {
  TZAZWizardControls& c = FControls;
  TFont& font = title ? c.TitleFont : c.DataFont;
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, ToQFont(font), this);
  if (!ok) return;
  font = FromQFont(chosen, font);
  (title ? c.edTitleFont : c.edDataFont).Text = GetCaptionFont(font);
  WizardPropertyExit(c, title ? 4 : 7, FWizard.FieldDisplayFormat);
  Changed();
}

void TfrmZAZWizard::ShowFieldsMenu(const QPoint& at) {
  QMenu menu(this);
  const auto text = [this](Integer id) { return ToQString(FWizard.GetLanguageString(id)); };
  for (Integer mode = 0; mode < 3; ++mode)
    menu.addAction(text(105 + mode), this, [this, mode] {
      WizardSelectAll(FControls, mode);
      Changed();
    });
  menu.addSeparator();
  QMenu* sysVars = menu.addMenu(text(151));
  sysVars->setEnabled(FFields->isEnabled());
  for (Integer tag = 1; tag <= 5; ++tag) {
    const String caption = FWizard.GetLanguageString(151 + tag);
    sysVars->addAction(ToQString(caption), this, [this, tag, caption] {
      WizardInsertSysVar(FControls, tag, caption, FWizard.FieldDisplayFormat);
      WizardFieldsClick(FControls);
      Changed();
    });
  }
  menu.exec(FFields->viewport()->mapToGlobal(at));
}

// ---------------------------------------------------------------------------
// Steps

bool TfrmZAZWizard::AllowStepChange() {
  bool allow = true;
  if (FWizard.OnStepChange) FWizard.OnStepChange(this, allow);
  return allow;
}

void TfrmZAZWizard::MoveStep(bool forward) {
  if (!AllowStepChange()) return;
  const TTableTypeExport target = GetTableTypeIndex(FControls);
  const auto valid = [this](Integer step) { return IsValidWizardStep(FControls, step); };
  FStep = forward ? WizardNextStep(FStep, target, valid) : WizardPrevStep(FStep, target, valid);
  Changed();
}

void TfrmZAZWizard::btnNextClick() { MoveStep(true); }
void TfrmZAZWizard::btnPrevClick() { MoveStep(false); }

void TfrmZAZWizard::btnFirstClick() {
  for (Integer before = 0; FStep > 1 && before != FStep;) {
    before = FStep;
    MoveStep(false);
  }
}

void TfrmZAZWizard::btnLastClick() {
  for (Integer before = 0; FStep < WizardStepCount && before != FStep;) {
    before = FStep;
    MoveStep(true);
  }
}

void TfrmZAZWizard::btnCancelClick() {
  FIsRun = FStep == WizardStepCount;
  if (FIsRun) {
    if (CanClose()) QDialog::accept();
  } else {
    reject();
  }
}

bool TfrmZAZWizard::CanClose() {
  TZAZWizardControls& c = FControls;
  const String caption = c.Caption;
  if (FIsRun) {
    FIsRun = false;
    if (FWizard.ConfirmExecuteStart && !MessageConfirm(this, caption, strExportStart)) return false;
    // A file the run could not write is refused before anything is asked
    // of it, and the wizard stays where it is; a wizard that hands its
    // failures to its host leaves that to the run. A wizard that only sets
    // up a specification runs nothing.
    TSMEWizardDlg::TRunFiles files;
    if ((HasOption(FWizard.Options, soShowMessage) || FWizard.AskBeforeReplacing) && !FWizard.SetupSpecificationOnly) {
      try {
        files = FWizard.RunFiles(c);
      } catch (const Exception& e) {
        ShowErrorMessage(this, FWizard.GetLanguageString(midExportError) + u": " + e.Message());
        return false;
      }
    }
    const String& file = c.edFileName.Text;
    const bool asked = FWizard.ConfirmFileOverwrite && FileExists(file) && !c.cbMerged.Checked && c.cbMerged.Enabled;
    if (asked && !MessageConfirm(this, caption, Format(strFileOverwrite, {file}))) return false;
    // In the editor every file the run replaces is agreed to first: the
    // parts of a split, a page's pictures, a table's memo file, besides the
    // file typed.
    std::vector<String>& replaced = files.Replaced;
    if (asked) std::erase(replaced, files.Target);
    if (FWizard.AskBeforeReplacing && !replaced.empty()) {
      const String question =
          replaced.size() == 1
              ? Format(strFileExists, {replaced[0]})
              : Format(strFilesExist, {static_cast<Integer>(replaced.size()), FileNameList(replaced, u"\n")});
      if (!MessageConfirm(this, caption, question)) return false;
    }
    FIsRun = true;
    return true;
  }
  if (FWizard.ConfirmCancelExit && !MessageConfirm(this, caption, c.sAbort)) return false;
  FIsCanceled = true;
  return true;
}

void TfrmZAZWizard::reject() {
  // Cancel, Esc and the close box.
  FIsRun = false;
  if (CanClose()) QDialog::reject();
}

bool TfrmZAZWizard::ShowModal() {
  // Shown again after a refused run, the form keeps its page.
  if (!FShown) FStep = 1;
  FIsRun = FIsCanceled = false;
  Changed();
  return exec() == QDialog::Accepted;
}

void TfrmZAZWizard::btnSpecsClick() {
  TZAZWizardControls& c = FControls;
  TfrmZAZSpecs dialog(FWizard.GetSpecifications(), this);
  dialog.OnLoadSpec = [this](const String& fileName) {
    FWizard.LoadSpecClick(FControls, fileName);
    LayoutCategories();
  };
  const int result = dialog.exec();
  if (result == TfrmZAZSpecs::SaveResult) {
    const TSMESpecificationFile* entry = dialog.SelectedEntry();
    FWizard.SaveSpecClick(c, entry ? entry->Caption : String(), entry ? entry->FileName : String());
  }
  Changed();
}

// ---------------------------------------------------------------------------
// Keys and events

void TfrmZAZWizard::GoToStep(Integer target) {
  // One direction, one move at a time: a step that Next passes over is
  // passed here too, and the walk ends on the page after it.
  const bool forward = target > FStep;
  for (Integer before = 0; (forward ? FStep < target : FStep > target) && before != FStep;) {
    before = FStep;
    MoveStep(forward);
  }
}

void TfrmZAZWizard::keyPressEvent(QKeyEvent* event) {
  // On the last page the final button is no cancel button: Esc does nothing.
  if (event->key() == Qt::Key_Escape && !FControls.CancelIsEscape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmZAZWizard::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  LayoutCategories();
  // The window opens wide enough for every format of the category list.
  const int missing = FCategoryBox->width() - FCategoryArea->viewport()->width();
  if (FCategoryArea->isVisible() && missing > 0) resize(width() + missing + 2, height());
  // The form may grow but never shrink below the size it first opened with
  // (the screen fit below lowers that on a screen too small for it).
  if (!FShown) setMinimumSize(size());
  FShown = true;
  FitIntoScreen(this);
}

bool TfrmZAZWizard::eventFilter(QObject* watched, QEvent* event) {
  if (FCategoryArea != nullptr && watched == FCategoryArea->viewport() && event->type() == QEvent::Resize)
    LayoutCategories();
  if (event->type() == QEvent::FocusOut && !FUpdating && watched == FTableNames) Guarded([&] { TableNamesLeft(); });
  return QDialog::eventFilter(watched, event);
}
