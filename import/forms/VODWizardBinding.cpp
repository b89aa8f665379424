// How the import wizard form shows its state: the bound widgets, the step
// and the three grids.
#include "import/forms/VODWizard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QToolButton>

#include "import/MappingLines.h"
#include "import/forms/WizardBreakBox.h"
#include "platform/gui/QtStrings.h"
#include "platform/gui/WidgetBinder.h"
#include "platform/rtl/Strings.h"

using namespace SMI;

namespace {

QTableWidgetItem* ReadOnlyItem(const String& text) {
  // The leading space keeps the text off the cell border; the flags leave out editing, so the cell
  // can be selected but not changed.
  auto* item = new QTableWidgetItem(QStringLiteral(" ") + ToQString(text));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

// ---------------------------------------------------------------------------
// State and widgets

void TfrmVODWizard::StateToWidgets() {
  std::vector<std::unique_ptr<QSignalBlocker>> blockers;
  // Every child's signals stay blocked until the blockers go out of scope at return, so setting
  // values here does not fire the change handlers that would write back into the state.
  for (QObject* object : findChildren<QObject*>()) blockers.push_back(std::make_unique<QSignalBlocker>(object));
  // Page 1
  if (FFormatGroup != nullptr) {
    // An exclusive group cannot uncheck its checked button, so exclusivity is lifted while the
    // buttons are set; then no button is checked when FormatIndex matches none of them.
    FFormatGroup->setExclusive(false);
    for (size_t i = 0; i < FormatButtons.size(); ++i)
      if (FormatButtons[i] != nullptr) FormatButtons[i]->setChecked(static_cast<Integer>(i) == FState.FormatIndex);
    FFormatGroup->setExclusive(true);
  }
  FBinder->Refresh();
  // The break editor draws OEM text for a DOS source.
  pbBreaks->OEM = FState.OriginIndex == csiASCII_MSDOS;
}

void TfrmVODWizard::ShowStep() {
  const TWizardButtons& b = FSteps.Buttons();
  // Step 0 means no step has been entered yet, and nothing is changed.
  if (FSteps.CurStep() == 0) return;
  btnBack->setEnabled(b.BackEnabled);
  btnFirst->setEnabled(b.BackEnabled);
  btnNext->setEnabled(b.NextEnabled);
  btnLast->setEnabled(b.NextEnabled);
  // Enter presses Next while there is a next step and Cancel otherwise.
  btnNext->setDefault(b.NextEnabled);
  btnCancel->setDefault(!b.NextEnabled);
  btnCancel->setText(ToQString(b.CancelCaption));
  lblStep->setText(ToQString(b.StepLabel));
  lblHeaderCaption->setText(ToQString(b.Header));
  lblHeaderText->setText(ToQString(b.StepText));
  lblStepInfo->setText(ToQString(b.StepText));
  QWidget* page = FPageWidgets[b.Page];
  if (pnlPages->currentWidget() != page) {
    // The break editor's scroll offsets and scroll bars are reset only on entering the fixed-width
    // page, so a redraw of the same page keeps its position.
    if (b.Page == wpStep5Fixed) {
      FBreakEditor.HorzOffset = FBreakEditor.VertOffset = 0;
      sbBreaksHorz->setValue(0);
      sbBreaksVert->setValue(0);
    }
    pnlPages->setCurrentWidget(page);
  }
}

void TfrmVODWizard::FillFilePreview() {
  const TPreviewGrid& grid = FPreview.Grid;
  // Column 0 of the grid holds row numbers, row 0 the headers, and data starts at row 2; a grid of
  // 5 columns and 12 rows gives 4 table columns and 10 rows.
  const int columns = std::max(grid.ColCount() - 1, 0);
  const int rows = std::max(grid.RowCount() - 2, 0);
  sgPreview->clear();
  sgPreview->setColumnCount(columns);
  sgPreview->setRowCount(rows);
  const QColor mappedColour(239, 239, 239);
  const QColor fixedColour = palette().color(QPalette::Button);
  QFontMetrics metrics(sgPreview->horizontalHeader()->font());
  for (int c = 0; c < columns; ++c) {
    const String header = grid.Cell(c + 1, 0);
    // A mapped column's header shows the destination field's caption, and the tooltip keeps the
    // source header.
    const Integer line = GetMapIndex(FState.Mappings, header, false, FWizard);
    const bool mapped = line >= 0;
    String shown = header;
    if (mapped) {
      const String name = FState.Mappings.Get(line);
      shown = GetFieldCaption(FWizard, MappingDestination(name));
    }
    auto* headerItem = new QTableWidgetItem(ToQString(shown) + QStringLiteral("  \u25BE"));
    headerItem->setToolTip(ToQString(header));
    sgPreview->setHorizontalHeaderItem(c, headerItem);
    // Width is the header text plus 25 pixels, at least 64, widened for each non-blank cell to its
    // text plus 15, then capped at 150: a 140-pixel cell gives 155, which is cut to 150.
    int width = std::max(metrics.horizontalAdvance(headerItem->text()) + 25, 64);
    for (int r = 0; r < rows; ++r) {
      const String text = grid.Cell(c + 1, r + 2);
      QTableWidgetItem* item = ReadOnlyItem(text);
      // FixedRows counts grid rows, so r + 2 compares in grid terms; fixed rows take the button
      // colour, and other rows of mapped columns a light grey.
      if (r + 2 < grid.FixedRows) item->setBackground(fixedColour);
      else if (mapped) item->setBackground(mappedColour);
      sgPreview->setItem(r, c, item);
      if (!Trim(text).empty()) width = std::max(width, metrics.horizontalAdvance(ToQString(text)) + 15);
    }
    sgPreview->setColumnWidth(c, std::min(width, 150));
  }
  QStringList numbers;
  for (int r = 0; r < rows; ++r) numbers << ToQString(grid.Cell(0, r + 2)) + QStringLiteral(" ");
  sgPreview->setVerticalHeaderLabels(numbers);
  // Signals are blocked while the tabs are rebuilt, so removing and adding tabs does not look like
  // a sheet choice; an out-of-range SheetIndex leaves the current tab as the rebuild left it.
  tabSheets->blockSignals(true);
  while (tabSheets->count() > 0) tabSheets->removeTab(0);
  for (const String& sheet : FState.Sheets) tabSheets->addTab(ToQString(sheet));
  if (FState.SheetIndex >= 0 && FState.SheetIndex < tabSheets->count()) tabSheets->setCurrentIndex(FState.SheetIndex);
  tabSheets->setVisible(!FState.Sheets.empty());
  tabSheets->blockSignals(false);
  btnAutoMap->raise();
}

void TfrmVODWizard::FillMappingGrid() {
  sgMappings->setRowCount(static_cast<int>(FState.MappingRows.size()));
  for (size_t r = 0; r < FState.MappingRows.size(); ++r) {
    const int row = static_cast<int>(r);
    const TMappingRow& mapping = FState.MappingRows[r];
    sgMappings->setItem(row, 0, ReadOnlyItem(mapping.Caption));
    auto* source = new QTableWidgetItem(QStringLiteral(" ") + ToQString(mapping.Source));
    sgMappings->setItem(row, 1, source);
    auto* cell = new QWidget(sgMappings);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* key = new QCheckBox(cell);
    key->setChecked(mapping.Key);
    layout->addWidget(key, 0, Qt::AlignCenter);
    // The key flag goes straight into the state; the index is checked because the rows may have
    // been rebuilt after this checkbox was made.
    connect(key, &QCheckBox::toggled, this, [this, r](bool on) {
      if (r < FState.MappingRows.size()) FState.MappingRows[r].Key = on;
    });
    auto* keyItem = new QTableWidgetItem;
    // The item under the checkbox widget is only enabled, so the cell itself cannot be edited or
    // selected.
    keyItem->setFlags(Qt::ItemIsEnabled);
    sgMappings->setItem(row, 2, keyItem);
    sgMappings->setCellWidget(row, 2, cell);
  }
}

void TfrmVODWizard::FillDataPreview() {
  const int columns = std::max(FDataGrid.ColCount() - 1, 0);
  // Unlike the file preview, data starts at grid row 1; column 0 and row 0 again hold numbers and
  // headers.
  const int rows = std::max(FDataGrid.RowCount() - 1, 0);
  sgDataPreview->clear();
  sgDataPreview->setColumnCount(columns);
  sgDataPreview->setRowCount(rows);
  QStringList headers;
  for (int c = 0; c < columns; ++c) headers << ToQString(FDataGrid.Cell(c + 1, 0));
  sgDataPreview->setHorizontalHeaderLabels(headers);
  QStringList numbers;
  for (int r = 0; r < rows; ++r) {
    numbers << ToQString(FDataGrid.Cell(0, r + 1)) + QStringLiteral(" ");
    for (int c = 0; c < columns; ++c) sgDataPreview->setItem(r, c, ReadOnlyItem(FDataGrid.Cell(c + 1, r + 1)));
  }
  sgDataPreview->setVerticalHeaderLabels(numbers);
  sgDataPreview->resizeColumnsToContents();
  // Columns fit their contents plus 10 pixels, but no column grows past 150.
  for (int c = 0; c < columns; ++c) sgDataPreview->setColumnWidth(c, std::min(sgDataPreview->columnWidth(c) + 10, 150));
}
