/*
 * Imports tables whose readers derive from TDatabaseFile. WorkBookCreation builds the reader for
 * the component's table type and hands it the stored password. DetectAutoMapping and GetTotalCount
 * then take the columns and the count from the table, falling back to the base class when the
 * workbook is no TDatabaseFile. MemoNotes and UncountedRecordsText build English run messages that
 * the dBase source uses too. Each subclass constructor sets the table type passed to the factory;
 * Paradox replaces the damage check with its own.
 */
#include "import/readers/ImportFromDatabase.h"

#include "import/ImportMessages.h"
#include "import/readers/DatabaseFile.h"
#include "import/readers/Paradox.h"
#include "import/readers/SpreadSheetReaders.h"
#include "platform/rtl/CountedText.h"

using namespace SMI;

std::unique_ptr<TSpreadSheetFile> TRADerevuFromDatabase::WorkBookCreation() {
  std::unique_ptr<TSpreadSheetFile> reader = CreateSpreadSheetReader(TableType(), SourceFileName());
  // Only readers that are TDatabaseFile receive the password.
  if (auto* table = dynamic_cast<TDatabaseFile*>(reader.get())) table->SetPassword(FPassword);
  return reader;
}

const TDatabaseFile* TRADerevuFromDatabase::Table() const { return dynamic_cast<const TDatabaseFile*>(WorkBook()); }

void TRADerevuFromDatabase::DetectAutoMapping() {
  if (const TDatabaseFile* table = Table())
    table->DescribeColumns(Columns());
  else
    TRADerevuFromCell::DetectAutoMapping();
}

Integer TRADerevuFromDatabase::GetTotalCount() {
  if (const TDatabaseFile* table = Table()) return table->RecordCount();
  return TRADerevuFromCell::GetTotalCount();
}

String MemoNotes(const String& memoName, Int64 missing, Int64 damaged) {
  String notes;
  // CountedForm picks the message's form for the count. This message takes the name before the
  // count; the damaged one takes them the other way round.
  if (missing > 0) notes = Format(CountedForm(TTextLanguage::English, strMissingMemoFile, missing), {memoName, missing});
  // A line break is added only when a missing-memo note came first.
  if (damaged > 0)
    notes += (notes.empty() ? u"" : u"\r\n") +
             Format(CountedForm(TTextLanguage::English, strDamagedMemoReferences, damaged), {damaged, memoName});
  return notes;
}

String UncountedRecordsText(const String& fileName, Int64 counted, UInt64 past) {
  // Zero uncounted records gives empty text, so nothing is reported.
  if (past == 0) return {};
  const auto uncounted = static_cast<Int64>(past);
  // For example, counted 100 and past 5 fill the message with the name, 100, 105 and 5.
  return Format(CountedForm(TTextLanguage::English, strUncountedRecords, uncounted),
                {fileName, counted, counted + uncounted, uncounted});
}

String TRADerevuFromDatabase::SourceDamage() const {
  // Records past the header's count: a table its writer never finished.
  const TDatabaseFile* table = Table();
  if (table == nullptr) return {};
  // Uses the table's RecordCount as the counted number, where the dBase source uses its header's
  // NumberOfRecords.
  return UncountedRecordsText(table->FileName(), table->RecordCount(), table->UncountedRecords());
}

String TRADerevuFromDatabase::SourceNotes() const {
  const TDatabaseFile* table = Table();
  if (table == nullptr) return {};
  return MemoNotes(table->MemoFileName(), table->MissingMemos(), table->DamagedMemos());
}

TRADerevuFromParadox::TRADerevuFromParadox(TComponent* owner) : TRADerevuFromDatabase(owner) { SetTableType(teParadox); }

String TRADerevuFromParadox::FillFileFilters() const { return String(u"Paradox file (*.db)|*.DB|") + strAllFiles; }

String TRADerevuFromParadox::SourceDamage() const {
  // The records are read along the chain of blocks; a header that counts
  // another number means records lost from the chain, or a block that
  // claims more than were written.
  const auto* table = dynamic_cast<const TDBParadox*>(WorkBook());
  if (table == nullptr) return {};
  // For example, a header of 120 against 118 records found along the chain gives a message with
  // 120 and 118; equal counts give empty text.
  const auto counted = static_cast<Int64>(table->Header().NumberOfRecords);
  const Int64 chained = table->RecordCount();
  if (counted == chained) return {};
  return Format(CountedForm(TTextLanguage::English, strChainDisagrees, counted), {table->FileName(), counted, chained});
}

TRADerevuFromAdvantage::TRADerevuFromAdvantage(TComponent* owner) : TRADerevuFromDatabase(owner) { SetTableType(teADT); }

String TRADerevuFromAdvantage::FillFileFilters() const { return String(u"Advantage table (*.adt)|*.ADT|") + strAllFiles; }

TRADerevuFromDBISAM::TRADerevuFromDBISAM(TComponent* owner) : TRADerevuFromDatabase(owner) { SetTableType(teDBISAM); }

String TRADerevuFromDBISAM::FillFileFilters() const { return String(u"DBISAM table (*.dat)|*.DAT|") + strAllFiles; }

TRADerevuFromClarion::TRADerevuFromClarion(TComponent* owner) : TRADerevuFromDatabase(owner) { SetTableType(teClarion); }

String TRADerevuFromClarion::FillFileFilters() const { return String(u"Clarion table (*.dat)|*.DAT|") + strAllFiles; }
