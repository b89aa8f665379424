// Writing a dataset as an XML rowset document, through its service object.
#include <algorithm>

#include "platform/db/DBConsts.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/HexText.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/PointNumber.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "table/DataSetService.h"
#include "table/FieldDesc.h"
#include "table/MemDataSet.h"
#include "table/XmlRowset.h"
#include "table/XmlText.h"
#include "table/XmlTextWriter.h"

namespace {

// Written as dt:maxLength for memo, wide memo and blob columns, which have no declared length; it
// is the largest 32-bit signed integer.
constexpr char16_t MaxLongLength[] = u"2147483647";
// Rows are counted from 1 as SaveToXML counts them, and %.4x prints the offending UTF-16 code unit
// as at least four hex digits.
constexpr char16_t SNonXmlCharacter[] =
    u"Row %d, column '%s' holds the character U+%.4x, which an XML document cannot hold";
constexpr char16_t SNonXmlName[] =
    u"The name of column %d ('%s') holds the character U+%.4x, which an XML document cannot hold";
constexpr char16_t SNonXmlKept[] =
    u"Row %d, nested element '%s' holds the character U+%.4x, which an XML document cannot hold";
constexpr char16_t SNoColumns[] =
    u"The table has no column, and an XML rowset must have one: it cannot be saved as XML";
constexpr char16_t SNonXmlSchema[] =
    u"The schema's element '%s' holds the character U+%.4x, which an XML document cannot hold";

// Whether an element kept from the document read (its name, attributes,
// text, children) holds a character XML cannot hold: the first such, with
// the name of the element holding it.
bool HoldsNonXml(const TXmlKeptElement& element, String& where, WideChar& found) {
  // Sets where and found only when it returns true. where is this element's name, and found is the
  // first offending code unit of the text.
  const auto bad = [&](const String& text) {
    const size_t at = FirstNonXmlCharacter(text);
    if (at == StringView::npos) return false;
    where = element.Name;
    found = text[at];
    return true;
  };
  // A name kept from a namespace the save does not declare comes as
  // "{namespace}name", which no XML name holds.
  const auto badName = [&](const String& name) {
    const size_t at = name.find(u'{');
    if (at == String::npos) return bad(name);
    where = element.Name;
    found = name[at];
    return true;
  };
  // Checks the name, then the text, then the attributes in map order, then the children depth
  // first. The first hit wins, and since the recursion overwrites where, it names the innermost
  // element holding the character.
  if (badName(element.Name) || bad(element.Text)) return true;
  for (const auto& [name, value] : element.Attributes) {
    if (badName(name) || bad(value)) return true;
  }
  return std::any_of(element.Children.begin(), element.Children.end(),
                     [&](const TXmlKeptElement& child) { return HoldsNonXml(child, where, found); });
}

// Kept elements are checked before they are written, as values are: a
// character an XML document cannot hold refuses the save (row 0: the
// schema's).
void CheckKept(const std::vector<TXmlKeptElement>& elements, Integer row) {
  // Shared by all the elements checked, and read only after HoldsNonXml returned true, so the
  // empty initial values never reach a message.
  String where;
  WideChar found = 0;
  for (const TXmlKeptElement& element : elements) {
    if (!HoldsNonXml(element, where, found)) continue;
    // Row 0 marks parts of the schema, which have no row to name.
    if (row == 0) throw Exception(Format(SNonXmlSchema, {where, UInt64{found}}));
    throw Exception(Format(SNonXmlKept, {row, where, UInt64{found}}));
  }
}

// Wraps the attributes in an element named after the schema element that carries them, with no
// text or children, so a refusal names that element.
void CheckKeptAttributes(const TXmlAttributes& attributes, const char16_t* element) {
  CheckKept({TXmlKeptElement{element, attributes, String(), {}}}, 0);
}

// Left-pads with zeros up to width and leaves longer text whole: Padded(7, 3) gives "007", and
// Padded(12345, 4) gives "12345".
String Padded(int value, int width) {
  String text = IntToStr(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), u'0');
  return text;
}

// Fields that are columns: data, internal calculated and aggregate fields.
bool IsColumnKind(TFieldKind kind) { return kind == fkData || kind == fkInternalCalc || kind == fkAggregate; }

// Alias stays empty for a column whose name is valid. AttrName is then the real name, and
// otherwise the alias.
struct Column {
  TField* Field;
  TFieldDesc* Desc;
  String Alias;
  String AttrName;  // the name its values stand under in the rows
};

// The columns of the dataset with their aliases: "c" and a number for each
// name that is not a valid name, skipping numbers whose alias would read as
// another column's name.
std::vector<Column> XmlColumns(TMemDataSet& dataSet) {
  std::vector<Column> columns;
  for (TField* field : dataSet.Fields()) {
    if (!IsColumnKind(field->FieldKind())) continue;
    TFieldDesc* desc = dataSet.GetFieldDesc(field);
    // A column field with no field description is left out of the document entirely.
    if (desc != nullptr) columns.push_back({field, desc, String(), desc->FName});
  }
  // Compares case-insensitively against every column's description name and field name, so an
  // alias can never read as an existing column.
  auto taken = [&](const String& alias) {
    return std::any_of(columns.begin(), columns.end(), [&](const Column& c) {
      return AnsiSameText(c.Desc->FName, alias) || AnsiSameText(c.Field->FieldName(), alias);
    });
  };
  // A single counter across all columns keeps aliases unique among themselves. With columns "a b",
  // "c1" and "x y", the first tries c1, finds it taken and gets c2, and the third gets c3.
  int aliases = 0;
  for (Column& c : columns) {
    if (IsValidFieldName(c.Desc->FName)) continue;
    do {
      c.Alias = u"c" + IntToStr(++aliases);
    } while (taken(c.Alias));
    // Rows write values under the alias, and the schema pairs that alias with the real name
    // (rs:name).
    c.AttrName = c.Alias;
  }
  return columns;
}

}  // namespace

// Gives the text form yyyy-mm-dd, with a four-digit zero-padded year.
String EncodeXMLDate(TDateTime value) {
  Word year, month, day;
  DecodeDate(value, year, month, day);
  return Padded(year, 4) + u'-' + Padded(month, 2) + u'-' + Padded(day, 2);
}

String EncodeXMLTime(TDateTime value) {
  Word hour, minute, second, msec;
  DecodeTime(value, hour, minute, second, msec);
  String text = Padded(hour, 2) + u':' + Padded(minute, 2) + u':' + Padded(second, 2);
  // Milliseconds as a fraction of the second, where there are any.
  if (msec != 0) text += u'.' + Padded(msec, 3);
  return text;
}

// The date and time are joined by 'T', with no time zone.
String EncodeXMLDateTime(TDateTime value) { return EncodeXMLDate(value) + u'T' + EncodeXMLTime(value); }

// Skips any name already on the open start tag, so the writer's own attributes win over kept ones
// and none is written twice. It must run while that start tag is still open, because
// WriteAttributeString throws otherwise.
void WriteKeptAttributes(XmlTextWriter& writer, const TXmlAttributes& attributes) {
  for (const auto& [name, value] : attributes) {
    if (!writer.HasAttribute(name)) writer.WriteAttributeString(name, value);
  }
}

void WriteKeptElement(XmlTextWriter& writer, const TXmlKeptElement& element) {
  // A kept element with no name is a text node. WriteString writes raw text, so the text is
  // encoded here.
  if (element.Name.empty()) {
    writer.WriteString(XMLEncode(element.Text));
    return;
  }
  writer.WriteStartElement(element.Name);
  WriteKeptAttributes(writer, element.Attributes);
  if (!element.Text.empty()) writer.WriteString(XMLEncode(element.Text));
  for (const TXmlKeptElement& child : element.Children) WriteKeptElement(writer, child);
  writer.WriteEndElement();
}

// Writes onto the open s:datatype start tag; the alias does not affect the type.
void TDataSetService::WriteFieldXMLDataType(TField* field, TFieldDesc* fieldDesc, XmlTextWriter& writer,
                                            const String& /*alias*/) {
  const TFieldDesc& d = *fieldDesc;
  auto attr = [&](const char16_t* name, const String& value) { writer.WriteAttributeString(name, value); };
  auto type = [&](const char16_t* dtType) { attr(u"dt:type", dtType); };
  auto dbType = [&](const char16_t* value) { attr(u"rs:dbtype", value); };
  auto maxLength = [&](Integer value) { attr(u"dt:maxLength", IntToStr(value)); };
  auto precision = [&](Integer value) { attr(u"rs:precision", IntToStr(value)); };
  auto scale = [&] { attr(u"rs:scale", IntToStr(d.FScale)); };
  // Only variable-length blob data is marked long.
  auto isLong = [&] {
    if (d.FIsBlob && !d.FFixed) attr(u"rs:long", u"true");
  };
  switch (d.FDataType) {
    case dtUnknown: case dtVariant:
      type(u"string");
      break;
    case dtString: case dtExtString: case dtMemo:
      type(u"string");
      if (d.FDataType == dtMemo) attr(u"dt:maxLength", MaxLongLength);
      else maxLength(d.FLength);
      dbType(u"str");
      isLong();
      break;
    case dtWideString: case dtExtWideString: case dtWideMemo:
      type(u"string");
      if (d.FDataType == dtWideMemo) attr(u"dt:maxLength", MaxLongLength);
      else maxLength(d.FLength);
      isLong();
      break;
    case dtInt8: case dtUInt8: case dtUInt16: case dtUInt32:
      // For these integer types both the size and the precision come from the description.
      type(d.FDataType == dtInt8 ? u"i1" : d.FDataType == dtUInt8 ? u"ui1" : d.FDataType == dtUInt16 ? u"ui2" : u"ui4");
      maxLength(d.FSize);
      precision(d.FLength);
      break;
    // The precisions 5, 10 and 19 are the digit counts of the largest value of each type.
    case dtInt16: type(u"i2"); maxLength(d.FSize); precision(5); break;
    case dtInt32: type(u"int"); maxLength(d.FSize); precision(10); break;
    case dtInt64: type(u"i8"); maxLength(d.FSize); precision(19); break;
    case dtUInt64: type(u"ui8"); maxLength(d.FSize); precision(19); break;
    case dtSingle: case dtFloat: case dtExtended:
      // A value wider than 7 digits or 4 bytes is a float of its own size. Otherwise it is r4 with
      // maxLength 4: a single with FSize 4 and FLength 7 becomes r4, and a double with FSize 8
      // becomes float.
      if (d.FLength > 7 || d.FSize > 4) {
        type(u"float");
        maxLength(d.FSize);
      } else {
        type(u"r4");
        maxLength(4);
      }
      precision(d.FLength);
      break;
    case dtCurrency: case dtBCD:
      type(u"number");
      dbType(u"currency");
      maxLength(d.FSize);
      // An exact currency (BCD) declares its scale, which tells it from a
      // currency of doubles when it is read back.
      if (d.FDataType == dtBCD) scale();
      precision(d.FLength);
      break;
    case dtFMTBCD:
      type(u"number");
      dbType(u"numeric");
      maxLength(d.FSize);
      scale();
      precision(d.FLength);
      break;
    case dtDate: case dtTime: case dtDateTime: case dtSQLTimeStamp:
      type(d.FDataType == dtDate ? u"date" : d.FDataType == dtTime ? u"time" : u"datetime");
      // Only datetime and timestamp carry a dbtype; date and time go by dt:type alone.
      if (d.FDataType == dtDateTime) dbType(u"variantdate");
      if (d.FDataType == dtSQLTimeStamp) dbType(u"timestamp");
      maxLength(d.FSize);
      scale();
      precision(d.FLength);
      break;
    case dtBoolean:
      type(u"boolean");
      maxLength(d.FSize);
      break;
    case dtBytes: case dtVarBytes: case dtExtVarBytes: case dtBlob:
      type(u"bin.hex");
      if (d.FDataType == dtBlob) attr(u"dt:maxLength", MaxLongLength);
      else maxLength(d.FLength);
      isLong();
      break;
    case dtGuid:
      type(u"uuid");
      // The braced text form of a GUID is 38 characters long.
      maxLength(38);
      break;
    default:
      // Any other data type is reported through the dataset as not supported.
      FDataSet->DatabaseError(DBMessages::SDataTypeNotSupported);
  }
  // Unknown and variant columns never get rs:fixedlength, even when the description is fixed.
  if (d.FFixed && d.FDataType != dtUnknown && d.FDataType != dtVariant) attr(u"rs:fixedlength", u"true");
  if (field->Required() && !field->ReadOnly()) attr(u"rs:maybenull", u"false");
}

// Writes onto the open s:AttributeType start tag. With an alias, name holds the alias and rs:name
// the real name, which is how the rows' alias attribute is mapped back to its column.
void TDataSetService::WriteFieldXMLAttributeType(TField* field, TFieldDesc* fieldDesc, XmlTextWriter& writer,
                                                 const String& alias) {
  auto attr = [&](const char16_t* name, const String& value) { writer.WriteAttributeString(name, value); };
  attr(u"name", alias.empty() ? fieldDesc->FName : alias);
  if (!alias.empty()) attr(u"rs:name", fieldDesc->FName);
  attr(u"rs:number", IntToStr(field->FieldNo()));
  if (!field->Required() && !field->ReadOnly()) attr(u"rs:nullable", u"true");
  if (!field->ReadOnly()) attr(u"rs:writeunknown", u"true");
  // A base column is named only for data descriptions that have an actual name.
  if (fieldDesc->FFieldDescKind == fdkData && !fieldDesc->FActualName.empty()) {
    attr(u"rs:basecolumn", fieldDesc->FActualName);
  }
  if (fieldDesc->FIsKey) attr(u"rs:keycolumn", u"true");
  if (fieldDesc->FIsAutoIncrement) attr(u"rs:autoincrement", u"true");
}

String TDataSetService::GetFieldXMLValue(TField* field, TFieldDesc* fieldDesc) {
  // Every number as the loader reads it back: "." whatever the user's
  // formats, a double (or single) as its shortest text, a currency by its
  // own digits.
  char digits[PointNumberRoom];
  const TFieldDesc& d = *fieldDesc;
  switch (d.FDataType) {
    case dtSingle:
      // Narrowing to float gives the shortest text that reads back as the same single.
      return String(digits, PutPointSingle(digits, static_cast<float>(field->AsFloat())));
    case dtFloat: case dtExtended:
      return String(digits, PutPointDouble(digits, field->AsFloat()));
    case dtCurrency:
      // dtCurrency is held as a double and goes out through AsFloat, whereas dtBCD uses the exact
      // currency value.
      return String(digits, PutPointMoney(digits, field->AsFloat()));
    case dtBCD:
      return String(digits, PutPointCurrency(digits, field->AsCurrency()));
    case dtFMTBCD:
      return BcdToStr(field->AsBCD(), u'.');
    case dtDate: return EncodeXMLDate(field->AsDateTime());
    case dtTime: return EncodeXMLTime(field->AsDateTime());
    case dtDateTime: case dtSQLTimeStamp: return EncodeXMLDateTime(field->AsDateTime());
    case dtBoolean: return field->AsBoolean() ? u"True" : u"False";
    // Hex text, matching the bin.hex type declared in the schema.
    case dtBytes: case dtVarBytes: case dtExtVarBytes: case dtBlob: return BytesToHex(field->AsBytes());
    default: return field->AsString();
  }
}

void TDataSetService::SaveToXML(TStream& destination) {
  TMemDataSet& dataSet = *FDataSet;
  const bool wasActive = dataSet.Active();
  dataSet.DisableControls();
  TBookmark bookmark;
  // Restores the active state first and returns to the bookmark only if the dataset was open
  // before. Errors are swallowed so that EnableControls always balances the DisableControls above,
  // whether the save ends normally or by an exception.
  TScopeExit restore([&] {
    try {
      dataSet.SetActive(wasActive);
      if (wasActive && !bookmark.empty()) dataSet.GotoBookmark(bookmark);
    } catch (...) {
    }
    dataSet.EnableControls();
  });
  // A closed dataset is opened for the save and closed again by the restore step.
  dataSet.Open();
  bookmark = dataSet.GetBookmark();

  // UTF-8 with no byte-order mark, per StreamWriter.
  StreamWriter sink(destination, CP_UTF8);
  XmlTextWriter writer(sink);
  // With single quotes, attribute values hold that character only as a reference, because values
  // are encoded. HasAttribute relies on this.
  writer.SetQuoteChar(u'\'');
  writer.SetFormatting(fmtIndented);
  writer.SetIndentation(2);
  writer.SetIndentChar(u' ');

  // Prefixed names are written literally, so the namespace prefixes are declared here as plain
  // attributes.
  writer.WriteStartElement(u"xml");
  writer.WriteAttributeString(u"xmlns:s", u"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
  writer.WriteAttributeString(u"xmlns:dt", u"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
  writer.WriteAttributeString(u"xmlns:rs", u"urn:schemas-microsoft-com:rowset");
  writer.WriteAttributeString(u"xmlns:z", u"#RowsetSchema");
  writer.WriteStartElement(u"s:Schema");
  writer.WriteAttributeString(u"id", u"RowsetSchema");
  writer.WriteStartElement(u"s:ElementType");
  writer.WriteAttributeString(u"name", u"row");
  writer.WriteAttributeString(u"content", u"eltOnly");
  writer.WriteAttributeString(u"rs:updatable", u"true");
  // What the document the dataset was read from held beyond its columns and
  // rows goes back where it stood.
  const TXmlRowsetKept* kept = dataSet.XmlRowsetKept();
  // Kept attributes are looked up by the column's real name; the result is null when there are
  // none.
  auto keptOf = [](const auto& map, const String& name) -> const TXmlAttributes* {
    auto it = map.find(name);
    return it != map.end() ? &it->second : nullptr;
  };
  // Written after the writer's own attributes, so any that share a name are skipped.
  if (kept != nullptr) WriteKeptAttributes(writer, kept->RowTypeAttributes);

  // No element has been closed yet, so all text written so far is still buffered in the writer. A
  // refusal from here to the checks below puts nothing into the stream.
  const std::vector<Column> columns = XmlColumns(dataSet);
  // A rowset reader takes a document without columns for one that is no
  // rowset, so such a file would not open again.
  if (columns.empty()) throw Exception(SNoColumns);
  // A name is written whole (under an alias where it is not a valid name),
  // or the save is refused before the file is touched.
  for (size_t i = 0; i < columns.size(); ++i) {
    const String& name = columns[i].Desc->FName;
    if (const size_t at = FirstNonXmlCharacter(name); at != StringView::npos)
      throw Exception(Format(SNonXmlName, {static_cast<Integer>(i + 1), name, UInt64{name[at]}}));
  }
  if (kept != nullptr) {
    CheckKeptAttributes(kept->RowTypeAttributes, u"s:ElementType");
    for (const auto& [name, attributes] : kept->ColumnAttributes) CheckKeptAttributes(attributes, u"s:AttributeType");
    for (const auto& [name, attributes] : kept->TypeAttributes) CheckKeptAttributes(attributes, u"s:datatype");
    // Every kept part is checked before any column is written, so a bad one refuses the save as a
    // whole.
    CheckKept(kept->NestedSchema, 0);
  }
  for (const Column& c : columns) {
    writer.WriteStartElement(u"s:AttributeType");
    // Holds attributes only, so the matching WriteEndElement closes it as " />".
    WriteFieldXMLAttributeType(c.Field, c.Desc, writer, c.Alias);
    if (kept != nullptr) {
      if (const TXmlAttributes* more = keptOf(kept->ColumnAttributes, c.Desc->FName)) WriteKeptAttributes(writer, *more);
    }
    writer.WriteStartElement(u"s:datatype");
    WriteFieldXMLDataType(c.Field, c.Desc, writer, c.Alias);
    if (kept != nullptr) {
      if (const TXmlAttributes* more = keptOf(kept->TypeAttributes, c.Desc->FName)) WriteKeptAttributes(writer, *more);
    }
    writer.WriteEndElement();
    writer.WriteEndElement();
  }
  if (kept != nullptr) {
    // Nested schema elements kept from the read go after the columns and before s:extends.
    for (const TXmlKeptElement& nested : kept->NestedSchema) WriteKeptElement(writer, nested);
  }
  writer.WriteStartElement(u"s:extends");
  writer.WriteAttributeString(u"type", u"rs:rowbase");
  writer.WriteEndElement();
  // These two calls close s:ElementType and then s:Schema.
  writer.WriteEndElement();
  writer.WriteEndElement();
  writer.WriteStartElement(u"rs:data");

  // Computed once so that rows do not search an empty map.
  const bool rowChildren = kept != nullptr && !kept->RowChildren.empty();
  // Rows start from the first record whatever the current position; the bookmark restores the
  // position afterwards.
  dataSet.First();
  for (Integer row = 1; !dataSet.Eof(); ++row) {
    writer.WriteStartElement(u"z:row");
    for (const Column& c : columns) {
      // A null value gets no attribute at all, which tells it apart from an empty string.
      if (c.Field->IsNull()) continue;
      const String value = GetFieldXMLValue(c.Field, c.Desc);
      // Written as a reference such a character would make the document one
      // that other readers refuse; left out, the value would be changed.
      if (const size_t at = FirstNonXmlCharacter(value); at != StringView::npos)
        throw Exception(Format(SNonXmlCharacter, {row, c.Field->FieldName(), UInt64{value[at]}}));
      writer.WriteAttributeString(c.AttrName, value);
    }
    if (rowChildren) {
      // Kept children are matched to rows by the record key, not by row number, so they follow the
      // row after sorting or deletions.
      auto it = kept->RowChildren.find(dataSet.ActiveRecordKey());
      if (it != kept->RowChildren.end()) {
        CheckKept(it->second, row);
        for (const TXmlKeptElement& child : it->second) WriteKeptElement(writer, child);
      }
    }
    // A row with attributes and nothing else closes as " />"; a row with kept children gets an end
    // tag.
    writer.WriteEndElement();
    dataSet.Next();
  }
  // These two calls close rs:data and then the root element.
  writer.WriteEndElement();
  writer.WriteEndElement();
  // Flushes the StreamWriter here, so a write failure surfaces as an exception from SaveToXML.
  writer.Close();
}

void TMemDataSet::SaveToXML(TStream& destination) { DataSetService()->SaveToXML(destination); }

void TMemDataSet::SaveToXML(const String& fileName) {
  // Commit is reached only when the whole document was written without an exception.
  TSafeFileWriter file(fileName);
  SaveToXML(file.Stream());
  file.Commit();
}
