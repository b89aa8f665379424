/*
 * Reads tables from Word documents, Access databases through DAO, and ADO data sources over OLE
 * automation, for both previews and import components. Each Load function opens its objects into
 * Variants the caller owns, and reports failure by leaving them Null and storing the message in an
 * optional error string. The matching UnLoad function releases them and swallows any errors. The
 * preview functions build a field list when none is given, pass each row's values to a callback,
 * and release the objects before rethrowing any exception. The components open their source in
 * BeforeImport, throw when it cannot be opened, and release it in AfterImport and in their
 * destructor.
 */
#include "import/readers/ImportFromOLE.h"

#include <algorithm>
#include <filesystem>

#include "import/ImportExceptions.h"
#include "import/ImportMessages.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/win/Automation.h"
#include "platform/win/WordReading.h"

using namespace SMI;

namespace {

// A Variant counts as set only when it is neither clear nor Null; the Load functions reset failed
// handles to Null, so this tells an open handle from a failed one.
bool IsSet(const Variant& v) { return !VarIsClear(v) && !v.IsNull(); }

String Message(const Exception& e) { return e.Message(); }

// The error output is optional: previews pass no pointer and see only the cleared handles.
void Keep(String* error, const String& message) {
  if (error != nullptr) *error = message;
}

// Only the first table of the active document is read; the Item call throws when the document has
// no table, and LoadMSWord treats that as an empty source.
Variant FirstTable(const Variant& word) {
  return OleCall(OleGet(OleGet(word, u"ActiveDocument"), u"Tables"), u"Item", {1});
}

// The fields of a record set: their count and the field at a 0-based index.
Integer FieldCount(const Variant& recordset) { return OleGet(OleGet(recordset, u"Fields"), u"Count").AsInteger(); }
Variant FieldAt(const Variant& recordset, Integer index) {
  return OleCall(OleGet(recordset, u"Fields"), u"Item", {index});
}

// Splits on ";" and drops empty parts, so "A;;B;" gives {"A","B"} and "" gives an empty list.
std::vector<String> SplitFieldList(const String& text) {
  std::vector<String> list;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find(u';', start);
    const String part = text.substr(start, end == String::npos ? String::npos : end - start);
    if (!part.empty()) list.push_back(part);
    if (end == String::npos) break;
    start = end + 1;
  }
  return list;
}

// Joins with ";", so {"A","B"} gives "A;B"; empty names vanish when the text is split again.
String JoinFieldList(const std::vector<String>& names) {
  String text;
  for (size_t i = 0; i < names.size(); ++i) text += (i > 0 ? u";" : u"") + names[i];
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Word

void LoadMSWord(Variant& word, Variant& doc, Variant& table, const String& fileName, String* error) {
  // All three handles are reset first, so a failure at any step leaves that step's handle and the
  // later ones Null.
  word = Variant::Null();
  doc = Variant::Null();
  table = Variant::Null();
  try {
    // A running Word is reused first; a server is created only when none is found.
    word = GetActiveOleObject(u"Word.Application");
  } catch (const Exception&) {
    try {
      // Where no Word is registered, the office suite reads the document
      // (the registry keeps saying Word is absent, for Word output).
      word = CLSIDFromProgID(u"Word.Application") ? CreateOleObject(u"Word.Application")
                                                  : CreateWordReadingServer()->CreateObject();
    } catch (const Exception& e) {
      // Server creation failed: all three handles stay Null and the message is kept.
      word = Variant::Null();
      Keep(error, Message(e));
      return;
    }
  }
  try {
    // If the open fails, doc stays Null, which BeforeImport reads as failure; word stays set, so
    // the caller's UnLoadMSWord still quits the server.
    doc = OleCall(OleGet(word, u"Documents"), u"Open", {fileName});
  } catch (const Exception& e) {
    doc = Variant::Null();
    Keep(error, Message(e));
    return;
  }
  try {
    table = FirstTable(word);
  } catch (const Exception&) {
    // A document without tables: no columns and no rows, not a failure.
    table = Variant::Null();
  }
}

// The table and document references are dropped before Quit is sent, and word is reset even when
// Quit throws.
void UnLoadMSWord(Variant& word, Variant& doc, Variant& table) {
  table = Variant::Null();
  doc = Variant::Null();
  if (IsSet(word)) {
    try {
      OleCall(word, u"Quit");
    } catch (const Exception&) {
      // The server is released either way.
    }
  }
  word = Variant::Null();
}

// Word cell text carries '\a' end-of-cell marks: every '\a' is dropped, and so is a '\r' just
// before one; "ab\r\a" gives "ab", while "a\rb" keeps its '\r'.
String GetPlainCellText(const String& text) {
  String plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\a') continue;
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\a') continue;
    plain += text[i];
  }
  return plain;
}

// ---------------------------------------------------------------------------
// Access

void LoadAccessData(Variant& engine, Variant& db, Variant& recordset, const String& database, const String& table,
                    const String& /*user*/, const String& password, String* error) {
  engine = Variant::Null();
  db = Variant::Null();
  recordset = Variant::Null();
  String lastError;
  // The DAO engine ProgIDs are tried in the listed order and the first one that can be created is
  // kept; only the last creation error is reported.
  for (const char16_t* progId : {u"DAO.DBEngine.120", u"DAO.DBEngine.36", u"DAO.DBEngine.35"}) {
    try {
      engine = CreateOleObject(progId);
      break;
    } catch (const Exception& e) {
      lastError = Message(e);
    }
  }
  if (!IsSet(engine)) {
    engine = Variant::Null();
    Keep(error, lastError);
    return;
  }
  try {
    // The password goes only into the ";PWD=" connect string; the user name is not used.
    if (password.empty())
      db = OleCall(engine, u"OpenDatabase", {database});
    else
      db = OleCall(engine, u"OpenDatabase", {database, false, false, String(u";PWD=") + password});
    // An empty table name opens just the database, as GetAccessTables needs; a name equal to a
    // saved query's name (exact comparison) opens that query's records; any other name is opened
    // as a table.
    if (!table.empty()) {
      const Variant queries = OleGet(db, u"QueryDefs");
      const Integer count = OleGet(queries, u"Count").AsInteger();
      for (Integer i = 0; i < count; ++i) {
        const Variant query = OleCall(queries, u"Item", {i});
        if (VarToStr(OleGet(query, u"Name")) == table) {
          recordset = OleCall(query, u"OpenRecordset");
          return;
        }
      }
      recordset = OleCall(db, u"OpenRecordset", {table, 1, 0, 2});
    }
  } catch (const Exception& e) {
    // On failure the database is closed and db and recordset are cleared; engine stays set for the
    // caller's UnLoadAccessData.
    if (IsSet(db)) {
      try {
        OleCall(db, u"Close");
      } catch (const Exception&) {
      }
    }
    db = Variant::Null();
    recordset = Variant::Null();
    Keep(error, Message(e));
  }
}

// closeRecordset is false for callers that opened no recordset; each Close is guarded separately,
// so a failing recordset close still lets the database close.
void UnLoadAccessData(Variant& engine, Variant& db, Variant& recordset, bool closeRecordset) {
  try {
    if (closeRecordset && IsSet(recordset)) OleCall(recordset, u"Close");
  } catch (const Exception&) {
  }
  try {
    if (IsSet(db)) OleCall(db, u"Close");
  } catch (const Exception&) {
  }
  recordset = Variant::Null();
  db = Variant::Null();
  engine = Variant::Null();
}

// ---------------------------------------------------------------------------
// ADO

void LoadADO(Variant& connection, Variant& recordset, const String& connectionString, const String& command,
             String* error) {
  connection = Variant::Null();
  recordset = Variant::Null();
  try {
    connection = CreateOleObject(u"ADODB.Connection");
    OleCall(connection, u"Open", {connectionString});
    if (!command.empty()) {
      recordset = CreateOleObject(u"ADODB.Recordset");
      // A command starting with "SELECT " in any case, followed by a blank, is opened as SQL text,
      // and anything else as a table name: "select * from T" is text, "Orders" is a table; both
      // open static and read-only.
      const bool statement = UpperCase(command.substr(0, 7)) == u"SELECT ";
      OleCall(recordset, u"Open",
              {command, connection, adOpenStatic, adLockReadOnly, statement ? adCmdText : adCmdTable});
    }
  } catch (const Exception& e) {
    // On any failure both handles are cleared and the message is kept.
    connection = Variant::Null();
    recordset = Variant::Null();
    Keep(error, Message(e));
  }
}

// Only the recordset gets an explicit Close; the connection is released by dropping the reference.
void UnLoadADO(Variant& connection, Variant& recordset) {
  if (IsSet(recordset)) {
    try {
      OleCall(recordset, u"Close");
    } catch (const Exception&) {
    }
  }
  recordset = Variant::Null();
  connection = Variant::Null();
}

// True only for an existing regular file; filesystem errors go to ec and read as false rather than
// throwing.
bool IsCorrectFile(const String& fileName) {
  std::error_code ec;
  return !fileName.empty() && std::filesystem::is_regular_file(StringToUtf8(fileName), ec);
}

void GetAccessTables(std::vector<String>& list, const String& database, const String& user, const String& password) {
  // An empty name throws before the list is cleared; a name that is no existing file gives an
  // empty list with no error.
  if (database.empty()) throw ESMIInvalidPropertyException(Format(strPropertyError, {String(u"DatabaseName")}));
  list.clear();
  if (!IsCorrectFile(database)) return;
  Variant engine, db, recordset;
  // No table is passed, so only the database is opened.
  LoadAccessData(engine, db, recordset, database, String(), user, password);
  try {
    if (IsSet(db)) {
      const Variant tables = OleGet(db, u"TableDefs");
      const Integer tableCount = OleGet(tables, u"Count").AsInteger();
      for (Integer i = 0; i < tableCount; ++i) {
        const Variant def = OleCall(tables, u"Item", {i});
        // Table definitions carrying the system-object attribute bit are left out.
        if ((OleGet(def, u"Attributes").AsInteger() & dbSystemObject) == 0) list.push_back(VarToStr(OleGet(def, u"Name")));
      }
      const Variant queries = OleGet(db, u"QueryDefs");
      const Integer queryCount = OleGet(queries, u"Count").AsInteger();
      for (Integer i = 0; i < queryCount; ++i) {
        const Variant def = OleCall(queries, u"Item", {i});
        // Queries are listed after the tables, and only those that return records.
        if (OleGet(def, u"ReturnsRecords").AsBoolean()) list.push_back(VarToStr(OleGet(def, u"Name")));
      }
    }
  } catch (const Exception&) {
    // The list holds what was read before the failure.
  }
  UnLoadAccessData(engine, db, recordset, false);
}

// ---------------------------------------------------------------------------
// Previews

void LoadWordPreview(void* grid, String& fieldListText, const String& fileName, Integer firstRow, Integer lastRow,
                     Integer previewRows, Integer fieldNameRow, bool isOEM, std::vector<String>& fieldList,
                     const TOlePreviewRowCallback& rowCallback) {
  // Without a given field list, columns are named strField plus their number when fieldNameRow is
  // 0 or less, otherwise by the header row's cell texts; the list is written back to
  // fieldListText.
  Variant word, doc, table;
  LoadMSWord(word, doc, table, fileName);
  try {
    if (IsSet(table)) {
      auto cellText = [&](Integer row, Integer column) {
        return GetPlainCellText(VarToStr(OleGet(OleGet(OleCall(table, u"Cell", {row, column}), u"Range"), u"Text")));
      };
      const Integer columns = OleGet(OleGet(table, u"Columns"), u"Count").AsInteger();
      if (fieldListText.empty()) {
        std::vector<String> names;
        for (Integer c = 1; c <= columns; ++c)
          names.push_back(fieldNameRow <= 0 ? strField + IntToStr(c) : cellText(fieldNameRow, c));
        fieldListText = JoinFieldList(names);
      }
      fieldList = SplitFieldList(fieldListText);
      const Integer rows = OleGet(OleGet(table, u"Rows"), u"Count").AsInteger();
      // Rows run from firstRow while they stay within the table, previewRows and lastRow; with
      // firstRow 2, previewRows 3, lastRow 10 and 20 rows, rows 2 to 4 go out numbered 1 to 3.
      for (Integer i = firstRow; i <= rows && i < firstRow + previewRows && i <= lastRow; ++i) {
        std::vector<Variant> values(fieldList.size());
        // Without a header row, value j comes from column j+1 by position; with one, each column's
        // header is looked up in the field list, so list names that match no header stay empty,
        // and when headers repeat, the later column wins.
        if (fieldNameRow <= 0) {
          for (size_t j = 0; j < values.size() && static_cast<Integer>(j) < columns; ++j)
            values[j] = cellText(i, static_cast<Integer>(j) + 1);
        } else {
          for (Integer c = 1; c <= columns; ++c) {
            const String header = cellText(fieldNameRow, c);
            auto it = std::find(fieldList.begin(), fieldList.end(), header);
            if (it != fieldList.end()) values[static_cast<size_t>(it - fieldList.begin())] = cellText(i, c);
          }
        }
        if (rowCallback) rowCallback(grid, static_cast<Integer>(fieldList.size()), i - firstRow + 1, isOEM, values);
      }
    }
  } catch (...) {
    // The server is quit before the rethrow, so a failing cell read does not leave Word running.
    UnLoadMSWord(word, doc, table);
    throw;
  }
  UnLoadMSWord(word, doc, table);
}

// With isADO, database is the connection string, table is the command, and engine holds the ADO
// connection.
void LoadAccessPreview(void* grid, String& fieldListText, const String& database, const String& table,
                       Integer previewRows, bool isADO, bool isOEM, std::vector<String>& fieldList,
                       const TOlePreviewRowCallback& rowCallback) {
  Variant engine, db, recordset;
  if (isADO)
    LoadADO(engine, recordset, database, table);
  else
    LoadAccessData(engine, db, recordset, database, table, String(), String());
  auto release = [&] {
    if (isADO)
      UnLoadADO(engine, recordset);
    else
      UnLoadAccessData(engine, db, recordset, true);
  };
  try {
    if (IsSet(recordset)) {
      const Integer count = FieldCount(recordset);
      if (fieldListText.empty()) {
        std::vector<String> names;
        for (Integer f = 0; f < count; ++f) names.push_back(VarToStr(OleGet(FieldAt(recordset, f), u"Name")));
        fieldListText = JoinFieldList(names);
      }
      fieldList = SplitFieldList(fieldListText);
      Integer number = 0;
      // A negative previewRows means no limit; rows are numbered from 1 and fields are matched to
      // the list by exact name.
      while (!OleGet(recordset, u"EOF").AsBoolean() && (previewRows < 0 || number < previewRows)) {
        std::vector<Variant> values(fieldList.size());
        for (Integer f = 0; f < count; ++f) {
          const Variant field = FieldAt(recordset, f);
          auto it = std::find(fieldList.begin(), fieldList.end(), VarToStr(OleGet(field, u"Name")));
          if (it != fieldList.end())
            values[static_cast<size_t>(it - fieldList.begin())] = OleFieldValue(OleGet(field, u"Value"));
        }
        ++number;
        if (rowCallback) rowCallback(grid, static_cast<Integer>(fieldList.size()), number, isOEM, values);
        OleCall(recordset, u"MoveNext");
      }
    }
  } catch (...) {
    release();
    throw;
  }
  release();
}

// FMTBcd values become their text, byte arrays become an AnsiString of the same bytes, and every
// other value is passed through unchanged.
Variant OleFieldValue(const Variant& value) {
  if (value.VarType() == varFMTBcd) return Variant(VarToStr(value));
  if (const std::vector<Byte>* bytes = value.ByteArray()) return Variant(AnsiString(bytes->begin(), bytes->end()));
  return value;
}

// ---------------------------------------------------------------------------
// TRADerevuFromWord

TRADerevuFromWord::TRADerevuFromWord(TComponent* owner) : TRADerevuBaseComponent(owner) { SetTableType(teWord); }
// Releases the server in case AfterImport was never reached.
TRADerevuFromWord::~TRADerevuFromWord() { UnLoadMSWord(word, doc, table); }

void TRADerevuFromWord::BeforeImport() {
  TRADerevuBaseComponent::BeforeImport();
  // Column identifiers are parsed by skipping their first five characters and reading the rest as
  // a number: "Field12" gives 12.
  intLenField = 5;
  String error;
  LoadMSWord(word, doc, table, SourceFileName(), &error);
  if (!IsSet(doc)) {
    // The server or the file failed: the run reports it with the server's
    // message rather than ending as a success with no rows.
    UnLoadMSWord(word, doc, table);
    throw ESMIFileException(error.empty() ? Format(u"File %s does not exist.", {SourceFileName()}) : error);
  }
  // Zero columns when the document has no table.
  FTableColumns = IsSet(table) ? ColumnCount() : 0;
}

bool TRADerevuFromWord::SourceColumnMissing(const String& name) {
  // With a header row a name no header holds reads as its own text, as a
  // text source's does.
  if (RowFieldNames() > 0 || FTableColumns <= 0) return false;
  // With 3 columns, "Field5" is missing and "Field2" is not; an identifier with no number after
  // the prefix is not treated as missing.
  Integer column = 0;
  if (!TryStrToInt(name.substr(std::min<size_t>(name.size(), static_cast<size_t>(intLenField))), column)) return false;
  return column > FTableColumns;
}

void TRADerevuFromWord::AfterImport() {
  UnLoadMSWord(word, doc, table);
  TRADerevuBaseComponent::AfterImport();
}

Integer TRADerevuFromWord::RowCount() { return OleGet(OleGet(table, u"Rows"), u"Count").AsInteger(); }
Integer TRADerevuFromWord::ColumnCount() { return OleGet(OleGet(table, u"Columns"), u"Count").AsInteger(); }

String TRADerevuFromWord::CellText(Integer row, Integer column) {
  return GetPlainCellText(VarToStr(OleGet(OleGet(OleCall(table, u"Cell", {row, column}), u"Range"), u"Text")));
}

// The current row must lie within both the table's row count and RowLast.
bool TRADerevuFromWord::NeedMore() { return IsSet(table) && intCurRow <= RowCount() && intCurRow <= RowLast(); }

Integer TRADerevuFromWord::GetTotalCount() { return IsSet(table) ? RowCount() : 0; }

// Without a header row, the column is the number after the prefix; with one, it is the first
// column whose trimmed header equals the trimmed identifier; out-of-range results give 0, so
// "Field7" on 4 columns gives 0.
Integer TRADerevuFromWord::ColumnOf(const String& identifier) {
  if (!IsSet(table)) return 0;
  Integer column = 0;
  const Integer columns = ColumnCount();
  if (RowFieldNames() <= 0) {
    if (!TryStrToInt(identifier.substr(std::min<size_t>(identifier.size(), static_cast<size_t>(intLenField))), column))
      column = 0;
  } else {
    const String wanted = Trim(identifier);
    for (Integer i = 1; i <= columns && column == 0; ++i)
      if (Trim(CellText(RowFieldNames(), i)) == wanted) column = i;
  }
  return column >= 1 && column <= columns ? column : 0;
}

bool TRADerevuFromWord::KnowsSourceColumn(const String& name) { return ColumnOf(name) > 0; }

// The base value comes first; a known column overrides it with the cell text, a numbered column
// past the table gives Null, and any other name keeps the base value.
void TRADerevuFromWord::GetFieldValue(const Variant& name, Variant& value) {
  TRADerevuBaseComponent::GetFieldValue(name, value);
  const String identifier = VarToStr(name);
  if (const Integer column = ColumnOf(identifier); column > 0) {
    value = CellText(intCurRow, column);
  } else if (SourceColumnMissing(identifier)) {
    value = Variant::Null();  // a numbered column the table does not have is no text
  }
}

bool TRADerevuFromWord::NotDefined(String& propertyName) {
  if (TRADerevuBaseComponent::NotDefined(propertyName)) return true;
  if (SourceFileName().empty()) {
    propertyName = u"SourceFileName";
    return true;
  }
  return false;
}

String TRADerevuFromWord::FillFileFilters() const { return strFormat7 + u"|*.DOC|" + strAllFiles; }

void TRADerevuFromWord::DetectAutoMapping() {
  if (!IsSet(table)) return;
  const Integer columns = ColumnCount();
  for (Integer i = 1; i <= columns; ++i) {
    TSMIColumn* column = Columns().Add();
    if (RowFieldNames() <= 0) {
      column->FieldName = strField + IntToStr(i);
    } else {
      const String text = VarToStr(
          OleGet(OleGet(OleCall(table, u"Cell", {RowFieldNames(), i}), u"Range"), u"FormattedText"));
      // Header names are cut at the first cell mark or line break of the formatted text.
      column->FieldName = text.substr(0, text.find_first_of(u"\a\n\r"));
    }
    column->Caption = column->FieldName;
    column->Size = static_cast<Integer>(OleGet(OleCall(OleGet(table, u"Columns"), u"Item", {i}), u"Width").AsDouble()) / 7;
  }
}

// ---------------------------------------------------------------------------
// Record sets

bool TRADerevuFromADODOA::HasRecordset() const { return IsSet(recordset); }

// Throws the kept server message, or the fixed text when none was kept.
void TRADerevuFromADODOA::RequireRecordset(const String& error) const {
  if (HasRecordset()) return;
  throw ESMIFileException(error.empty() ? String(u"The data source could not be opened.") : error);
}

// With RowFirst 3, MoveNext runs twice and leaves intCurRow at 2: intCurRow is the 0-based
// position of the current record.
void TRADerevuFromADODOA::GoFirst() {
  intCurRow = 0;
  if (!HasRecordset()) return;
  OleCall(recordset, u"MoveFirst");
  // Stops at the end: a RowFirst past the last record imports nothing.
  while (intCurRow + 1 < RowFirst() && !OleGet(recordset, u"EOF").AsBoolean()) {
    OleCall(recordset, u"MoveNext");
    ++intCurRow;
  }
}

void TRADerevuFromADODOA::GoNext() {
  ++intCurRow;
  if (HasRecordset()) OleCall(recordset, u"MoveNext");
}

// With that 0-based count, RowFirst 3 and RowLast 5 import records 3, 4 and 5.
bool TRADerevuFromADODOA::NeedMore() {
  return HasRecordset() && !OleGet(recordset, u"EOF").AsBoolean() && intCurRow < RowLast();
}

Integer TRADerevuFromADODOA::GetTotalCount() {
  if (!HasRecordset()) return 0;
  const Integer count = OleGet(recordset, u"RecordCount").AsInteger();
  // A negative record count is reported as a fixed 10000 instead.
  return count < 0 ? 10000 : count;
}

namespace {

// A name as AddRecordsetColumns brackets an Access field's name holding a
// blank or "/"; any other bracketed name is the field's own.
bool BracketedForAccess(StringView name) {
  // "[Order Date]" and "[A/B]" count as bracketed; "[Name]" and "Name" do not.
  return name.size() >= 2 && name.front() == u'[' && name.back() == u']' &&
         name.substr(1, name.size() - 2).find_first_of(u" /") != StringView::npos;
}

}  // namespace

// Case-insensitive linear search over the field names that returns the first match; an empty
// Variant means no such field or no recordset.
Variant TRADerevuFromADODOA::FieldNamed(const String& identifier) {
  if (!HasRecordset()) return Variant();
  const Integer count = FieldCount(recordset);
  for (Integer f = 0; f < count; ++f) {
    Variant field = FieldAt(recordset, f);
    if (SameText(VarToStr(OleGet(field, u"Name")), identifier)) return field;
  }
  return Variant();
}

bool TRADerevuFromADODOA::KnowsSourceColumn(const String& name) { return !FieldNamed(name).IsEmpty(); }

void TRADerevuFromADODOA::GetFieldValue(const Variant& name, Variant& value) {
  TRADerevuBaseComponent::GetFieldValue(name, value);
  if (const Variant field = FieldNamed(VarToStr(name)); !field.IsEmpty()) value = OleFieldValue(OleGet(field, u"Value"));
}

// Maps the field type code to a data type, using separate code tables for DAO and ADO; unlisted
// codes stay string, and integer and float columns are right-aligned.
void OleFieldColumnType(bool access, Integer t, TSMIDataType& dataType, TAlignment& alignment) {
  alignment = taLeftJustify;
  dataType = itString;
  auto in = [t](std::initializer_list<Integer> codes) { return std::find(codes.begin(), codes.end(), t) != codes.end(); };
  if (access) {
    if (t == 1) dataType = itBoolean;
    else if (in({2, 3, 4, 16})) dataType = itInteger;
    else if (in({5, 6, 7, 19, 20, 21})) dataType = itFloat;
    else if (t == 8) dataType = itDateTime;
    else if (t == 22) dataType = itTime;
    else if (in({9, 11, 17})) dataType = itBLOB;
    else if (t == 12) dataType = itMEMO;
  } else {
    if (t == 11) dataType = itBoolean;
    else if (in({2, 3, 10, 16, 17, 18, 19, 20, 21})) dataType = itInteger;
    else if (in({4, 5, 6, 14, 131, 139})) dataType = itFloat;
    else if (in({7, 64, 133, 135, 137})) dataType = itDateTime;
    else if (t == 134) dataType = itTime;
    else if (in({128, 136, 204, 205})) dataType = itBLOB;
    else if (in({201, 203})) dataType = itMEMO;
  }
  if (dataType == itInteger || dataType == itFloat) alignment = taRightJustify;
}

void TRADerevuFromADODOA::GetColumnFieldName(Integer index, String& name) {
  name = Columns().Columns(index).FieldName;
  // Brackets added by AddRecordsetColumns are removed, so "[Order Date]" maps back to the field
  // name "Order Date"; this happens only when the columns came from an Access recordset.
  if (FNamesBracketed && BracketedForAccess(name)) name = name.substr(1, name.size() - 2);
  name = MappedSourceName(name);
}

void TRADerevuFromADODOA::AddRecordsetColumns(bool access) {
  // Set before the early return, so it reflects the latest call even when no recordset is open.
  FNamesBracketed = access;
  if (!HasRecordset()) return;
  const Integer count = FieldCount(recordset);
  for (Integer f = 0; f < count; ++f) {
    const Variant field = FieldAt(recordset, f);
    TSMIColumn* column = Columns().Add();
    column->FieldName = VarToStr(OleGet(field, u"Name"));
    // Access names holding a blank or "/" are bracketed; GetColumnFieldName removes the brackets
    // again.
    if (access && column->FieldName.find_first_of(u" /") != String::npos)
      column->FieldName = u"[" + column->FieldName + u"]";
    const Integer type = OleGet(field, u"Type").AsInteger();
    OleFieldColumnType(access, type, column->DataType, column->Alignment);
    // Size is read from DAO's Size or ADO's DefinedSize; precision is read only for ADO float
    // fields.
    column->Size = OleGet(field, access ? u"Size" : u"DefinedSize").AsInteger();
    if (!access && type == 72) column->Size = 38;
    if (!access && column->DataType == itFloat) column->Precision = OleGet(field, u"Precision").AsInteger();
  }
}

// ---------------------------------------------------------------------------
// TRADerevuFromAccess

TRADerevuFromAccess::TRADerevuFromAccess(TComponent* owner) : TRADerevuFromADODOA(owner) { SetTableType(teAccess); }
// Releases in case AfterImport was never reached; the DAO engine is kept in the connection field.
TRADerevuFromAccess::~TRADerevuFromAccess() { UnLoadAccessData(connection, db, recordset, true); }

void TRADerevuFromAccess::BeforeImport() {
  TRADerevuFromADODOA::BeforeImport();
  String error;
  // Failure releases what was opened, and then RequireRecordset throws with the kept message.
  LoadAccessData(connection, db, recordset, SourceFileName(), TableName(), FUserName, FPassword, &error);
  if (!HasRecordset()) {
    UnLoadAccessData(connection, db, recordset, true);
    RequireRecordset(error);
  }
}

void TRADerevuFromAccess::AfterImport() {
  UnLoadAccessData(connection, db, recordset, true);
  TRADerevuFromADODOA::AfterImport();
}

bool TRADerevuFromAccess::NotDefined(String& propertyName) {
  if (TRADerevuFromADODOA::NotDefined(propertyName)) return true;
  // Reports the first missing property: SourceFileName before TableName.
  if (SourceFileName().empty()) propertyName = u"SourceFileName";
  else if (TableName().empty()) propertyName = u"TableName";
  else return false;
  return true;
}

String TRADerevuFromAccess::FillFileFilters() const {
  return strFormatE + u"|*.MDB|" + strFormatE2007 + u"|*.ACCDB|" + strAllFiles;
}

// ---------------------------------------------------------------------------
// TRADerevuFromADO

TRADerevuFromADO::TRADerevuFromADO(TComponent* owner) : TRADerevuFromADODOA(owner) { SetTableType(teADO); }
TRADerevuFromADO::~TRADerevuFromADO() { UnLoadADO(connection, recordset); }

void TRADerevuFromADO::BeforeImport() {
  TRADerevuFromADODOA::BeforeImport();
  String error;
  // For ADO, SourceFileName holds the connection string and FSQL the table name or SELECT
  // statement.
  LoadADO(connection, recordset, SourceFileName(), FSQL, &error);
  if (!HasRecordset()) {
    UnLoadADO(connection, recordset);
    RequireRecordset(error);
  }
}

void TRADerevuFromADO::AfterImport() {
  UnLoadADO(connection, recordset);
  TRADerevuFromADODOA::AfterImport();
}

bool TRADerevuFromADO::NotDefined(String& propertyName) {
  if (TRADerevuFromADODOA::NotDefined(propertyName)) return true;
  // Reports the first missing property: SourceFileName before SQL.
  if (SourceFileName().empty()) propertyName = u"SourceFileName";
  else if (FSQL.empty()) propertyName = u"SQL";
  else return false;
  return true;
}

String TRADerevuFromADO::FillFileFilters() const { return strAllFiles; }
