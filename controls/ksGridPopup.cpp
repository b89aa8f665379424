#include "controls/ksGridPopup.h"

#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QSignalBlocker>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "controls/ksSkin.h"
#include "export/ExportGrid.h"
#include "export/ExportMessages.h"
#include "export/ExportProgress.h"
#include "export/writers/ExportToXLS.h"
#include "platform/db/Field.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/GridDataController.h"
#include "platform/gui/GridPrinting.h"
#include "platform/gui/PopupEdit.h"
#include "platform/gui/QtStrings.h"
#include "platform/rtl/FileDialog.h"
#include "platform/rtl/Strings.h"
#include "table/MemDataSet.h"

using namespace SME;

QKeySequence GridIncSearchShortcut;
std::function<void(TcxGridDBTableView*)> OnTriggerCalc;
std::function<void(TcxGridTablePopupMenuOperation*, TcxGridDBTableView*)> OnKALMClick;
void (*OnGridModeClick)(TcxGridDBTableView*) = nullptr;

namespace {

QPointer<TcxGridDBTableView>& HitView() {
  static QPointer<TcxGridDBTableView> view;
  return view;
}

int& HitColumnIndex() {
  static int index = -1;
  return index;
}

std::vector<std::unique_ptr<TcxGridTablePopupMenuOperation>>& Operations() {
  static std::vector<std::unique_ptr<TcxGridTablePopupMenuOperation>> operations;
  return operations;
}

// The grid that shows the view.
TcxGrid* GridOfView(TcxGridDBTableView* view) {
  return view != nullptr ? qobject_cast<TcxGrid*>(view->parentWidget()) : nullptr;
}

// A grid's view as the export reads it: the columns the grid shows, in its
// order, with the captions their headers show; every row of the dataset.
class TksGridExportSource : public IExportGrid {
 public:
  explicit TksGridExportSource(TcxGridDBTableView* view) : FView(view), FShown(view->ShownColumns()) {}
  String GridName() const override { return FView->Name(); }
  TDataSet* GridDataSet() const override { return FView->DataController()->DataSet(); }
  Integer GridColumnCount() const override { return static_cast<Integer>(FShown.size()); }
  TExportGridColumn GridColumn(Integer index) const override {
    const int shown = ViewColumn(index);
    TcxGridDataController* controller = FView->DataController();
    TExportGridColumn column;
    column.FieldName = FView->Columns(shown)->DataBinding().FieldName();
    column.Field = controller->ColumnField(shown);
    column.TitleCaption = FromQString(controller->headerData(shown, Qt::Horizontal, Qt::DisplayRole).toString());
    column.Alignment = controller->ColumnAlignment(shown);
    return column;
  }
  Integer SelectedRowCount() const override { return 0; }
  TBookmark SelectedRow(Integer) const override { return {}; }
  // The view's column of an exported one; all of them in the export's order.
  int ViewColumn(Integer index) const { return FShown.at(static_cast<size_t>(index)); }
  const std::vector<int>& ViewColumns() const { return FShown; }

 private:
  TcxGridDBTableView* FView;
  std::vector<int> FShown;
};

}  // namespace

void SetGridPopupHitView(TcxGridDBTableView* view, int columnIndex) {
  HitView() = view;
  HitColumnIndex() = columnIndex;
}

TcxGridDBColumn* GridPopupHitColumn() {
  TcxGridDBTableView* view = HitView();
  const int index = HitColumnIndex();
  return view != nullptr && index >= 0 && index < view->ColumnCount() ? view->Columns(index) : nullptr;
}
TcxGridDBTableView* GridPopupHitView() { return HitView(); }

// ---------------------------------------------------------------------------
// Grid mode

TkscxPopupGridMode::TkscxPopupGridMode() : TksGridOperation(u"Tabelarični način") {}

void TkscxPopupGridMode::Execute(QObject* sender) {
  TcxGridTablePopupMenuOperation::Execute(sender);
  TcxGridDBTableView* view = HitGridView();
  if (view == nullptr) return;
  const bool mode = !GetGridMode(view);
  SetGridMode(view, mode);
  TcxDataModeController& dataMode = view->DataController()->DataModeController();
  dataMode.GridMode = mode;
  view->SetColumnFiltering(!mode);
  if (dataMode.GridMode) view->SetGroupByBox(false);
  if (OnGridModeClick != nullptr) OnGridModeClick(view);
}

// ---------------------------------------------------------------------------
// Export to a worksheet

TkscxPopupExport2Excel::TkscxPopupExport2Excel() : TksGridOperation(u"Export to Excel") {}

void TkscxPopupExport2Excel::Execute(QObject* sender) {
  TcxGridTablePopupMenuOperation::Execute(sender);
  TcxGridDBTableView* view = HitGridView();
  QWidget* window = view != nullptr ? view->window() : nullptr;
  TFileDialogRequest request;
  request.Parent = window;
  request.Open = false;
  request.Filter = u"Excel files (*.xls)|*.XLS";
  if (!FileDialogAvailable()) {
    // A host removed the dialog the controls' start-up installs: the user
    // hears why nothing is written.
    QMessageBox::warning(window, QStringLiteral("Export to Excel"), QString::fromUtf16(SNoFileDialog));
    return;
  }
  // The operation runs from a menu: what fails is told here, where the
  // event loop would end the host; in one sentence under the program's
  // title, as its other failures are.
  try {
    if (!ShowFileDialog(request)) return;
    // The dialog's default extension: a name without one gets ".xls".
    if (std::filesystem::path(request.FileName).extension().empty()) request.FileName += u".xls";
    // The views of this grid are never details of another, so the grid is
    // written as it stands, without expanding.
    if (TcxGrid* grid = GridOfView(view)) ExportGridToExcel(request.FileName, grid, false, true, true, u"xls");
  } catch (...) {
    String text = ExceptionText(std::current_exception());
    if (text.back() != u'.' && text.back() != u'!' && text.back() != u'?') text += u'.';
    ShowErrorMessage(window, text);
  }
}

namespace {

// The worksheet writer, asked how many rows its sheet holds.
class TGridWorkbookWriter : public TRODirezaToXLS {
 public:
  Integer SheetRowLimit() { return GetMaxRowCount(); }
};

}  // namespace

void ExportGridToExcel(const String& fileName, TcxGrid* grid, bool, bool, bool, const String&) {
  if (grid == nullptr || grid->Level()->GridView() == nullptr) return;
  TcxGridDBTableView* view = grid->Level()->GridView();
  view->PostEditing();
  TksGridExportSource source(view);
  TGridWorkbookWriter writer;
  // A grid whose rows and caption row the sheet cannot hold is refused
  // before anything is read for it (a lookup column's names).
  if (TDataSet* rows = view->DataController()->DataSet();
      rows != nullptr && rows->Active() && rows->RecordCount() + 1 > writer.SheetRowLimit())
    throw ESMEMaxRowCountException(Format(strSheetRowCountLimit, {writer.SheetRowLimit()}));
  // A column with editor properties shows a text of its own for the value
  // its field stores (a lookup's name for its key): that text is written,
  // as the grid shows and prints it. The other columns keep their typed
  // values, so the worksheet's numbers and dates stay numbers and dates.
  const std::vector<std::optional<TcxGridDataController::TShownTexts>> shown =
      view->DataController()->ShownTextsOfColumns(source.ViewColumns());
  if (std::any_of(shown.begin(), shown.end(), [](const auto& texts) { return texts.has_value(); })) {
    writer.OnGetCellParams = [&shown](TSMECustomBaseComponent* sender, TField* field, String& text, TFont&,
                                      TAlignment&, TColor&, TCellType& cellType) {
      const Integer column = sender->Statistic.CurrentCol;
      if (field == nullptr || column < 0 || static_cast<size_t>(column) >= shown.size()) return;
      const std::optional<TcxGridDataController::TShownTexts>& texts = shown[static_cast<size_t>(column)];
      if (!texts) return;
      text.clear();
      if (!field->IsNull())
        if (const auto found = texts->find(VarToStr(field->AsVariant())); found != texts->end()) text = found->second;
      cellType = text.empty() ? ctBlank : ctString;
    };
  }
  writer.SetDBGrid(&source);
  writer.ColumnSource = csDBGrid;
  writer.AddTitle = true;
  // The export's progress window while the rows are written, with its
  // closing text where the file does not hold every value as the grid
  // shows it (confirmed by the user). A run that fails is raised to the
  // caller, not told here: a host's own code hears it.
  writer.AnimatedStatus = static_cast<bool>(ExportDisplay().CreateProgressWindow);
  writer.Options &= static_cast<TSMOptions>(~OptionBit(soShowMessage));
  writer.FileName = fileName;
  writer.Execute();
  // Without a progress window the closing text goes to a message.
  if (const TRunNotes notes = writer.RunNotes(); !writer.AnimatedStatus && !notes.Empty())
    ShowExportMessage(notes.Text(Format(writer.GetLanguageString(midFileGenerated), {writer.FileName}), u" "),
                      emkInformation);
}

// ---------------------------------------------------------------------------
// Calculator and the host's sales views

TkscxPopupCalculator::TkscxPopupCalculator() : TksGridOperation(u"Kalkulator") {}

void TkscxPopupCalculator::Execute(QObject* sender) {
  TcxGridTablePopupMenuOperation::Execute(sender);
  if (OnTriggerCalc) OnTriggerCalc(HitGridView());
}

void TkscxPopupKAOperation::Execute(QObject* sender) {
  TcxGridTablePopupMenuOperation::Execute(sender);
  if (OnKALMClick) OnKALMClick(this, HitGridView());
}

// ---------------------------------------------------------------------------
// Print

TkscxPopupPrint::TkscxPopupPrint() : TksGridOperation(u"Izpis") {}

void TkscxPopupPrint::Execute(QObject* sender) {
  TcxGridTablePopupMenuOperation::Execute(sender);
  TcxGridDBTableView* view = HitGridView();
  TcxGrid* grid = GridOfView(view);
  if (grid == nullptr) return;
  QObject* owner = view->window();
  auto* printer = new TdxComponentPrinter(owner);
  auto* link = new TdxGridReportLink(owner);
  struct Free {
    TdxComponentPrinter* Printer;
    TdxGridReportLink* Link;
    ~Free() {
      delete Link;
      delete Printer;
    }
  } free{printer, link};
  link->SetComponentPrinter(printer);
  link->SetComponent(grid);
  link->PrinterPage().PaperSize = 9;  // A4
  link->Preview(true);
}

// ---------------------------------------------------------------------------
// Filter

TkscxPopupFilterEx::TkscxPopupFilterEx() : TksGridOperation(u"Napredni filter") {}

void TkscxPopupFilterEx::Execute(QObject* sender) {
  TcxGridTablePopupMenuOperation::Execute(sender);
  if (TcxGridDBTableView* view = HitGridView()) view->ShowFilterCustomizeDialog();
}

bool TkscxPopupFilterEx::Enabled() const {
  const TcxGridDBTableView* view = HitGridView();
  return view == nullptr || !view->DataController()->DataModeController().GridMode;
}

// ---------------------------------------------------------------------------
// The grid's column operations

namespace {

// The dataset that keeps the hit view's rows in an index, or null.
TMemDataSet* SortableDataSet() {
  TcxGridDBTableView* view = GridPopupHitView();
  return view != nullptr ? dynamic_cast<TMemDataSet*>(view->DataController()->DataSet()) : nullptr;
}

// The index text of a sort by the field.
String SortIndexText(const String& fieldName, TcxGridSortKind kind) {
  if (kind == gskNone) return String();
  return kind == gskDescending ? fieldName + u" DESC" : fieldName;
}

}  // namespace

bool TcxGridSortOperation::Enabled() const {
  TcxGridDBColumn* column = GridPopupHitColumn();
  return column != nullptr && column->Field() != nullptr && SortableDataSet() != nullptr;
}

bool TcxGridSortOperation::Checked() const {
  TcxGridDBColumn* column = GridPopupHitColumn();
  TMemDataSet* dataSet = SortableDataSet();
  if (column == nullptr || dataSet == nullptr || column->Field() == nullptr) return false;
  const String& index = dataSet->IndexFieldNames();
  if (FKind == gskNone) return index.empty();
  return SameText(index, SortIndexText(column->Field()->FieldName(), FKind));
}

void TcxGridSortOperation::Execute(QObject* sender) {
  TcxGridPlatformOperation::Execute(sender);
  if (!Enabled()) return;
  SortableDataSet()->SetIndexFieldNames(SortIndexText(GridPopupHitColumn()->Field()->FieldName(), FKind));
}

void TcxGridRemoveColumn::Execute(QObject* sender) {
  TcxGridPlatformOperation::Execute(sender);
  if (TcxGridDBColumn* column = GridPopupHitColumn()) column->SetVisible(false);
}

void TcxGridFieldChooser::Execute(QObject* sender) {
  TcxGridPlatformOperation::Execute(sender);
  TcxGridDBTableView* view = GridPopupHitView();
  if (view == nullptr) return;
  // One chooser per view, beside it until the user closes it.
  auto* chooser = view->findChild<QListWidget*>(QStringLiteral("FieldChooser"));
  if (chooser == nullptr) {
    chooser = new QListWidget(view);
    chooser->setObjectName(QStringLiteral("FieldChooser"));
    chooser->setWindowFlag(Qt::Tool);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowTitle(ToQString(Caption()).remove(QLatin1Char('&')));
    QObject::connect(chooser, &QListWidget::itemChanged, chooser, [view, chooser](QListWidgetItem* item) {
      const int index = chooser->row(item);
      if (index < view->ColumnCount()) view->Columns(index)->SetVisible(item->checkState() == Qt::Checked);
    });
  }
  const QSignalBlocker quiet(chooser);
  chooser->clear();
  for (int i = 0; i < view->ColumnCount(); ++i) {
    TcxGridDBColumn* column = view->Columns(i);
    const TField* field = column->Field();
    const String caption = !column->Caption().empty() ? column->Caption()
                           : field != nullptr         ? field->DisplayLabel()
                                                      : column->DataBinding().FieldName();
    auto* item = new QListWidgetItem(ToQString(caption), chooser);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(column->Visible() ? Qt::Checked : Qt::Unchecked);
  }
  chooser->show();
  chooser->raise();
}

void TcxGridBestFit::Execute(QObject* sender) {
  TcxGridPlatformOperation::Execute(sender);
  TcxGridDBTableView* view = GridPopupHitView();
  if (view == nullptr) return;
  std::vector<TcxGridDBColumn*> columns;
  if (!FAllColumns) {
    if (TcxGridDBColumn* column = GridPopupHitColumn()) columns.push_back(column);
  } else {
    for (int i = 0; i < view->ColumnCount(); ++i)
      if (view->Columns(i)->Visible()) columns.push_back(view->Columns(i));
  }
  for (TcxGridDBColumn* column : columns) {
    const int index = column->Index();
    view->Site()->resizeColumnToContents(index);
    column->SetWidth(view->Site()->columnWidth(index));
  }
}

void TcxGridAlignOperation::Execute(QObject* sender) {
  TcxGridPlatformOperation::Execute(sender);
  if (TcxGridDBColumn* column = GridPopupHitColumn()) column->SetHorzAlignment(FAlignment);
}

bool TcxGridAlignOperation::Checked() const {
  TcxGridDBColumn* column = GridPopupHitColumn();
  if (column == nullptr) return false;
  // Ticked for the side the cells are drawn from, as the grid draws them.
  return GridPopupHitView()->DataController()->ColumnAlignment(column->Index()) == FAlignment;
}

// ---------------------------------------------------------------------------
// Popup properties

bool AssignedGridViewPopUpProperties(const TcxGridTablePopupMenuOperation* operation,
                                     TksGridPopUpProperties*& properties) {
  properties = nullptr;
  if (operation == nullptr) return false;
  // A view of this grid is never a clone of a detail level: the hit view
  // itself holds the properties that count.
  auto* view = dynamic_cast<TkscxGridDBTableViewBase*>(operation->HitGridView());
  if (view == nullptr) return false;
  properties = view->PopUpProperties();
  return properties != nullptr;
}

void TkscxGridPopEventOperation::Execute(QObject* sender) {
  TcxGridTablePopupMenuOperation::Execute(sender);
  TksGridPopUpProperties* properties = nullptr;
  if (!AssignedGridViewPopUpProperties(this, properties)) return;
  const auto& event = properties->*FEvent;
  if (event) event(sender);
}

// ---------------------------------------------------------------------------
// The unit

const std::vector<std::unique_ptr<TcxGridTablePopupMenuOperation>>& GridPopupOperations() { return Operations(); }

void GridUtilsInitialize() {
  GridIncSearchShortcut = QKeySequence(Qt::CTRL | Qt::Key_E);
  auto& ops = Operations();
  ops.clear();
  ops.push_back(std::make_unique<TkscxPopupGridMode>());
  ops.push_back(std::make_unique<TkscxPopupExport2Excel>());
  ops.push_back(std::make_unique<TkscxPopupCalculator>());
  ops.push_back(std::make_unique<TkscxPopupPrint>());
  ops.push_back(std::make_unique<TkscxPopupFilterEx>());
  ops.push_back(std::make_unique<TkscxPopupKASales>());
  ops.push_back(std::make_unique<TkscxPopupKAPurch>());
  ops.push_back(std::make_unique<TkscxPopupKAStock>());
  ops.push_back(std::make_unique<TkscxGridPopMarkAll>());
  ops.push_back(std::make_unique<TkscxGridPopSelectMarked>());
  ops.push_back(std::make_unique<TkscxGridPopSelectAll>());
  ops.push_back(std::make_unique<TkscxGridPopSelectInverse>());
  ops.push_back(std::make_unique<TkscxGridPopDeclineInverse>());
  ops.push_back(std::make_unique<TkscxGridPopDeclineAll>());
  ops.push_back(std::make_unique<TkscxGridPopDeleteMarked>());
  ops.push_back(std::make_unique<TkscxGridPopInverseMarked>());
  ops.push_back(std::make_unique<TkscxGridPopShowSUMValues>());
  ops.push_back(std::make_unique<TkscxGridPopAllRecords>());
  ops.push_back(std::make_unique<TcxGridSortOperation>(cxSGridSortColumnAsc, gskAscending));
  ops.push_back(std::make_unique<TcxGridSortOperation>(cxSGridSortColumnDesc, gskDescending));
  ops.push_back(std::make_unique<TcxGridSortOperation>(cxSGridClearSorting, gskNone));
  ops.push_back(std::make_unique<TcxGridPlatformOperation>(cxSGridGroupByThisField));
  ops.push_back(std::make_unique<TcxGridPlatformOperation>(cxSGridGroupByBox));
  ops.push_back(std::make_unique<TcxGridRemoveColumn>());
  ops.push_back(std::make_unique<TcxGridFieldChooser>());
  ops.push_back(std::make_unique<TcxGridBestFit>(cxSGridBestFit, false));
  ops.push_back(std::make_unique<TcxGridBestFit>(cxSGridBestFitAllColumns, true));
  ops.push_back(std::make_unique<TcxGridPlatformOperation>(cxSGridShowFooter));
  ops.push_back(std::make_unique<TcxGridPlatformOperation>(cxSGridShowGroupFooter));
  ops.push_back(std::make_unique<TcxGridAlignOperation>(cxSGridAlignLeft, taLeftJustify));
  ops.push_back(std::make_unique<TcxGridAlignOperation>(cxSGridAlignRight, taRightJustify));
  ops.push_back(std::make_unique<TcxGridAlignOperation>(cxSGridAlignCenter, taCenter));
}

void GridUtilsFinalize() {
  auto& ops = Operations();
  for (auto& op : ops) op.reset();
  ops.clear();
  SetGridPopupHitView(nullptr);
}
