#include "app/TransferCommands.h"

#include <memory>
#include <utility>

#include "export/RowSources.h"
#include "export/WizardDlg.h"
#include "import/ImportWizard.h"

namespace {

// The table's rows as the export reads them; with "Selected records only",
// the rows the user selected in the grid, by their record numbers, in the
// order given.
class TSelectedRowsSource : public TSMEDatasetDataEngine {
 public:
  TSelectedRowsSource(TksVirtualTable& table, std::vector<int> rows)
      : TSMEDatasetDataEngine(nullptr, &table), FTable(table), FRows(std::move(rows)) {}

  bool Eof() override { return FSelectedRecords ? FAt >= FRows.size() : TSMEDatasetDataEngine::Eof(); }
  void First() override {
    if (!FSelectedRecords) return TSMEDatasetDataEngine::First();
    TSMECustomDataEngine::First();
    FAt = 0;
    GoToRow();
  }
  void Next() override {
    if (!FSelectedRecords) return TSMEDatasetDataEngine::Next();
    TSMECustomDataEngine::Next();
    ++FAt;
    GoToRow();
  }
  Integer RecordCount() override {
    return FSelectedRecords ? static_cast<Integer>(FRows.size()) : TSMEDatasetDataEngine::RecordCount();
  }

 private:
  void GoToRow() {
    if (FAt < FRows.size()) FTable.SetRecNo(FRows[FAt] + 1);
  }

  TksVirtualTable& FTable;
  std::vector<int> FRows;
  size_t FAt = 0;
};

}  // namespace

void RunExportWizard(TksVirtualTable& table, const String& fileName, const std::vector<int>& selectedRows) {
  // The dataset's own row source takes the current row for the selected
  // one; other selected rows need a source that knows them. It outlives
  // the wizard.
  std::unique_ptr<TSelectedRowsSource> selection;
  if (!selectedRows.empty()) selection = std::make_unique<TSelectedRowsSource>(table, selectedRows);
  TSMEWizardDlg wizard;
  wizard.SetDataSet(&table);
  wizard.ColumnSource = SME::csDataSet;
  if (selection) {
    wizard.SetDataEngine(selection.get());
    wizard.ColumnSource = SME::csDataEngine;
  }
  wizard.FileName = fileName;
  wizard.Execute();
}

void RunImportWizard(TksVirtualTable& table) {
  TSMIWizardDlg wizard(nullptr);
  wizard.SetDataSet(&table);
  wizard.Execute();
}
