/*
 * Writes Paradox and ASCII table files behind TBDETable's record-by-record interface. CreateTable
 * or OpenTable picks a TFileWriter subclass for the resolved table type. Append starts a blank
 * record in FRecord, SetFieldValue fills it, and Post checks required fields and hands it to the
 * writer. Close reads the cut counts and then commits the files. TParadoxFile maps field
 * definitions to Paradox types and passes records to TParadoxTableWriter over TSafeFileWriter
 * streams. TAsciiFile writes its .sch schema when built and one comma-separated line per record.
 */
#include "export/writers/BDETable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "export/writers/ByteOutput.h"
#include "tablefiles/ParadoxTableWriter.h"
#include "platform/rtl/PointNumber.h"
#include "tablefiles/TableFileParts.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

namespace {

// Drops everything up to the last '/' and then the extension as TableFileExt finds it, so
// "data/orders.db" gives "orders". It names the Paradox table and the ASCII schema's section.
String BaseName(const String& name) {
  const size_t slash = name.rfind(u'/');
  const String file = slash == String::npos ? name : name.substr(slash + 1);
  return file.substr(0, file.size() - TableFileExt(file).size());
}

// These types become a Paradox BLOB field in ParadoxField; memo and text types are not among them
// and fall to the memo or Alpha cases.
bool IsBinaryType(TFieldType type) {
  switch (type) {
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: case ftTypedBinary: case ftParadoxOle:
    case ftDBaseOle: case ftOraBlob:
      return true;
    default:
      return false;
  }
}

bool IsTextType(TFieldType type) {
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftFixedWideChar || type == ftGuid;
}

}  // namespace

// A dot before the last slash belongs to a folder, so "a.b/c" yields empty while "a/c.db" yields
// ".db"; only '/' counts as a separator.
String TableFileExt(const String& name) {
  const size_t dot = name.rfind(u'.');
  const size_t slash = name.rfind(u'/');
  if (dot == String::npos || (slash != String::npos && dot < slash)) return String();
  return name.substr(dot);
}

// A name without an extension just gains one: "t" with ".sch" gives "t.sch", as does "t.txt".
String ChangeTableFileExt(const String& name, StringView extension) {
  return name.substr(0, name.size() - TableFileExt(name).size()).append(extension);
}

// Extensions are compared without case, so ".DBF" is dBase; ttFoxPro is never chosen here, only
// passed through when given.
TTableType ResolveTableType(TTableType type, const String& fileName) {
  if (type != ttDefault) return type;
  const String ext = TableFileExt(fileName);
  if (SameText(ext, u".dbf")) return ttDBase;
  if (SameText(ext, u".txt")) return ttASCII;
  return ttParadox;
}

// One kind of table file.
class TBDETable::TFileWriter {
 public:
  virtual ~TFileWriter() = default;
  virtual void Write(const std::vector<Variant>& record) = 0;
  virtual void Commit() = 0;
  // Defaults for a writer that never cuts values; TAsciiFile keeps them, TParadoxFile overrides
  // both.
  virtual Integer CutValues() const { return 0; }
  virtual Integer CutNumbers() const { return 0; }
};

namespace {

// The Paradox type of a field definition: text of any length stays whole
// (a memo past the 255 characters of an Alpha field), integers beyond 32 bits
// are numbers rather than cut.
TParadoxFieldDef ParadoxField(const TBDEFieldDef& def) {
  TParadoxFieldDef field;
  field.Name = def.Name;
  switch (def.DataType) {
    case ftSmallint: case ftShortint: case ftByte: field.Type = pxfShort; break;
    case ftInteger: case ftWord: field.Type = pxfLong; break;
    case ftLargeint: case ftLongWord: case ftFloat: case ftExtended: case ftSingle: case ftBCD: case ftFMTBcd:
      field.Type = pxfNumber;
      break;
    case ftCurrency: field.Type = pxfCurrency; break;
    case ftBoolean: field.Type = pxfLogical; break;
    case ftDate: field.Type = pxfDate; break;
    case ftTime: field.Type = pxfTime; break;
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: field.Type = pxfTimestamp; break;
    case ftAutoInc: field.Type = pxfAutoInc; break;
    default:
      if (IsBinaryType(def.DataType)) {
        field.Type = pxfBLOB;
      } else if (IsTextType(def.DataType) && def.Size > 0 && def.Size <= TParadoxTableWriter::MaxAlphaSize) {
        field.Type = pxfAlpha;
        field.Size = def.Size;
      } else {
        field.Type = pxfMemoBLOB;
      }
      break;
  }
  return field;
}

class TParadoxFile : public TBDETable::TFileWriter {
 public:
  // A table written through a link is written, with its BLOB file, beside
  // the file the link names.
  TParadoxFile(const String& tableName, const std::vector<TBDEFieldDef>& defs)
      : FTableName(LinkTarget(tableName)), FBlobName(NewCompanionFileName(FTableName, u".mb")) {
    // The fields are mapped first because whether a .mb file is opened depends on any of them
    // being a BLOB type; the refusal checks run before any TSafeFileWriter exists.
    std::vector<TParadoxFieldDef> fields;
    for (const TBDEFieldDef& def : defs) fields.push_back(ParadoxField(def));
    const bool blobs = std::any_of(fields.begin(), fields.end(),
                                   [](const TParadoxFieldDef& f) { return IsParadoxBLOBType(f.Type); });
    RefuseTakingAnotherTablesCompanion(FTableName, {u".mb"});
    if (blobs) RefuseCompanionOfAnotherCase(FBlobName, FTableName);
    FTable = std::make_unique<TSafeFileWriter>(FTableName);
    if (blobs) FBlobs = std::make_unique<TSafeFileWriter>(FBlobName);
    FWriter = std::make_unique<TParadoxTableWriter>(FTable->Stream(), blobs ? &FBlobs->Stream() : nullptr,
                                                    BaseName(tableName), std::move(fields));
  }
  // Adding to the existing table: it and its .mb file are written as
  // copies of themselves.
  explicit TParadoxFile(const String& tableName)
      : FTableName(LinkTarget(tableName)), FBlobName(CompanionFileName(FTableName, u".mb")), FAppending(true) {
    FTable = std::make_unique<TSafeFileWriter>(FTableName, true);
    if (FileExists(FBlobName)) FBlobs = std::make_unique<TSafeFileWriter>(FBlobName, true);
    // Here the writer reads the field list from the existing table stream and is given FTableName,
    // where a new table gets the base name.
    FWriter = std::make_unique<TParadoxTableWriter>(FTable->Stream(), FBlobs ? &FBlobs->Stream() : nullptr,
                                                    FTableName);
    // A table without memo or BLOB fields leaves the .mb file beside it alone.
    if (!FWriter->HasBlobFields()) FBlobs.reset();
  }
  const std::vector<TParadoxFieldDef>& Fields() const { return FWriter->Fields(); }
  void Write(const std::vector<Variant>& record) override { FWriter->AppendRecord(record); }
  Integer CutValues() const override { return FWriter->CutTexts(); }
  Integer CutNumbers() const override { return FWriter->CutNumbers(); }
  // Finish runs before CommitParadoxFiles so the writer's closing data reaches the streams;
  // FAppending tells the commit whether the table was opened or created.
  void Commit() override {
    FWriter->Finish();
    CommitParadoxFiles(*FTable, FBlobs.get(), FBlobName, FAppending);
  }

 private:
  String FTableName;
  String FBlobName;
  std::unique_ptr<TSafeFileWriter> FTable, FBlobs;
  std::unique_ptr<TParadoxTableWriter> FWriter;
  bool FAppending = false;
};

// The field type a Paradox field's values take.
TFieldType FieldTypeOf(Byte type) {
  // Alpha and any unlisted type read back as ftString, and pxfNumber as ftFloat, so a table
  // created with an ftLargeint field reopens with an ftFloat one.
  switch (type) {
    case pxfDate: return ftDate;
    case pxfShort: return ftSmallint;
    case pxfLong: return ftInteger;
    case pxfCurrency: return ftCurrency;
    case pxfNumber: return ftFloat;
    case pxfLogical: return ftBoolean;
    case pxfMemoBLOB: return ftMemo;
    case pxfBLOB: return ftBlob;
    case pxfTime: return ftTime;
    case pxfTimestamp: return ftDateTime;
    case pxfAutoInc: return ftAutoInc;
    default: return ftString;
  }
}

// ASCII tables: one line per record, fields separated by commas, texts in
// double quotes (a quote inside doubled), numbers with a point, dates as
// yyyy-mm-dd; the ".sch" file names the fields and their types.
class TAsciiFile : public TBDETable::TFileWriter {
 public:
  TAsciiFile(const String& tableName, const std::vector<TBDEFieldDef>& defs) : FDefs(defs) {
    FData = std::make_unique<TSafeFileWriter>(tableName);
    FSchema = std::make_unique<TSafeFileWriter>(ChangeTableFileExt(tableName, u".sch"));
    std::string schema = "[" + StringToAnsi(BaseName(tableName)) + "]\r\nFILETYPE = VARYING\r\nCHARSET = ANSIINTL\r\n"
                         "DELIMITER = \"\r\nSEPARATOR = ,\r\n";
    // Each field starts where the previous widths end: a SMALLINT (6), a LONGINT (11) and a CHAR
    // start at 0, 6 and 17, giving lines such as "FIELD1 = Id,NUMBER,6,00,00".
    Integer offset = 0;
    for (size_t i = 0; i < FDefs.size(); ++i) {
      const auto [type, width, decimals] = SchemaType(FDefs[i]);
      char line[64];
      std::snprintf(line, sizeof line, ",%s,%d,%02d,%02d\r\n", type, width, decimals, offset);
      schema += "FIELD" + std::to_string(i + 1) + " = " + StringToAnsi(FDefs[i].Name) + line;
      offset += width;
    }
    FSchema->Stream().WriteBuffer(schema.data(), static_cast<Int64>(schema.size()));
  }

  void Write(const std::vector<Variant>& record) override {
    FLine.clear();
    // A record shorter than FDefs leaves its missing fields empty between commas; values past
    // FDefs are ignored.
    for (size_t i = 0; i < FDefs.size(); ++i) {
      if (i > 0) FLine += ',';
      if (i < record.size()) AppendValue(FDefs[i], record[i]);
    }
    FLine += "\r\n";
    FData->Stream().WriteBuffer(FLine.data(), static_cast<Int64>(FLine.size()));
  }

  void Commit() override {
    FData->Prepare();
    FSchema->Commit();
    FData->Commit();
  }

 private:
  struct TSchemaType {
    const char* Type;
    Integer Width;
    Integer Decimals;
  };
  static TSchemaType SchemaType(const TBDEFieldDef& def) {
    switch (def.DataType) {
      case ftSmallint: case ftShortint: case ftByte: case ftWord: return {"NUMBER", 6, 0};
      case ftInteger: case ftAutoInc: return {"LONGINT", 11, 0};
      case ftLargeint: case ftLongWord: return {"NUMBER", 20, 0};
      case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
        return {"FLOAT", 20, 4};
      case ftBoolean: return {"BOOL", 1, 0};
      case ftDate: return {"DATE", 10, 0};
      case ftTime: return {"TIME", 8, 0};
      case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: return {"TIMESTAMP", 19, 0};
      // Only the schema width is clamped (size 0 gives 1, 300 gives 255); AppendValue still writes
      // the text whole.
      default: return {"CHAR", std::clamp<Integer>(def.Size, 1, 255), 0};
    }
  }

  void AppendValue(const TBDEFieldDef& def, const Variant& value) {
    // A null or empty value leaves the field empty between its commas, without quotes, whatever
    // its type.
    if (value.IsNull() || value.IsEmpty()) return;
    switch (def.DataType) {
      case ftSmallint: case ftShortint: case ftByte: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint:
      case ftLongWord:
        // Every integer kind goes through AsInt64, so an ftLongWord value above 2^31 keeps its
        // full digits.
        FLine += std::to_string(value.AsInt64());
        return;
      case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
        // Every digit the value has: exact decimals as their digits, a real
        // as the shortest decimal that reads back as it (a single as a
        // single), a currency field's double in plain digits.
        if (def.DataType == ftCurrency && value.VarType() == varDouble) {
          // A currency field holding a double is written by PutPointMoney into a PointNumberRoom
          // buffer; other numbers go through AppendPointNumber.
          char digits[PointNumberRoom];
          FLine.append(digits, PutPointMoney(digits, value.AsDouble()));
          return;
        }
        return AppendPointNumber(FLine, value);
      case ftBoolean: FLine += value.AsBoolean() ? 'T' : 'F'; return;
      // Dates and times are quoted like texts: a time gives "hh:nn:ss", a timestamp date and time
      // joined by a space.
      case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: {
        const StringView format = def.DataType == ftDate   ? StringView(u"yyyy\"-\"mm\"-\"dd")
                                  : def.DataType == ftTime ? StringView(u"hh\":\"nn\":\"ss")
                                                           : StringView(u"yyyy\"-\"mm\"-\"dd hh\":\"nn\":\"ss");
        FLine += '"' + StringToAnsi(FormatDateTime(format, value.AsDateTime())) + '"';
        return;
      }
      default:
        break;
    }
    std::string bytes;
    if (const std::vector<Byte>* raw = value.ByteArray()) {
      // Bytes have no text form of their own: two hexadecimal digits each.
      static const char digits[] = "0123456789ABCDEF";
      // Bytes 0x1F and 0xA0 become "1FA0".
      for (Byte b : *raw) bytes += {digits[b >> 4], digits[b & 15]};
    } else {
      // An ANSI string variant keeps its bytes as they are; any other value is converted from its
      // text.
      bytes = value.VarType() == varString ? value.AsAnsiString() : StringToCountedAnsi(value.AsString());
    }
    FLine += '"';
    // A quote inside the value is doubled, so a"b is written as "a""b".
    for (char c : bytes) {
      if (c == '"') FLine += '"';
      FLine += c;
    }
    FLine += '"';
  }

  std::vector<TBDEFieldDef> FDefs;
  std::unique_ptr<TSafeFileWriter> FData, FSchema;
  std::string FLine;
};

}  // namespace

// The type is resolved once here, so ttDefault never reaches CreateTable's switch.
TBDETable::TBDETable(const String& tableName, TTableType tableType)
    : FTableName(tableName), FTableType(ResolveTableType(tableType, tableName)) {}

TBDETable::~TBDETable() = default;

void TBDETable::CreateTable() {
  // An empty field list is refused before any folder or file is created.
  if (FieldDefs.empty()) throw EDatabaseError(u"A table needs at least one field.");
  const String folder = ExtractFilePath(FTableName);
  // A missing folder is created together with any folders above it.
  if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
  switch (FTableType) {
    case ttParadox: FWriter = std::make_unique<TParadoxFile>(FTableName, FieldDefs); break;
    case ttASCII: FWriter = std::make_unique<TAsciiFile>(FTableName, FieldDefs); break;
    // ttDBase and ttFoxPro both land here.
    default: throw EDatabaseError(u"dBase and FoxPro tables are written by the DBF writer.");
  }
}

void TBDETable::OpenTable() {
  if (FTableType != ttParadox) throw EDatabaseError(u"Only Paradox tables are opened to add records to them.");
  // The writer is built before FieldDefs is touched, so a failing open leaves FieldDefs and
  // FWriter as they were; the new definitions come from the table, with Required false.
  auto file = std::make_unique<TParadoxFile>(FTableName);
  FieldDefs.clear();
  for (const TParadoxFieldDef& field : file->Fields())
    FieldDefs.push_back(TBDEFieldDef{field.Name, FieldTypeOf(field.Type), field.Size, false});
  FWriter = std::move(file);
}

bool TBDETable::IsAutoIncField(Integer index) const {
  // An out-of-range index returns false rather than throwing.
  return index >= 0 && index < FieldCount() && FieldDefs[static_cast<size_t>(index)].DataType == ftAutoInc;
}

void TBDETable::Append() {
  if (!FWriter) throw EDatabaseError(u"Cannot perform this operation on a closed dataset");
  // Each Append discards an unposted record and sizes FRecord to the current FieldDefs, every
  // value null.
  FRecord.assign(FieldDefs.size(), Variant::Null());
  FInRecord = true;
}

void TBDETable::SetFieldValue(Integer index, const Variant& value) {
  // Outside an Append, or with an index outside the fields, the same edit-mode error is raised.
  if (!FInRecord || index < 0 || index >= FieldCount()) throw EDatabaseError(u"Dataset not in edit or insert mode");
  FRecord[static_cast<size_t>(index)] = value;
}

void TBDETable::Post() {
  if (!FInRecord) throw EDatabaseError(u"Dataset not in edit or insert mode");
  for (size_t i = 0; i < FieldDefs.size(); ++i) {
    // Blank means null, empty, or an empty Unicode string; a required auto-increment field may
    // stay blank.
    const bool blank = FRecord[i].IsNull() || FRecord[i].IsEmpty() || (FRecord[i].VarType() == varUString && FRecord[i].AsString().empty());
    if (FieldDefs[i].Required && FieldDefs[i].DataType != ftAutoInc && blank)
      throw EDatabaseError(Format(u"Field '%s' must have a value", {FieldDefs[i].Name}));
  }
  FWriter->Write(FRecord);
  // FInRecord is cleared only after a successful Write, so a Post that throws leaves the record
  // open for another try.
  FInRecord = false;
}

void TBDETable::Close() {
  if (!FWriter) return;
  // The counts are read before Commit, and the writer is reset after it, so a second Close does
  // nothing; if Commit throws, FWriter stays set.
  FCutValues = FWriter->CutValues();
  FCutNumbers = FWriter->CutNumbers();
  FWriter->Commit();
  FWriter.reset();
}
