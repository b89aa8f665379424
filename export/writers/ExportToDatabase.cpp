/*
 * Exports the source's records into a database table through a connection rather than a file.
 * Prepare checks TableName, opens the connection and the database, creates the table when it is
 * missing, opens a recordset and then calls WriteRecord for each source record. WriteRecord adds a
 * record, works out each exported column's text, converts it by CharacterSet, passes it to
 * UpdateField by exported position and posts the record. The font and the connection are released
 * whether the run succeeds or fails; a failure sets FRunFailed and is rethrown.
 */
#include "export/writers/ExportToDatabase.h"

#include "export/ExportText.h"
#include "export/RowSources.h"
#include "export/writers/ByteOutput.h"
#include "platform/db/Field.h"
#include "platform/rtl/Strings.h"

using namespace SME;

TRODirezaToADODOA::TRODirezaToADODOA(TComponent* owner) : TRODirezaBaseComponent(owner) {}

TRODirezaToADODOA::~TRODirezaToADODOA() = default;

void TRODirezaToADODOA::Assign(const TComponent* source) {
  TRODirezaBaseComponent::Assign(source);
  // Copies only from another instance of this class that is not itself; the base Assign above has
  // already copied the shared part either way.
  if (const auto* from = dynamic_cast<const TRODirezaToADODOA*>(source); from != nullptr && from != this) {
    UseCurrentInstance = from->UseCurrentInstance;
    UserName = from->UserName;
    Password = from->Password;
  }
}

// The one test for an exported column, used by ExportedColumns, ExportedColumn and WriteRecord, so
// that column positions agree among them.
bool TRODirezaToADODOA::IsExportedColumn(const TSMEColumn& column) const {
  return column.Visible || HasOption(Options, soExportInvisibleFields);
}

std::vector<TSMEColumn*> TRODirezaToADODOA::ExportedColumns() const {
  std::vector<TSMEColumn*> list;
  for (const auto& column : Columns)
    if (IsExportedColumn(*column)) list.push_back(column.get());
  return list;
}

// index is decremented only on exported columns, because of the short circuit. With columns
// hidden, visible, visible, index 1 returns the third. A negative index never reaches 0 and gives
// nullptr.
TSMEColumn* TRODirezaToADODOA::ExportedColumn(Integer index) const {
  for (const auto& column : Columns)
    if (IsExportedColumn(*column) && index-- == 0) return column.get();
  return nullptr;
}

bool TRODirezaToADODOA::IsMemoField(const TField* field) {
  if (field == nullptr) return false;
  const TFieldType type = field->DataType();
  return type == ftMemo || type == ftFmtMemo || type == ftWideMemo;
}

// Any blob that is not one of the three memo types counts as binary.
bool TRODirezaToADODOA::IsBinaryBlobField(const TField* field) {
  return field != nullptr && field->IsBlob() && !IsMemoField(field);
}

void TRODirezaToADODOA::Prepare() {
  // Throws before the connection is set up, so there is nothing to release yet.
  if (TableName.empty()) throw ESMEInvalidPropertyException(Format(GetLanguageString(midPropertyError), {u"TableName"}));
  FRunFailed = false;
  InitializeConnection();
  fontUser = std::make_unique<TFont>();
  TSMECustomDataEngine& source = *SourceDataEngine();
  try {
    String name = FileName;
    // The handler may replace the name that OpenDatabase receives.
    if (OnGetFileName) OnGetFileName(this, 0, name);
    OpenDatabase(name);
    // Only a table that TableExists does not find is created; an existing table receives the new
    // records as it stands.
    if (!TableExists(TableName)) {
      DeleteTable(TableName);
      CreateNewTable();
    }
    OpenRecordset();

    ForEachSourceRecord(source, [&](Integer written) { WriteRecord(source, written); });
  } catch (...) {
    FRunFailed = true;
    fontUser.reset();
    FinilizeConnection();
    throw;
  }
  fontUser.reset();
  FinilizeConnection();
}

void TRODirezaToADODOA::WriteRecord(TSMECustomDataEngine& source, Integer written) {
  AddNewRecord();
  // CurrentCol counts exported columns only and serves as UpdateField's index, so the third
  // exported column is index 2 whatever hidden columns lie before it.
  Statistic.CurrentCol = 0;
  const bool dataRow = source.IsDataRow(written - 1);
  for (const auto& item : Columns) {
    TSMEColumn& column = *item;
    if (!IsExportedColumn(column)) continue;
    TColor color = column.Color;
    *fontUser = column.Font;
    TAlignment alignment = column.Alignment;
    TField* field = nullptr;
    // A source field is used only for field columns on data rows. Field columns on other rows fall
    // through to source.GetFieldValue.
    if (column.ColumnKind == ckField && dataRow) {
      // The field that is found is cached on the column, so the lookup runs once per column, not
      // once per record.
      if (column.Field == nullptr) column.Field = source.FindFieldByColumn(&column);
      field = column.Field;
    }
    String text;
    if (field != nullptr)
      text = GetFieldStr(field);
    else if (column.ColumnKind == ckConstant)
      text = column.FieldName;
    else if (column.ColumnKind == ckSysVar)
      text = VarToStr(GetSysValue(column.FieldName));
    else
      text = VarToStr(source.GetFieldValue(column));
    // The handler may change text, font, alignment and colour; cellType is a local copy, so a
    // change to it is not kept.
    if (OnGetCellParams) {
      TCellType cellType = column.DataType;
      OnGetCellParams(this, field, text, *fontUser, alignment, color, cellType);
    }
    Variant value;
    // ANSI text goes through StringToCountedAnsi; DOS and EBCDIC are converted here; any other set
    // passes the text unchanged.
    switch (CharacterSet) {
      case csANSI_WINDOWS: value = Variant(StringToCountedAnsi(text)); break;
      case csASCII_MSDOS:
      case csEBCDIC: {
        // What the code page lacks is counted, as the file writers count it.
        const String converted = CharacterSet == csEBCDIC ? EBCDICCode(text) : UECode(true, text);
        if (tReplacedCharacters != nullptr)
          *tReplacedCharacters += CharactersLost(CharacterSet == csEBCDIC, text, converted);
        value = Variant(converted);
        break;
      }
      default: value = Variant(text); break;
    }
    // field is nullptr for constant, system-variable and non-data-row columns, so UpdateField then
    // has only the position and the value.
    UpdateField(Statistic.CurrentCol, field, value);
    ++Statistic.CurrentCol;
  }
  PostRecord();
}
