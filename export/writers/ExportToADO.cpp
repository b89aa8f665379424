#include "export/writers/ExportToADO.h"

#include <algorithm>
#include <cmath>

#include <sql.h>
#include <sqlext.h>

#include "export/DataLinkModel.h"
#include "export/ExportFields.h"
#include "export/ExportMessages.h"
#include "export/RowSources.h"
#include "platform/db/Field.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

using namespace SME;

namespace {

bool IsTableType(StringView type, bool includeSystemTables) {
  return type == u"TABLE" || type == u"VIEW" || (includeSystemTables && type == u"SYSTEM TABLE");
}

enum class TValueKind { Text, Integer, Real, Date };

// What a value is to become: the source field's kind where the cell has a
// field of a number or date type (drivers report some numeric columns as
// text), else the database column's type.
TValueKind KindOf(const TOdbcColumn& column, const TField* field) {
  if (field != nullptr) {
    switch (field->DataType()) {
      case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftAutoInc: case ftLargeint:
      case ftLongWord: case ftShortint: case ftByte:
        return TValueKind::Integer;
      case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
        return TValueKind::Real;
      case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        return TValueKind::Date;
      default:
        break;
    }
  }
  if (IsOdbcIntegerType(column.SqlType)) return TValueKind::Integer;
  if (IsOdbcRealType(column.SqlType)) return TValueKind::Real;
  if (IsOdbcDateType(column.SqlType)) return TValueKind::Date;
  return TValueKind::Text;
}

// The value in the form the database column takes, read from the text with
// the run's number and date settings, as the platform's data objects
// convert; a text that does not read as that kind goes as text.
Variant TypedValue(const Variant& value, TValueKind kind, const TSMEDataFormats& formats) {
  const String text = Trim(value.AsString());
  switch (kind) {
    case TValueKind::Integer: {
      Int64 number = 0;
      if (TryStrToInt64(text, number)) return Variant(number);
      if (SameText(text, formats.BooleanTrue) || SameText(text, u"True")) return Variant(Int64(1));
      if (SameText(text, formats.BooleanFalse) || SameText(text, u"False")) return Variant(Int64(0));
      [[fallthrough]];
    }
    case TValueKind::Real: {
      double number = 0;
      if (TryStrToFloat(text, number)) return Variant(number);
      break;
    }
    case TValueKind::Date: {
      TDateTime date = 0;
      if (TryStrToDateTime(text, date) || TryStrToDate(text, date) || TryStrToTime(text, date))
        return Variant::FromDateTime(date);
      break;
    }
    case TValueKind::Text: break;
  }
  return value;
}

// The ODBC type a new column of a field type is made as, the width and
// scale its definition is given, and a second ODBC type to look for where
// the driver lists none of the first (0: none).
struct TColumnShape {
  SmallInt SqlType = 0;
  SmallInt Otherwise = 0;
  Integer Width = 0;
  Integer Scale = 0;
};

TColumnShape ShapeOf(TFieldType type, Integer width, Integer precision) {
  switch (type) {
    case ftString: case ftFixedChar: case ftGuid: return {SQL_CHAR, 0, width, 0};
    case ftWideString: case ftFixedWideChar: return {SQL_WCHAR, 0, width, 0};
    // Numbers past a 32-bit integer's range take a 64-bit column: an
    // INTEGER of 32 bits would refuse them.
    case ftLargeint: case ftLongWord: return {SQL_BIGINT, 0, 0, 0};
    case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftShortint: case ftByte: case ftAutoInc:
      return {SQL_INTEGER, 0, 0, 0};
    case ftFloat: case ftExtended: case ftSingle:
      // A precision keeps that many decimals, in a column wide enough to
      // hold them; without one the value keeps all its digits.
      if (precision != 0) return {SQL_DECIMAL, SQL_NUMERIC, std::max(width, precision + 1), precision};
      return {SQL_DOUBLE, SQL_FLOAT, 0, 0};
    // Exact decimals keep every digit: the width is their digits, the
    // precision their decimals (DecimalShape).
    case ftBCD: case ftFMTBcd: return {SQL_DECIMAL, SQL_NUMERIC, width, precision};
    // A currency's exact decimals: 15 digits before the point, 4 after.
    case ftCurrency: return {SQL_DECIMAL, SQL_NUMERIC, 19, 4};
    case ftDate: return {SQL_TYPE_DATE, 0, 0, 0};
    case ftTime: return {SQL_TYPE_TIME, 0, 0, 0};
    case ftDateTime: case ftTimeStamp: return {SQL_TYPE_TIMESTAMP, 0, 0, 0};
    case ftBlob: case ftBytes: case ftVarBytes: case ftGraphic: return {SQL_LONGVARBINARY, SQL_VARBINARY, 0, 0};
    case ftWideMemo: return {SQL_WLONGVARCHAR, SQL_LONGVARCHAR, 0, 0};
    case ftMemo: case ftFmtMemo: case ftVariant: return {SQL_LONGVARCHAR, 0, 0, 0};
    default: return {};
  }
}

bool IsDecimalField(const TField* field) {
  return field != nullptr &&
         (field->DataType() == ftCurrency || field->DataType() == ftBCD || field->DataType() == ftFMTBcd);
}

// How a cell's exact decimal was found.
enum class TDecimalSource { None, Text, Double };

// The exact decimal a cell of a decimal field stands for: the field's own
// value where the cell shows it untouched (a currency field's text has only
// the 15 digits FloatToStr gives, its double the shortest decimal that
// reads back as it), else the cell's text read digit by digit.
TDecimalSource ExactDecimal(TField* field, const Variant& value, TBcd& result) {
  const String text = Trim(value.AsString());
  if (dynamic_cast<const TFloatField*>(field) != nullptr && text == field->AsString()) {
    const double number = field->AsFloat();
    if (!std::isfinite(number)) return TDecimalSource::None;
    result = DoubleToBcd(number);
    return TDecimalSource::Double;
  }
  return TryStrToBcd(text, result, FormatSettings.DecimalSeparator) ? TDecimalSource::Text : TDecimalSource::None;
}

// Whether the column keeps the decimal's value whole. A real keeps it when
// the decimal reads back from the nearest real; a decimal or whole-number
// column when its scale holds every decimal the value has (the database
// rounds the rest away; too many digits before the point it refuses).
bool HoldsDecimal(const TOdbcColumn& column, const TBcd& value, bool decimalsAsReals) {
  const SmallInt type = column.SqlType;
  if (IsOdbcTextType(type) || !(IsOdbcRealType(type) || IsOdbcIntegerType(type))) return true;
  if (decimalsAsReals || type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_REAL) {
    double number = BcdToDouble(value);
    if (type == SQL_REAL && !decimalsAsReals) number = static_cast<float>(number);
    return BcdCompare(DoubleToBcd(number), value) == 0;
  }
  const int scale = IsOdbcIntegerType(type) ? 0 : std::clamp<int>(column.Decimals, 0, MaxFMTBcdScale);
  if (BcdScale(value) <= scale) return true;
  try {
    return BcdCompare(NormalizeBcd(value, MaxFMTBcdDigits, scale), value) == 0;
  } catch (const EBcdException&) {
    return false;
  }
}

// Whether the column keeps a double whole: a column of reals or texts does;
// a decimal or whole-number column when its scale holds the decimals of
// the double's shortest text.
bool HoldsDouble(const TOdbcColumn& column, double number, bool decimalsAsReals) {
  const SmallInt type = column.SqlType;
  if (decimalsAsReals || !(type == SQL_DECIMAL || type == SQL_NUMERIC || IsOdbcIntegerType(type))) return true;
  try {
    return HoldsDecimal(column, DoubleToBcd(number), false);
  } catch (const EBcdException&) {
    // More digits than a decimal holds: no such column keeps it.
    return false;
  }
}

}  // namespace

TRODirezaToADO::TRODirezaToADO(TComponent* owner) : TRODirezaToADODOA(owner) {
  SetTableType(teADO);
  FileName.clear();
}

TRODirezaToADO::~TRODirezaToADO() = default;

bool TRODirezaToADO::IsQuery(StringView tableName) {
  return tableName.size() >= 7 && SameText(tableName.substr(0, 7), u"SELECT ");
}

String TRODirezaToADO::FieldType2SSQL(TFieldType type, Integer width, Integer precision, bool required) {
  String result;
  switch (type) {
    // A GUID is written as its 38-character text.
    case ftString: case ftFixedChar: case ftGuid: result = u"CHAR(" + IntToStr(width) + u")"; break;
    // Wide texts keep every character in a national text column.
    case ftWideString: case ftFixedWideChar: result = u"NCHAR(" + IntToStr(width) + u")"; break;
    case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftLargeint: case ftLongWord: case ftShortint:
    case ftByte:
      result = u"INTEGER";
      break;
    case ftFloat: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
      result = precision != 0 ? u"DECIMAL(" + IntToStr(width) + u"," + IntToStr(precision) + u")" : u"NUMBER";
      break;
    case ftCurrency: result = u"MONEY"; break;
    case ftDate: result = u"DATE"; break;
    case ftTime: result = u"TIME"; break;
    case ftDateTime: case ftTimeStamp: result = u"DATETIME"; break;
    case ftAutoInc: result = u"IDENTITY"; break;
    case ftBlob: case ftBytes: case ftVarBytes: result = u"BLOB"; break;
    // A variant is written as the text of its value.
    case ftMemo: case ftFmtMemo: case ftWideMemo: case ftVariant: result = u"TEXT"; break;
    case ftGraphic: result = u"IMAGE"; break;
    default: result = u"#UNKNOWN#"; break;
  }
  return result + (required ? u" NOT NULL" : u" ");
}

String TRODirezaToADO::DriverColumnType(const std::vector<TOdbcTypeInfo>& types, Integer width, Integer scale) {
  for (const TOdbcTypeInfo& type : types) {
    // A type the database fills itself (an identity, a serial) would
    // refuse or replace the values the rows bring.
    if (type.AutoUnique || Trim(type.Name).empty()) continue;
    const String params = LowerCase(type.CreateParams);
    if (params.find(u"precision") != String::npos && params.find(u"scale") != String::npos && width > 0)
      return type.Name + u"(" + IntToStr(width) + u"," + IntToStr(scale) + u")";
    if (params.find(u"length") != String::npos && width > 0) return type.Name + u"(" + IntToStr(width) + u")";
    return type.Name;
  }
  return String();
}

String TRODirezaToADO::ColumnType(TFieldType type, Integer width, Integer precision, bool required) {
  const TColumnShape shape = ShapeOf(type, width, precision);
  String name;
  for (const SmallInt sqlType : {shape.SqlType, shape.Otherwise}) {
    if (sqlType == 0 || !name.empty()) continue;
    auto found = FDriverTypes.find(sqlType);
    if (found == FDriverTypes.end()) {
      std::vector<TOdbcTypeInfo> types;
      // A driver that cannot list its types makes its columns by the
      // standard's names.
      try {
        types = connection->TypeInfo(sqlType);
      } catch (const EOdbcError&) {
      }
      found = FDriverTypes.emplace(sqlType, std::move(types)).first;
    }
    name = DriverColumnType(found->second, shape.Width, shape.Scale);
  }
  // Without a type of the driver's, exact decimals take the standard's name
  // of the kind (the others' names there are SQL Server's).
  if (name.empty() && shape.SqlType == SQL_DECIMAL && type != ftFloat && type != ftExtended && type != ftSingle)
    name = u"NUMERIC(" + IntToStr(shape.Width) + u"," + IntToStr(shape.Scale) + u")";
  if (name.empty()) return FieldType2SSQL(type, width, precision, required);
  return name + (required ? u" NOT NULL" : u" ");
}

String TRODirezaToADO::SqlName(StringView name) { return ::SqlName(name, connection->Naming()); }

void TRODirezaToADO::InitializeConnection() {
  // There is no running connection to attach to: every run opens its own.
  connection = std::make_unique<TOdbcConnection>();
  IsNewestCom = true;
  FCreatedTable = false;
  FColumnsByPlace.clear();
  FRecordOpen = false;
  FDriverTypes.clear();
}

void TRODirezaToADO::OpenDatabase(const String& fileName) {
  try {
    connection->Open(fileName, UserName, Password);
  } catch (const EOdbcError& e) {
    throw EADOTargetRefused(e.Message());
  }
  FDecimalsAsReals = connection->DecimalsAsReals();
  // One transaction for the run: fast, and a failed run leaves nothing behind.
  connection->StartTransaction();
}

bool TRODirezaToADO::TableExists(const String& tableName) {
  // A query reads rows of tables that exist; there is nothing to create.
  if (IsQuery(tableName)) return true;
  // A table named with its schema is looked for in that schema.
  if (const std::vector<String> parts = SqlWrittenNameParts(tableName, connection->Naming().Folding); parts.size() > 1)
    return !connection->Columns(parts.back(), parts[parts.size() - 2]).empty();
  for (const TOdbcTable& table : connection->Tables())
    if (SameText(table.Name, tableName) && IsTableType(table.Type, true)) return true;
  return false;
}

void TRODirezaToADO::CreateNewTable() {
  TSMECustomDataEngine& source = *SourceDataEngine();
  String definitions;
  for (TSMEColumn* column : ExportedColumns()) {
    const String name = ExportedName(*column);
    TFieldType type;
    Integer width = column->Width, precision = column->Precision;
    if (HasOption(Options, soFieldMask)) {
      type = ftString;
    } else {
      TField* field = column->ColumnKind == ckField ? source.FindFieldByColumn(column) : nullptr;
      type = field != nullptr ? field->DataType() : CellType2FieldType(column->DataType);
      if (type == ftBCD || type == ftFMTBcd) DecimalShape(field, width, precision);
    }
    definitions += u" " + SqlName(name) + u" " + ColumnType(type, width, precision, source.RequiredByColumn(column)) +
                   u", ";
  }
  if (definitions.empty()) return;
  definitions.resize(definitions.size() - 2);
  connection->Execute(u"CREATE TABLE " + connection->QuoteWrittenName(TableName) + u"(" + definitions + u")");
  FCreatedTable = true;
}

void TRODirezaToADO::OpenRecordset() {
  String table = TableName;
  String written;  // the table as the statement names it
  if (IsQuery(TableName)) {
    // New rows of a query go into the table its columns come from.
    std::unique_ptr<TOdbcQuery> query = connection->Query(TableName);
    FTargetColumns.clear();
    for (Integer i = 0; i < query->FieldCount(); ++i) FTargetColumns.push_back(query->Field(i));
    table = FTargetColumns.empty() ? String() : FTargetColumns.front().BaseTable;
    for (const TOdbcColumn& column : FTargetColumns)
      if (column.BaseTable.empty() || column.BaseTable != table)
        throw EADOTargetRefused(u"The rows of the query cannot be added to one table: " + TableName);
  } else if (const std::vector<String> parts = SqlWrittenNameParts(table, connection->Naming().Folding);
             parts.size() > 1) {
    // A table named with its schema (schema.table, database.schema.table)
    // is that schema's, and is written to by the name the host wrote.
    FTargetColumns = connection->Columns(parts.back(), parts[parts.size() - 2]);
    written = connection->QuoteWrittenName(table);
  } else {
    FTargetColumns = connection->Columns(table);
    // A table made by its name (plain, unquoted) is kept as the database
    // folds that name.
    if (FTargetColumns.empty() && FoldedSqlName(table, connection->Naming().Folding) != table) {
      table = FoldedSqlName(table, connection->Naming().Folding);
      FTargetColumns = connection->Columns(table);
    }
  }
  if (FTargetColumns.empty()) throw EADOTargetRefused(u"The table " + TableName + u" has no columns.");
  FExported = ExportedColumns();
  // Every exported column named as a column of the table fills that one;
  // else they fill the table's columns in their order, which the closing
  // text then tells.
  FColumnsByPlace.clear();
  // A name equal in case wins over one equal only without it (a table may
  // have both "id" and "ID"); each table column is filled once.
  std::vector<size_t> chosen(FExported.size(), FTargetColumns.size());
  std::vector<bool> taken(FTargetColumns.size(), false);
  for (const bool exact : {true, false}) {
    for (size_t i = 0; i < FExported.size(); ++i) {
      if (chosen[i] != FTargetColumns.size()) continue;
      const String name = ExportedName(*FExported[i]);
      for (size_t k = 0; k < FTargetColumns.size(); ++k) {
        if (taken[k] || !(exact ? FTargetColumns[k].Name == name : SameText(FTargetColumns[k].Name, name))) continue;
        chosen[i] = k;
        taken[k] = true;
        break;
      }
    }
  }
  if (std::none_of(chosen.begin(), chosen.end(), [&](size_t k) { return k == FTargetColumns.size(); })) {
    std::vector<TOdbcColumn> named;
    for (const size_t k : chosen) named.push_back(FTargetColumns[k]);
    FTargetColumns = std::move(named);
  } else {
    FTargetColumns.resize(std::min(FTargetColumns.size(), FExported.size()));
    // A table this run made has the exported columns in their order.
    if (!FCreatedTable) {
      for (size_t i = 0; i < FTargetColumns.size(); ++i)
        FColumnsByPlace += (i == 0 ? u"" : u", ") +
                           Format(strColumnFilled, {ExportedName(*FExported[i]), FTargetColumns[i].Name});
    }
  }
  String names, marks;
  for (const TOdbcColumn& column : FTargetColumns) {
    names += (names.empty() ? u"" : u", ") + connection->QuoteName(column.BaseColumn.empty() ? column.Name
                                                                                            : column.BaseColumn);
    marks += marks.empty() ? u"?" : u", ?";
  }
  if (written.empty()) written = connection->QuoteName(table);
  recordset = connection->Prepare(u"INSERT INTO " + written + u" (" + names + u") VALUES (" + marks + u")");
}

void TRODirezaToADO::AddNewRecord() {
  for (Integer i = 0; i < recordset->ParamCount(); ++i) recordset->SetNull(i);
  FRecordOpen = true;
}

void TRODirezaToADO::UpdateField(Integer index, TField* field, const Variant& value) {
  if (index >= recordset->ParamCount())
    throw EADOTargetRefused(u"The table " + TableName + u" has no column for the exported column " +
                     (static_cast<size_t>(index) < FExported.size() ? ExportedName(*FExported[static_cast<size_t>(index)])
                                                                     : IntToStr(index + 1)) +
                     u".");
  const TSMEColumn* column = FExported[static_cast<size_t>(index)];
  if (value.IsNull() || value.IsEmpty() || VarToStr(value).empty()) return recordset->SetNull(index);
  const TOdbcColumn& target = FTargetColumns[static_cast<size_t>(index)];
  // The blob's own bytes, whatever the text of the cell made of them; a
  // Bytes or VarBytes value too where its column holds bytes (its cell's
  // text is its hexadecimal digits, which a text column keeps).
  if (IsBinaryBlobField(field) ||
      (field != nullptr && (field->DataType() == ftBytes || field->DataType() == ftVarBytes) &&
       IsOdbcBinaryType(target.SqlType))) {
    const std::vector<Byte> bytes = field->AsBytes();
    return recordset->SetBytes(index, bytes.data(), bytes.size());
  }
  if (IsMemoField(field) || (column != nullptr && (column->DataType == ctMEMO || column->DataType == ctGraphic)))
    return recordset->SetText(index, value.AsString());
  if (IsDecimalField(field) && !IsOdbcDateType(target.SqlType) && !IsOdbcBinaryType(target.SqlType)) {
    // Exact decimals go as their digits, never through a double; a value
    // the column cannot keep whole is counted and told.
    TBcd decimal;
    if (const TDecimalSource found = ExactDecimal(field, value, decimal); found != TDecimalSource::None) {
      // A double's own digits a real column holds as they are.
      const bool real = FDecimalsAsReals || (IsOdbcRealType(target.SqlType) && target.SqlType != SQL_DECIMAL &&
                                             target.SqlType != SQL_NUMERIC && target.SqlType != SQL_REAL);
      if (!(found == TDecimalSource::Double && real) && !HoldsDecimal(target, decimal, FDecimalsAsReals)) {
        ++Statistic.CutNumbers;
        // A whole-number column takes the value rounded: its server reads
        // no decimals there.
        if (IsOdbcIntegerType(target.SqlType) && !FDecimalsAsReals)
          decimal = NormalizeBcd(decimal, MaxFMTBcdDigits, 0);
      }
      return recordset->SetBcd(index, decimal);
    }
  }
  if (field != nullptr && (field->DataType() == ftFloat || field->DataType() == ftExtended)) {
    // A double goes as itself where its cell shows it untouched: the text
    // has only the 15 digits FloatToStr gives, and the largest doubles'
    // text rounds past the greatest double.
    double number = field->AsFloat();
    if (std::isfinite(number) && Trim(value.AsString()) == field->AsString()) {
      // A decimal or whole-number column of the driver's scale rounds what
      // it cannot keep: counted as an exact decimal's rounding is.
      if (!HoldsDouble(target, number, FDecimalsAsReals)) {
        ++Statistic.CutNumbers;
        // A whole-number column takes the value rounded: its server reads
        // no decimals there.
        if (IsOdbcIntegerType(target.SqlType)) number = std::round(number);
      }
      return recordset->SetFloat(index, number);
    }
  }
  const Variant typed = TypedValue(value, KindOf(target, field), DataFormats);
  if (typed.VarType() == varDate && IsOdbcDateType(target.SqlType)) {
    if (IsOdbcDateOnlyType(target.SqlType)) {
      // The column holds the day: a time of day it cannot keep is told.
      const TDateTime value = typed.AsDateTime();
      if (value != std::floor(value)) ++Statistic.DroppedTimes;
      return recordset->SetDate(index, value);
    }
    if (IsOdbcTimeOnlyType(target.SqlType)) return recordset->SetTime(index, typed.AsDateTime());
  }
  recordset->SetValue(index, typed);
}

// A column's server rounds a value it cannot keep whole: no stars here.
const char16_t* TRODirezaToADO::CutNumbersText() const { return strNumbersRounded; }

String TRODirezaToADO::ExportedName(const TSMEColumn& column) const {
  return HasOption(Options, soUseFieldNameAsCaption) ? column.FieldName : column.Title.Caption;
}

void TRODirezaToADO::AddWriterNotes(TRunNotes& notes) const {
  if (!FColumnsByPlace.empty()) notes.Add(Format(strColumnsByPlace, {TableName, FColumnsByPlace}));
}

String TRODirezaToADO::CompletedText() {
  return Format(strTableExported, {TableName, TDataLinkModel(FileName).ShownConnectionString()});
}

void TRODirezaToADO::PostRecord() {
  if (!FRecordOpen) return;
  FRecordOpen = false;
  recordset->Execute();
}

void TRODirezaToADO::RemoveCreatedTable() {
  if (!FCreatedTable || !connection->Connected()) return;
  try {
    connection->Rollback();
    // A database whose table definitions are outside the transaction still
    // has the table: it goes too.
    if (TableExists(TableName)) connection->Execute(u"DROP TABLE " + connection->QuoteWrittenName(TableName));
  } catch (...) {
  }
}

void TRODirezaToADO::FinilizeConnection() {
  recordset.reset();
  std::unique_ptr<TOdbcQuery> none;
  try {
    if (connection && connection->Connected()) {
      if (!RunFailed()) {
        connection->Commit();
      } else if (FCreatedTable) {
        RemoveCreatedTable();
      } else {
        connection->Rollback();
      }
    }
  } catch (...) {
    UnLoadADO(connection, none);
    throw;
  }
  UnLoadADO(connection, none);
}

// ---------------------------------------------------------------------------
// Routines

void GetADOTableNames(std::vector<String>& names, const String& connectionString, bool includeSystemTables) {
  if (connectionString.empty())
    throw ESMEInvalidPropertyException(Format(ExportMessageText(midPropertyError), {u"ConnectionString"}));
  names.clear();
  std::unique_ptr<TOdbcConnection> connection;
  std::unique_ptr<TOdbcQuery> recordset;
  LoadADO(connection, recordset, connectionString, String());
  try {
    if (connection)
      for (const TOdbcTable& table : connection->Tables())
        if (IsTableType(table.Type, includeSystemTables)) names.push_back(table.Name);
  } catch (...) {
  }
  UnLoadADO(connection, recordset);
}

void LoadADO(std::unique_ptr<TOdbcConnection>& connection, std::unique_ptr<TOdbcQuery>& recordset,
             const String& connectionString, const String& sql) {
  recordset.reset();
  connection.reset();
  try {
    connection = std::make_unique<TOdbcConnection>();
    connection->Open(connectionString);
    if (!sql.empty())
      recordset = connection->Query(TRODirezaToADO::IsQuery(sql) ? sql
                                                                  : u"SELECT * FROM " + connection->QuoteName(sql));
  } catch (...) {
    recordset.reset();
    connection.reset();
  }
}

void UnLoadADO(std::unique_ptr<TOdbcConnection>& connection, std::unique_ptr<TOdbcQuery>& recordset) {
  recordset.reset();
  if (connection) {
    try {
      connection->Close();
    } catch (...) {
    }
  }
  connection.reset();
}
