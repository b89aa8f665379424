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
#include "platform/rtl/Types.h"
#include "table/DataTypes.h"
#include "table/VirtualTableData.h"
#include "table/XmlTextReader.h"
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

// Column names that are not valid names stand under an alias in the rows:
// pairs of (column name, attribute name).
using TXmlAliasList = std::vector<std::pair<String, String>>;

// Latin letters, digits and "_", not starting with a digit; "" is valid.
bool IsValidFieldName(StringView name);

// The internal type of a schema type pair (both lower case); dtUnknown for a
// pair without one.
TDataType FieldTypeFromXML(StringView dtType, StringView dbType, bool isLong);

// Reads the schema up to the end of "s:Schema" (or of the input). Raises
// "Invalid XML document" for a column without its "s:datatype" or without
// type attributes, and dataSet's "Data type is not supported" for a type
// pair without an internal type or a size the table cannot hold.
// The attributes of the row's "s:ElementType" and a nested rowset's schema
// go to kept.
std::vector<TXmlRowsetColumn> ReadFieldDefsXML(XmlTextReader& reader, TXmlAliasList& aliases, TMemDataSet& dataSet,
                                               TXmlRowsetKept& kept);

// Appends one record per "z:row" of the rest of the document to the open
// dataset; a row that fails is cancelled and the failure passed on. The
// elements a row holds (the rows of a nested rowset) go to kept under the
// record made from it.
void ProcessXMLData(TMemDataSet& dataSet, XmlTextReader& reader, const TXmlAliasList& aliases, TXmlRowsetKept& kept);

// Writes a kept element with its attributes, text and children.
void WriteKeptElement(XmlTextWriter& writer, const TXmlKeptElement& element);
// Writes those of the kept attributes that the open start tag lacks.
void WriteKeptAttributes(XmlTextWriter& writer, const TXmlAttributes& attributes);

// Stores a value text by the internal type of the field's descriptor.
void SetXMLValueToField(TField& field, const TFieldDesc& desc, StringView value);

// "YYYY-MM-DD" with an optional "T" and "hh:mm:ss"; a time alone is put on
// 1 January 1000. Raise "Invalid XML document" for a missing digit and
// "Invalid argument to date encode" for an impossible date or time.
TDateTime DecodeXMLDateTime(StringView value);
TDateTime DecodeXMLTime(StringView value);
String EncodeXMLDate(TDateTime value);
String EncodeXMLTime(TDateTime value);
String EncodeXMLDateTime(TDateTime value);

// Replaces the first oldSeparator of text by newSeparator.
void ChangeDecimalSeparator(String& text, WideChar oldSeparator, WideChar newSeparator);
