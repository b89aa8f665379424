/*
 * Imports a dBase table as a cell-based source: the reader comes from the shared
 * spreadsheet-reader factory, the columns from the table's field descriptors and the count from
 * the table itself. BeforeImport caches the run's TDBF in FTable and AfterImport clears it, so
 * Table() falls back to a cast of WorkBook() outside a run. When the table loads incrementally,
 * LoadRecord selects the record and sets FSelected. GetFieldValue and SourceFieldValue then read
 * straight from that record; otherwise they take the base class's sheet-row path.
 */
#include "import/readers/ImportFromDBF.h"

#include "import/ImportMessages.h"
#include "import/readers/DBF.h"
#include "import/readers/ImportFromDatabase.h"
#include "import/readers/SpreadSheetReaders.h"

using namespace SMI;

TRADerevuFromDBF::TRADerevuFromDBF(TComponent* owner) : TRADerevuFromCell(owner) { SetTableType(teDBase); }

std::unique_ptr<TSpreadSheetFile> TRADerevuFromDBF::WorkBookCreation() {
  return CreateSpreadSheetReader(teDBase, SourceFileName());
}

String TRADerevuFromDBF::FillFileFilters() const { return String(u"DBase file (*.dbf)|*.DBF|") + strAllFiles; }

void TRADerevuFromDBF::BeforeImport() {
  TRADerevuFromCell::BeforeImport();
  // The cast gives null when the workbook is no TDBF, which sends the other methods to their
  // fallbacks.
  FTable = dynamic_cast<TDBF*>(WorkBook());
}

void TRADerevuFromDBF::AfterImport() {
  // Both pointers are cleared so nothing from this run's reader is used later; Table() then
  // derives the table from WorkBook() again.
  FTable = nullptr;
  FSelected = nullptr;
  TRADerevuFromCell::AfterImport();
}

String TRADerevuFromDBF::SourceNotes() const {
  const TDBF* table = Table();
  if (table == nullptr) return {};
  String notes = MemoNotes(table->MemoFileName(), table->MissingMemos(), table->DamagedMemos());
  // A language byte no writer we know uses: the texts may be in another
  // code page than the one they were read in.
  if (table->HasUnknownLanguage()) {
    // The line break is added only when memo notes came first, so the text never opens with an
    // empty line.
    notes += (notes.empty() ? u"" : u"\r\n") + Format(strUnknownLanguageByte, {table->FileName(),
                                                                               Int64{table->Header().LanguageID},
                                                                               Int64{table->TextCodePage()}});
  }
  return notes;
}

String TRADerevuFromDBF::SourceDamage() const {
  // Records past the header's count: a table its writer never finished.
  const TDBF* table = Table();
  if (table == nullptr) return {};
  return UncountedRecordsText(table->FileName(), table->Header().NumberOfRecords, table->UncountedRecords());
}

TDBF* TRADerevuFromDBF::Table() const {
  // The run's table is known; else a reader made outside a run.
  if (FTable != nullptr && FTable == WorkBook()) return FTable;
  return dynamic_cast<TDBF*>(WorkBook());
}

void TRADerevuFromDBF::DetectAutoMapping() {
  const TDBF* table = Table();
  if (table == nullptr) {
    TRADerevuFromCell::DetectAutoMapping();
    return;
  }
  // One column per field descriptor, in the table's order; Size and Precision copy the field's
  // Length and Decimals.
  for (const TDBFField& field : table->Fields()) {
    TSMIColumn& column = *Columns().Add();
    column.FieldName = field.FieldName;
    column.Size = field.Length;
    column.Precision = field.Decimals;
    column.DataType = DBFFieldDataType(field, table->DBFVersion());
  }
}

Integer TRADerevuFromDBF::GetTotalCount() {
  if (const TDBF* table = Table()) return table->RecordCount();
  return TRADerevuFromCell::GetTotalCount();
}

bool TRADerevuFromDBF::LoadRecord() {
  TDBF* table = Table();
  // Reset first, so a failed selection or the sheet path never leaves the previous record
  // selected.
  FSelected = nullptr;
  if (table == nullptr || !table->IsIncrementalLoad) return TRADerevuFromCell::LoadRecord();
  // intCurRow names the record; a failed selection returns false without calling any base
  // LoadRecord.
  if (!table->SelectRecord(intCurRow)) return false;
  FSelected = table;
  // Skips TRADerevuFromCell::LoadRecord, so no sheet row is filled for this record.
  return TRADerevuBaseComponent::LoadRecord();
}

void TRADerevuFromDBF::GetFieldValue(const Variant& name, Variant& value) {
  // Reads from the selected record only if it belongs to the current workbook; otherwise the sheet
  // row answers.
  if (FSelected == nullptr || FSelected != WorkBook()) {
    TRADerevuFromCell::GetFieldValue(name, value);
    return;
  }
  const String* text = name.StringValue();
  // Uses the name's string directly when it holds one, otherwise converts it with VarToStr.
  FSelected->FieldValue(FSelected->FindColumn(text != nullptr ? *text : VarToStr(name)), value);
}

Integer TRADerevuFromDBF::SourceFieldIndex(const String& name) {
  TDBF* table = Table();
  // A table loaded into its sheet is read by name, from the sheet row.
  if (table == nullptr || !table->IsIncrementalLoad) return -1;
  return table->FindColumn(name);
}

void TRADerevuFromDBF::SourceFieldValue(Integer index, Variant& value) {
  if (FSelected != nullptr && FSelected == WorkBook()) {
    FSelected->FieldValue(index, value);
    return;
  }
  const TDBF* table = Table();
  // With no table or an index outside the fields, the value is Null rather than an out-of-range
  // read.
  if (table == nullptr || index < 0 || index >= static_cast<Integer>(table->Fields().size())) {
    value = Variant::Null();
    return;
  }
  // Maps the index to its field name and reads it by name from the sheet row.
  TRADerevuFromCell::GetFieldValue(Variant(table->Fields()[static_cast<size_t>(index)].FieldName), value);
}
