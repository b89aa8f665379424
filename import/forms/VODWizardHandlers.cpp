// The import wizard form's handlers: the step machine's hooks, the column
// menu, expressions and sources, the file and table pickers, and closing.
#include "import/forms/VODWizard.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include "import/MappingLines.h"
#include "import/ImportMessages.h"
#include "import/ImportSources.h"
#include "import/forms/WizardBreakBox.h"
#include "import/forms/WizardDialogHooks.h"
#include "import/readers/ImportFromADO.h"
#include "import/readers/ImportFromOLE.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/FileDialog.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

void TfrmVODWizard::InstallStepHooks() {
  TWizardStepHooks& hooks = FSteps.Hooks;
  hooks.StepChange = [this] {
    bool allow = true;
    if (FWizard != nullptr && FWizard->OnStepChange) FWizard->OnStepChange(this, allow);
    return allow;
  };
  hooks.ShowError = [this](const String& text) { ShowErrorMessage(this, text); };
  hooks.LoadTextSample = [this] {
    FPreview.LoadTxt();
    sbBreaksVert->setRange(0, FPreview.Sample.Count());
    pbBreaks->update();
  };
  hooks.LoadFilePreview = [this] {
    FPreview.LoadFileToGrid();
    // A file the reader refuses shows its reason on this page; its
    // mappings would only fail again.
    if (!FPreview.LoadError.empty()) {
      FillFilePreview();
      ShowErrorMessage(this, FPreview.LoadError);
      return;
    }
    try {
      FPreview.BuildDefaultMappings(
          [this](TRADerevuBaseComponent& component) { ::ControlsToProperties(FState, component); });
    } catch (...) {
      FillFilePreview();
      throw;
    }
    FillFilePreview();
    // Mappings the new file's columns did not take over are told, never
    // left reading other columns.
    if (!FPreview.MappingNote.empty()) ShowInformationMessage(this, FPreview.MappingNote);
  };
  hooks.BuildMappingGrid = [this] {
    FState.BuildListField(FWizard);
    FillMappingGrid();
  };
  hooks.BuildDataPreview = [this] {
    try {
      BuildPreviewGrid(FState, FPreview.Grid, FDataGrid, FWizard != nullptr ? FWizard->DataSet() : nullptr);
    } catch (...) {
      FillDataPreview();
      throw;
    }
    FillDataPreview();
  };
  hooks.SetBusyCursor = [](bool busy) { SetBusyCursor(busy); };
  hooks.Confirm = [this](const String& text) { return MessageConfirm(this, FromQString(windowTitle()), text); };
}

void TfrmVODWizard::Handle(const std::function<void()>& fn) {
  Guarded(fn);
  StateToWidgets();
  ShowStep();
}

// ---------------------------------------------------------------------------
// Columns, sources and files

void TfrmVODWizard::ShowColumnMenu(int column, const QPoint& globalPos) {
  const String header = FPreview.Grid.Cell(column, 0);
  if (header.empty()) return;
  FPreviewColumn = column;
  mnuColumns->clear();
  const Integer line = GetMapIndex(FState.Mappings, header, false, FWizard);
  String first = header;
  if (line >= 0) {
    const String text = FState.Mappings.Get(line);
    first = MappingSource(text);
  }
  QAction* unmap = mnuColumns->addAction(ToQString(first));
  connect(unmap, &QAction::triggered, this, [this] {
    Handle([&] {
      FPreview.MapColumn(FPreviewColumn, -1);
      FillFilePreview();
    });
  });
  mnuColumns->addSeparator();
  for (int i = 0; i < FState.Mappings.Count(); ++i) {
    const String text = FState.Mappings.Get(i);
    const String caption = GetFieldCaption(FWizard, MappingDestination(text));
    QAction* action = mnuColumns->addAction(ToQString(caption));
    action->setCheckable(true);
    action->setChecked(i == line);
    // The entry maps into its own line: two fields may show one caption
    // ("Total " beside "Total").
    connect(action, &QAction::triggered, this, [this, i] {
      Handle([&] {
        FPreview.MapColumn(FPreviewColumn, i);
        FillFilePreview();
      });
    });
  }
  mnuColumns->popup(globalPos);
}

bool TfrmVODWizard::ExpressionBuilderAvailable() const {
  return FWizard != nullptr && FWizard->UserAccess().UseExpressionBuilder &&
         static_cast<bool>(ImportWizardDialogs().EditExpression);
}

bool TfrmVODWizard::EditExpression(String& expression) {
  if (!ExpressionBuilderAvailable()) return false;
  return ImportWizardDialogs().EditExpression(this, *FWizard, SourceFields(), expression);
}

TWideStrings TfrmVODWizard::SourceFields() const {
  TWideStrings fields;
  for (const String& name : FPreview.FieldList)
    if (!name.empty()) fields.Add(name);
  return fields;
}

void TfrmVODWizard::SetMappingSource(int row, const String& text) {
  String source = Trim(text);
  for (const String& name : FPreview.FieldList)
    if (!name.empty() && name == source) source = GetNormalizedFieldName(source, true);
  FState.SetRowSource(static_cast<size_t>(row), source, FWizard);
}

void TfrmVODWizard::BrowseFile() {
  // An ADO source names a connection: the data-link dialog builds its string.
  if (ImportSourceOf(FState.TableType()).Origin == TSourceOrigin::Connection) {
    const String chosen = PromptDataSource(this, FState.FileName);
    if (chosen == FState.FileName) return;
    FState.FileName = chosen;
    FState.FileChanged();
    ShowChosenFile();
    FillTableNames();
    return;
  }
  String ext, filter;
  GetFormatExtFilter(FState.TableType(), ext, filter);
  TFileDialogRequest request;
  request.Parent = this;
  request.Open = true;
  request.Filter = filter;
  request.InitialDir = FWizard != nullptr ? FWizard->InitialDir : String();
  request.Title = strSaveDlgTitle;
  request.FileName = FState.FileName;
  if (!ShowFileDialog(request)) return;
  FState.FileName = request.FileName;
  FState.FileChanged();
  ShowChosenFile();
  if (ImportSourceOf(FState.TableType()).AsksTableName) FillTableNames();
}

void TfrmVODWizard::ShowChosenFile() {
  // The box shows the choice at once, not only when the page is shown
  // again; the state already holds it.
  const QSignalBlocker blocker(edFileName);
  edFileName->setText(ToQString(FState.FileName));
}

// The tables of the chosen database or connection, offered in the table box;
// a source that cannot be listed leaves the box to be typed in.
void TfrmVODWizard::FillTableNames() {
  std::vector<String> names;
  try {
    if (ImportSourceOf(FState.TableType()).Origin == TSourceOrigin::Connection)
      GetADOTables(names, FState.FileName, false);
    else
      GetAccessTables(names, FState.FileName, String(), String());
  } catch (const Exception&) {
    names.clear();
  }
  const QString typed = cbTableNames->currentText();
  cbTableNames->clear();
  for (const String& name : names) cbTableNames->addItem(ToQString(name));
  cbTableNames->setEditText(typed);
}

// ---------------------------------------------------------------------------
// Closing

void TfrmVODWizard::CancelClicked() {
  FSteps.CancelButtonPressed();
  Guarded([&] {
    if (!FSteps.CloseQuery()) return;
    FClosing = true;
    done(FSteps.CancelFlag ? QDialog::Rejected : QDialog::Accepted);
  });
}

void TfrmVODWizard::reject() {
  if (FClosing) {
    QDialog::reject();
    return;
  }
  // Escape quits only while Next is enabled (not on the last page).
  if (btnNext->isEnabled()) CancelClicked();
}

void TfrmVODWizard::closeEvent(QCloseEvent* event) {
  if (FClosing) {
    event->accept();
    return;
  }
  bool close = false;
  Guarded([&] { close = FSteps.CloseQuery(); });
  if (!close) {
    event->ignore();
    return;
  }
  FClosing = true;
  event->accept();
  done(FSteps.CancelFlag ? QDialog::Rejected : QDialog::Accepted);
}
