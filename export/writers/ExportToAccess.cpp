/*
 * Writes exported rows into a table of a database file through the DAO engine's automation object,
 * and lists a file's tables for the wizard. InitializeConnection gets the engine, OpenDatabase
 * opens or creates the file, and TableExists and CreateNewTable decide the table. OpenRecordset
 * then opens it, and each row runs AddNewRecord, one UpdateField per column, then PostRecord. The
 * engine, database and recordset are Variants shared by these methods, and FinilizeConnection
 * releases them. GetAccessTableNames opens its own engine and database and closes them itself.
 */
#include "export/writers/ExportToAccess.h"

#include "export/ExportMessages.h"
#include "export/ExportText.h"
#include "export/RowSources.h"
#include "platform/db/Field.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Automation.h"

using namespace SME;

namespace {

constexpr const char16_t* kEngines[] = {u"DAO.DBEngine.120", u"DAO.DBEngine.36", u"DAO.DBEngine.35"};
constexpr Integer dbSystemObject = static_cast<Integer>(0x80000002u);
constexpr Integer dbText = 10, dbMemo = 12, dbLongBinary = 11, dbBinary = 9;

// The engine of a version: attached to a running one or a new one; empty
// when the engine cannot be had (only the automatic choice raises, on its
// last attempt).
Variant StartEngine(TMSAccessVersion version, bool useCurrent, bool& created) {
  // created is set before each attempt, so after a failed attach and a successful creation it
  // reports the creation.
  const auto attempt = [&](const char16_t* progId, bool attach) {
    created = !attach;
    return attach ? GetActiveOleObject(progId) : CreateOleObject(progId);
  };
  // A chosen version gets one attempt, attach or create as useCurrent says; its failure gives an
  // empty Variant instead of an error.
  if (version != avAuto) {
    const char16_t* progId = version == avAccess97 ? kEngines[2] : version == avAccess2000 ? kEngines[1] : kEngines[0];
    try {
      return attempt(progId, useCurrent);
    } catch (const EOleError&) {
      return Variant();
    }
  }
  // The automatic choice first tries attaching to each engine in kEngines order, ignoring
  // failures, then tries creating each in the same order; only the third failed creation raises.
  if (useCurrent)
    for (const char16_t* progId : kEngines) try {
        return attempt(progId, true);
      } catch (const EOleError&) {
      }
  for (size_t i = 0; i < 3; ++i) try {
      return attempt(kEngines[i], false);
    } catch (const EOleError&) {
      if (i == 2) throw;
    }
  return Variant();
}

// Empty and null Variants both count as no object.
bool HasObject(const Variant& v) { return !v.IsEmpty() && !v.IsNull(); }

}  // namespace

TRODirezaToAccess::TRODirezaToAccess(TComponent* owner) : TRODirezaToADODOA(owner) { SetTableType(teAccess); }

TRODirezaToAccess::~TRODirezaToAccess() = default;

void TRODirezaToAccess::Assign(const TComponent* source) {
  TRODirezaToADODOA::Assign(source);
  // MSAccessVersion is copied only from another writer of this class, and never from itself.
  if (const auto* from = dynamic_cast<const TRODirezaToAccess*>(source); from != nullptr && from != this)
    MSAccessVersion = from->MSAccessVersion;
}

// A field type becomes the type code of a new table's field: blob-like types dbLongBinary, typed
// binary dbBinary, memos dbMemo, and any unlisted type, strings included, dbText.
Integer TRODirezaToAccess::MDBType(TFieldType type) {
  switch (type) {
    case ftSmallint: case ftWord: case ftLongWord: case ftShortint: case ftByte: return 3;
    case ftInteger: case ftAutoInc: return 4;
    case ftLargeint: return 16;
    case ftBoolean: return 1;
    case ftFloat: case ftBCD: case ftExtended: return 7;
    case ftCurrency: return 5;
    case ftDate: case ftTime: case ftDateTime: case ftOraTimeStamp: return 8;
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle: case ftOraBlob:
    case ftOraClob:
      return dbLongBinary;
    case ftTypedBinary: return dbBinary;
    case ftMemo: case ftFmtMemo: case ftWideMemo: return dbMemo;
    case ftGuid: return 15;
    default: return dbText;
  }
}

// IsNewestCom records whether the engine was created rather than attached. db and recordset are
// emptied so that objects from an earlier run are not used with this engine.
void TRODirezaToAccess::InitializeConnection() {
  bool created = false;
  access = StartEngine(MSAccessVersion, UseCurrentInstance, created);
  IsNewestCom = created;
  db = Variant();
  recordset = Variant();
}

void TRODirezaToAccess::FinilizeConnection() {
  // Closing is best effort: a failure here must not hide the run's own error.
  for (Variant* object : {&recordset, &db}) {
    if (HasObject(*object)) try {
        OleCall(*object, u"Close");
      } catch (const Exception&) {
      }
    *object = Variant();
  }
  access = Variant();
}

void TRODirezaToAccess::OpenDatabase(const String& fileName) {
  String connect;
  // A user name is sent only together with a password: UserName "u" and Password "p" give
  // ";UID=u;PWD=p", while a user name alone adds nothing.
  if (!UserName.empty() && !Password.empty()) connect = u";UID=" + UserName + u";PWD=" + Password;
  else if (!Password.empty()) connect = u";PWD=" + Password;
  // When an existing file cannot be opened, the error is dropped and creating a database of that
  // name is tried, so any error the run sees comes from creation.
  if (FileExists(fileName)) {
    try {
      db = connect.empty() ? OleCall(access, u"OpenDatabase", {Variant(fileName)})
                           : OleCall(access, u"OpenDatabase", {Variant(fileName), false, false, Variant(connect)});
      return;
    } catch (const EOleError&) {
    }
  }
  // The new database's locale string carries the process's ANSI code page and ends with the same
  // password part.
  db = OleCall(access, u"CreateDatabase",
               {Variant(fileName), Variant(u";LANGID=0x0409;CP=" + IntToStr(AnsiCodePage()) + u";COUNTRY=0" + connect),
                Variant(0)});
}

bool TRODirezaToAccess::TableExists(const String& tableName) {
  // Without soMergeData no table is reported, whatever the database holds. Names are compared
  // without regard to case.
  if (!HasOption(Options, soMergeData)) return false;
  const Variant defs = OleGet(db, u"TableDefs");
  const Integer count = OleGet(defs, u"Count").AsInteger();
  for (Integer i = 0; i < count; ++i)
    if (SameText(VarToStr(OleGet(OleGet(defs, u"Item", {Variant(i)}), u"Name")), tableName)) return true;
  return false;
}

void TRODirezaToAccess::DeleteTable(const String& tableName) {
  const Variant defs = OleGet(db, u"TableDefs");
  const Integer count = OleGet(defs, u"Count").AsInteger();
  for (Integer i = 0; i < count; ++i) {
    const String name = VarToStr(OleGet(OleGet(defs, u"Item", {Variant(i)}), u"Name"));
    // Only the first case-insensitive match is deleted, by its stored name; when no name matches,
    // nothing happens.
    if (SameText(name, tableName)) return void(OleCall(defs, u"Delete", {Variant(name)}));
  }
}

void TRODirezaToAccess::CreateNewTable() {
  TSMECustomDataEngine& source = *SourceDataEngine();
  const Variant def = OleCall(db, u"CreateTableDef", {Variant(TableName), Variant(0), Variant(String()), Variant(String())});
  for (TSMEColumn* column : ExportedColumns()) {
    // OnGetCellParams may rename the column and change its cell type; the font, alignment and
    // colour it gets are local copies, and their changes are dropped.
    String name = HasOption(Options, soUseFieldNameAsCaption) ? column->Title.Caption : column->FieldName;
    TCellType cellType = column->DataType;
    if (OnGetCellParams) {
      TFont font = column->Title.Font;
      TAlignment alignment = column->Title.Alignment;
      TColor color = column->Title.Color;
      OnGetCellParams(this, nullptr, name, font, alignment, color, cellType);
    }
    if (CharacterSet == csASCII_MSDOS) name = UECode(true, name);
    else if (CharacterSet == csEBCDIC) name = EBCDICCode(name);
    TField* field = column->ColumnKind == ckField ? source.FindFieldByColumn(column) : nullptr;
    Integer type, size = 0;
    // A column with no source field, or with a memo field, gets dbMemo. A graphic field gets
    // dbLongBinary, and a ctMEMO column over another blob gets dbMemo. Blob fields keep size 0.
    if (column->DataType == ctMEMO || column->DataType == ctGraphic || (field != nullptr && field->IsBlob())) {
      if (field == nullptr || IsMemoField(field)) type = dbMemo;
      else if (field->DataType() == ftGraphic) type = dbLongBinary;
      else if (column->DataType == ctMEMO) type = dbMemo;
      else type = dbLongBinary;  // the whole blob, which a fixed binary field would cut
    } else {
      type = HasOption(Options, soFieldMask) ? dbText
             : field != nullptr              ? MDBType(field->DataType())
                                             : MDBType(CellType2FieldType(cellType));
      // Sizes are capped at 255: width 300 gives 255, width 40 gives 40.
      size = std::min<Integer>(column->Width, 255);
    }
    const Variant dbField = OleCall(def, u"CreateField", {Variant(name), Variant(type), Variant(size)});
    OlePut(dbField, u"Required", Variant(source.RequiredByColumn(column)));
    OleCall(OleGet(def, u"Fields"), u"Append", {dbField});
  }
  // The table definition joins the database only after all its fields are appended, so a failure
  // in the loop adds no table.
  OleCall(OleGet(db, u"TableDefs"), u"Append", {def});
}

void TRODirezaToAccess::OpenRecordset() {
  recordset = OleCall(db, u"OpenRecordset", {Variant(TableName), Variant(1), Variant(0), Variant(2)});
}

void TRODirezaToAccess::AddNewRecord() { OleCall(recordset, u"AddNew"); }

void TRODirezaToAccess::PostRecord() { OleCall(recordset, u"Update", {Variant(1), Variant(false)}); }

void TRODirezaToAccess::UpdateField(Integer /*index*/, TField* field, const Variant& value) {
  // The target field is found by Statistic.CurrentCol, the column's position in the run, not by
  // index.
  const Variant dbField = OleGet(recordset, u"Fields", {Variant(Statistic.CurrentCol)});
  // An empty text is stored as Null, not as an empty string.
  if (value.IsNull() || value.IsEmpty() || VarToStr(value).empty()) return OlePut(dbField, u"Value", Variant::Null());
  // A blob stores its own bytes, a memo its whole text.
  if (IsBinaryBlobField(field)) return OlePut(dbField, u"Value", Variant(field->AsBytes()));
  if (IsMemoField(field)) return OlePut(dbField, u"Value", value);
  const TSMEColumn* column = ExportedColumn(Statistic.CurrentCol);
  // Memo and graphic columns without a source field are written unchanged and never retried cut.
  if (field == nullptr && column != nullptr && (column->DataType == ctMEMO || column->DataType == ctGraphic))
    return OlePut(dbField, u"Value", value);
  try {
    OlePut(dbField, u"Value", value);
  } catch (const EOleException&) {
    // A text the database refuses is tried once more, cut to the field's
    // size; the cut is counted for the run to tell.
    const Integer size = OleGet(dbField, u"Size").AsInteger();
    const String text = VarToStr(value);
    // A negative reported size keeps nothing. With size 10, a 15-character text keeps 10 and
    // counts one cut; a shorter refused text is retried unchanged and not counted. A second
    // refusal propagates.
    const size_t kept = static_cast<size_t>(std::max<Integer>(size, 0));
    OlePut(dbField, u"Value", Variant(text.substr(0, kept)));
    if (text.size() > kept) ++Statistic.CutValues;
  }
}

void GetAccessTableNames(std::vector<String>& names, const String& databaseName) {
  // An empty name raises, while a missing file quietly leaves the list empty.
  if (databaseName.empty())
    throw ESMEInvalidPropertyException(Format(ExportMessageText(midPropertyError), {u"DatabaseName"}));
  names.clear();
  if (!FileExists(databaseName)) return;
  bool created = false;
  // The engine is always created, never attached. If all three creations fail, the error
  // propagates, because it is outside the try.
  Variant engine = StartEngine(avAuto, false, created);
  Variant database;
  try {
    database = OleCall(engine, u"OpenDatabase", {Variant(databaseName)});
    const Variant defs = OleGet(database, u"TableDefs");
    const Integer count = OleGet(defs, u"Count").AsInteger();
    for (Integer i = 0; i < count; ++i) {
      const Variant def = OleGet(defs, u"Item", {Variant(i)});
      // Tables whose attributes carry the dbSystemObject bit are skipped. An error while listing
      // keeps the names gathered so far.
      if ((OleGet(def, u"Attributes").AsInteger() & dbSystemObject) == 0) names.push_back(VarToStr(OleGet(def, u"Name")));
    }
  } catch (const Exception&) {
  }
  if (HasObject(database)) try {
      OleCall(database, u"Close");
    } catch (const Exception&) {
    }
}
