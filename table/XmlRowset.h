// XML rowset files: a schema of column types ("s:Schema", one
// "s:AttributeType" per column) followed by "rs:data" with one empty "z:row"
// element per row, whose attributes are the row's non-null values. The
// virtual table reads them (XmlRowsetReader.cpp); every engine dataset
// writes them through its service object (XmlRowsetWriter.cpp).
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/db/Field.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"
#include "table/DataTypes.h"
#include "table/VirtualTableData.h"
#include "platform/rtl/XmlReader.h"
#include "table/XmlTextWriter.h"

class TFieldDesc;
class TMemDataSet;

extern const char16_t SInvalidXMLDocument[];   // "Invalid XML document"

// Attributes as read: (name as written, decoded value).
using TXmlAttributes = std::vector<std::pair<String, String>>;

// A column read from the schema: what its field definition is made from,
// and the attributes of its "s:AttributeType" and "s:datatype" that do not
// shape the definition (a base table, a key column), kept for the save.
struct TXmlRowsetColumn {
  TVirtualFieldSpec Spec;
  bool Required = false;
  bool Fixed = false;
  TXmlAttributes ColumnAttributes;
  TXmlAttributes TypeAttributes;
};

// An element of a document kept whole: its attributes, the text it holds
// (other than blanks) and its child elements.
struct TXmlKeptElement {
  String Name;
  TXmlAttributes Attributes;
  String Text;
  std::vector<TXmlKeptElement> Children;
};

// What a rowset document held that the table has no column or row for,
// kept so that saving the table as a rowset writes it back: attributes of
// the schema's elements that the definitions do not carry, and a nested
// rowset (a child table of each row, such as a store's sales): its schema,
// and the child rows of each record.
struct TXmlRowsetKept {
  TXmlAttributes RowTypeAttributes;                              // of the row's "s:ElementType"
  std::unordered_map<String, TXmlAttributes> ColumnAttributes;  // by column name
  std::unordered_map<String, TXmlAttributes> TypeAttributes;    // by column name
  std::vector<TXmlKeptElement> NestedSchema;                     // the nested "s:ElementType"s
  std::unordered_map<TRecordKey, std::vector<TXmlKeptElement>, TRecordKeyHash> RowChildren;
  Int64 NestedRowCount = 0;  // child rows read, every level counted

  bool HasNestedRows() const { return !NestedSchema.empty() || NestedRowCount > 0; }
};

// What a document's own values showed a column to need beyond what it
// declares (other programs' rowsets, and the export's older ones, declare
// an 8-bit text column for any text, or a numeric of fewer digits than its
// values have): a second reading declares the column so that it holds every
// value whole.
struct TXmlColumnNeed {
  bool Wide = false;  // characters beyond the ANSI code page: wide text
  int Whole = 0;      // a numeric's digits before the point
  int Scale = 0;      // and after it
};
using TXmlColumnNeeds = std::unordered_map<String, TXmlColumnNeed>;

// A value that its column as declared cannot hold, but a wider column of
// the declared type can. The message is the refusal for a load that cannot
// widen the column (into the table's own fields).
class EXmlColumnTooNarrow : public Exception {
 public:
  EXmlColumnTooNarrow(String message, String column, TXmlColumnNeed need)
      : Exception(std::move(message)), Column(std::move(column)), Need(need) {}
  const char* ClassName() const override { return "EXmlColumnTooNarrow"; }
  String Column;
  TXmlColumnNeed Need;
};

// Column names that are not valid names stand under an alias in the rows:
// pairs of (column name, attribute name).
using TXmlAliasList = std::vector<std::pair<String, String>>;

// Latin letters, digits and "_", not starting with a digit; "" is valid.
bool IsValidFieldName(StringView name);

// The internal type of a schema type pair (both lower case); dtUnknown for a
// pair without one.
TDataType FieldTypeFromXML(StringView dtType, StringView dbType, bool isLong);

// Has the reader give the rowset's names with the prefixes written here
// ("s:", "dt:", "rs:", "z:"), whatever prefixes the document bound to the
// rowset's namespaces.
void MapRowsetNamespaces(TXmlReader& reader);

// Reads the schema up to the end of "s:Schema". A document without one, or
// one without a column, is not a rowset: refused, naming what is missing.
// Raises
// "Invalid XML document" for a column without its "s:datatype" or without
// type attributes, and dataSet's "Data type is not supported" for a type
// pair without an internal type or a size the table cannot hold.
// The attributes of the row's "s:ElementType" and a nested rowset's schema
// go to kept. A column is sized by its declared type: a precision that would
// narrow it is not kept, and a numeric's impossible precision or scale is
// refused naming the column. needs widens the columns a reading before
// found too narrow.
std::vector<TXmlRowsetColumn> ReadFieldDefsXML(TXmlReader& reader, TXmlAliasList& aliases, TMemDataSet& dataSet,
                                               TXmlRowsetKept& kept, const TXmlColumnNeeds& needs = {});

// Appends one record per "z:row" of the rest of the document to the open
// dataset; a row that fails is cancelled and the failure passed on, naming
// the row and the column. A value its column is too narrow for raises
// EXmlColumnTooNarrow. A document without "rs:data", or with an element
// among the rows that is no row, is refused naming it: no row is left out
// unsaid. The elements a row holds (the rows of a nested rowset) go to kept
// under the record made from it.
void ProcessXMLData(TMemDataSet& dataSet, TXmlReader& reader, const TXmlAliasList& aliases, TXmlRowsetKept& kept);

// Writes a kept element with its attributes, text and children.
void WriteKeptElement(XmlTextWriter& writer, const TXmlKeptElement& element);
// Writes those of the kept attributes that the open start tag lacks.
void WriteKeptAttributes(XmlTextWriter& writer, const TXmlAttributes& attributes);

// Stores a value text by the internal type of the field's descriptor; row
// is the row's number for a refusal.
void SetXMLValueToField(TField& field, const TFieldDesc& desc, StringView value, Integer row = 0);

// "YYYY-MM-DD" with an optional "T" (or a blank) and "hh:mm:ss"; a time alone is put on
// 1 January 1000. Raise "Invalid XML document" for a missing digit and
// "Invalid argument to date encode" for an impossible date or time.
TDateTime DecodeXMLDateTime(StringView value);
TDateTime DecodeXMLTime(StringView value);
String EncodeXMLDate(TDateTime value);
String EncodeXMLTime(TDateTime value);
String EncodeXMLDateTime(TDateTime value);

// Replaces the first oldSeparator of text by newSeparator.
void ChangeDecimalSeparator(String& text, WideChar oldSeparator, WideChar newSeparator);
