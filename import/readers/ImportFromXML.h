// The XML source: records of one records element, either attribute records
// (one element per record, each attribute a field, as in the dataset packet
// dialect with its field list under DATAPACKET/METADATA/FIELDS) or element
// records (each child element a field; nested elements are flattened into
// their leaves, their attributes and their own text). The document is read
// by the platform's XML reader, record by record as each closes, so no
// more than one record is held as elements; each record is kept as a short
// normalized string of its fields (' name="value"' or
// ' <name>value</name>', the value's markup characters as references).
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "import/ImportComponent.h"
#include "import/readers/MarkupText.h"
#include "import/readers/XMLTags.h"

enum TSMIBLOBEncoding : Byte { ibeNone, ibeEncode64 };

// A field of the loaded document: its name and, from a dataset packet's
// field list, its type and width.
struct TXMLField {
  String Name;
  bool HasDescription = false;
  TSMIDataType DataType = SMI::itString;
  // A packet's "fixed" field: an exact decimal, whose digits a double
  // would not all hold.
  bool Decimal = false;
  Integer Width = 0;
};

// The type of a dataset packet field from its fieldtype and subtype.
TSMIDataType GetDataType(const String& fieldType, const String& subType);
// A dataset packet's date, time or date-time in its own digits:
// "yyyymmdd", "hh:nn:ss" with milliseconds after ":" or "." or none, or
// both joined by "T"; false for any other text.
bool ReadPacketMoment(StringView text, TDateTime& value);

// Parses the rest of the stream. fields (when given) receives the packet's
// field list, or else the names of the first record's fields; records (when
// given) the normalized records from firstRecord to lastRecord (counted from
// 1; in preview mode at most previewCount). Parsing stops once the last
// record is passed. encoding receives the declaration's encoding. A text
// with no element, or cut before its records end, raises the invalid-format
// error naming sourceName.
void LoadXMLFromStream(bool preview, std::vector<TXMLField>* fields, std::vector<String>* records, TStream& stream,
                       const String& tableName, String& encoding, Integer firstRecord, Integer lastRecord,
                       Integer previewCount, const TSMIXMLTags& tags, const String& sourceName = String());
void LoadXMLFile(bool preview, std::vector<TXMLField>* fields, std::vector<String>* records, const String& fileName,
                 const String& tableName, String& encoding, Integer firstRecord, Integer lastRecord,
                 Integer previewCount, const TSMIXMLTags& tags);
// The raw value of a field in a normalized record: the field of exactly
// that name, else the first whose name differs only in case; false when
// the record has no such field. upperRecord, when the caller keeps one, is
// the record in upper case, or empty and then filled when it is needed.
bool FindXMLValue(StringView name, StringView record, String& value, String* upperRecord = nullptr);
// The same, giving the name itself for a field the record lacks.
String GetValue(const String& name, const String& record);
// Loads the file in preview mode and hands each record (from 1) to the
// callback with the raw value of every field (null where the record has
// none): the fields of the field list (";" separated) when it is given,
// else those of the document (fieldNames is filled with them).
void LoadXMLPreview(void* grid, const String& fieldList, const String& fileName, const String& tableName,
                    Integer firstRecord, Integer lastRecord, Integer previewCount, bool flag,
                    std::vector<String>& fieldNames, const TMarkupPreviewCallback& callback,
                    const TSMIXMLTags& tags);

class TXMLRecordLoader;

// Fields a run could not import because they were first found in a record
// after those read for the columns: the values lost, how many fields, the
// first of them and its record, and how many records the scan read.
struct TXMLLateFields {
  Int64 Values = 0;
  Int64 Fields = 0;
  String FirstName;
  Int64 FirstRecord = 0;
  Int64 Scanned = 0;
  std::unordered_set<String> Names;
};

// Reads the document as the run takes its records: only the records not
// yet taken (a bounded number of bytes of them) are held.
class TRADerevuFromXML : public TRADerevuBaseComponent {
 public:
  explicit TRADerevuFromXML(TComponent* owner = nullptr);
  ~TRADerevuFromXML() override;
  const char* ClassName() const override { return "TRADerevuFromXML"; }

  TSMIXMLTags& XMLTags() { return FXMLTags; }
  const TSMIXMLTags& XMLTags() const { return FXMLTags; }
  void SetXMLTags(const TSMIXMLTags& value) { FXMLTags.Assign(value); }
  // The encoding the last load's declaration named.
  const String& Encoding() const { return FEncoding; }
  void SetEncoding(const String& value) { FEncoding = value; }
  TSMIBLOBEncoding BLOBEncoding() const { return FBLOBEncoding; }
  void SetBLOBEncoding(TSMIBLOBEncoding value) { FBLOBEncoding = value; }

  // From another XML source: its tags, encoding and blob encoding only.
  void Assign(const TRADerevuBaseComponent& source) override;
  void BeforeImport() override;
  void AfterImport() override;
  bool LoadRecord() override;
  void GoFirst() override { intCurRow = 0; }
  void GoNext() override;
  bool NeedMore() override;
  Integer GetTotalCount() override;
  // A field the record lacks reads as null.
  void GetFieldValue(const Variant& name, Variant& value) override;
  bool KnowsSourceColumn(const String& name) override;
  // A tag no record of the run held.
  bool SourceColumnMissing(const String& name) override;
  bool NotDefined(String& propertyName) override;
  // The values of fields first found after the scanned records.
  String SourceNotes() const override;
  bool BLOBIsMIME() override { return FBLOBEncoding == ibeEncode64; }
  String Extension() const override { return u".XML"; }
  String FillFileFilters() const override;
  void DetectAutoMapping() override;
  // A column made from the document reads by the document's name, which its
  // caption keeps when the field name had to be made distinct.
  void GetColumnFieldName(Integer index, String& name) override;
  void LoadSpecificationFromStrings(const TWideStrings& list) override;
  void SaveSpecificationToStringList(TWideStrings& list, const String& specName) override;

 private:
  void CloseDocument();

  // The file when the source is no stream; the parse reads from it.
  std::unique_ptr<TStream> FFile;
  std::unique_ptr<TXMLRecordLoader> FLoader;
  // The records read and not yet passed; the front is the current one.
  TQueuedRows FRecords;
  std::vector<TXMLField> lstCaptions;
  // The packet field list's floating-point, date and time fields by their
  // upper-case names, with their types (and whether a number is an exact
  // decimal).
  struct TPacketType {
    TSMIDataType Type;
    bool Decimal;
  };
  std::unordered_map<String, TPacketType> FPacketTypes;
  // The records the run loaded, and for each tag asked for that a record
  // lacked, in how many records it was lacked (each counted once) and the
  // last of them: a tag lacked by every record is a missing column. A run
  // whose records hold every tag asked for pays nothing for this.
  Int64 FRecordsLoaded = 0;
  struct TTagLacked {
    Int64 Records = 0;
    Int64 Last = 0;
  };
  std::unordered_map<String, TTagLacked> FTagsLacked;
  TXMLLateFields FLateFields;
  Integer intCurRow = 0;
  // The columns were made from the document's names (not the destination's).
  bool FColumnsFromDocument = false;
  String strFromFile;
  String strFromFileUpper;
  String FEncoding;
  TSMIBLOBEncoding FBLOBEncoding = ibeEncode64;
  TSMIXMLTags FXMLTags;
};
