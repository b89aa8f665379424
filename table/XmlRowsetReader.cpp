// Reading XML rowset files: the schema into column definitions, the rows
// into records of the open table.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/rtl/Variant.h"
#include "platform/db/DBConsts.h"
#include "table/FieldDesc.h"
#include "table/MemDataSet.h"
#include "table/MemFieldWriter.h"
#include "table/XmlRowset.h"

const char16_t SInvalidXMLDocument[] = u"Invalid XML document";

namespace {

constexpr char16_t SFieldSizeTooLarge[] = u"Size %d of column '%s' is above the largest the table can hold (%d)";
constexpr char16_t SValueTooLong[] = u"Row %d, column '%s' holds a value longer than its size (%d)";
constexpr char16_t SNoSuchColumn[] = u"Row %d has the attribute '%s' (line %d), which names no column of the rowset";
constexpr char16_t SNotARow[] = u"The XML rowset holds <%s> (line %d) among its rows, which is no row";
constexpr char16_t SInvalidDateEncode[] = u"Invalid argument to date encode";
constexpr char16_t SNumericDeclaration[] =
    u"Column '%s' declares precision %d and scale %d, which no numeric column holds";
constexpr char16_t SNumberPastPrecision[] =
    u"Row %d, column '%s' holds %s, which its declared precision %d and scale %d cannot hold";
constexpr char16_t SCharNotInCodePage[] =
    u"Row %d, column '%s' holds the character '%s' (U+%.4x), which its 8-bit text (code page %d) cannot hold";
constexpr char16_t SInRow[] = u" (row %d, column '%s')";
// 2^128 - 2^103: half a step past the largest single.
constexpr double kSingleRoundsDown = 3.4028235677973366e38;
// Sizes are 16-bit in the record layout and in VTD files.
constexpr Integer MaxColumnSize = 0xFFFF;

[[noreturn]] void InvalidDocument() { throw Exception(SInvalidXMLDocument); }

[[noreturn]] void NotARowset(StringView missing) {
  throw Exception(Format(u"The XML document is not a rowset: it has no %s", {String(missing)}));
}

// No name or value of a table holds U+0000 (texts end at it): a document
// that has one is not a rowset this table could keep whole.
const String& Checked(const String& text) {
  if (text.find(u'\0') != String::npos) InvalidDocument();
  return text;
}

bool IsElement(const TXmlReader& reader, StringView name) {
  return reader.NodeType() == ntElement && SameText(reader.Name(), name);
}

// The platform's text-to-boolean conversion: "true"/"false" in any case, or
// a number (non-zero is true).
bool TextToBool(const String& text) { return Variant(text).AsBoolean(); }

// The texts a writer gives a boolean, read without a Variant made of each;
// false for any other, which the field's own reading takes.
bool WrittenBoolean(StringView value, bool& truth) {
  truth = value == u"True" || value == u"true" || value == u"1";
  return truth || value == u"False" || value == u"false" || value == u"0";
}

// A "dt:maxLength" value: read as a float, rounded, and kept to 31 bits.
Integer MaxLengthValue(const String& text) {
  double value = std::round(StrToFloat(text));
  // Out of every range: as large as 31 bits go, which no sized column takes.
  if (!(std::fabs(value) < 9.2e18)) return 0x7FFFFFFF;
  return static_cast<Integer>(static_cast<Cardinal>(static_cast<Int64>(value)) & 0x7FFFFFFFu);
}

// Sizes that shape the record; the others (blobs, variants) carry nothing.
bool SizeShapesRecord(TFieldType type) {
  switch (type) {
    case ftString: case ftFixedChar: case ftWideString: case ftBytes: case ftVarBytes: case ftGuid:
      return true;
    default:
      return false;
  }
}

bool KeepsMaxLength(TFieldType type) {
  switch (type) {
    case ftString: case ftBCD: case ftBytes: case ftVarBytes: case ftBlob: case ftMemo: case ftFixedChar:
    case ftWideString: case ftVariant: case ftGuid: case ftTimeStamp: case ftFMTBcd: case ftWideMemo:
      return true;
    default:
      return false;
  }
}

// The digit at position pos of text, or "Invalid XML document".
int GetNext(StringView text, size_t pos) {
  if (pos >= text.size() || text[pos] < u'0' || text[pos] > u'9') InvalidDocument();
  return text[pos] - u'0';
}

int Digits(StringView text, size_t pos, size_t count) {
  int value = 0;
  for (size_t i = 0; i < count; ++i) value = value * 10 + GetNext(text, pos + i);
  return value;
}

void ConvertDate(StringView text, int& year, int& month, int& day) {
  if (!text.empty() && text[0] == u'-') text.remove_prefix(1);
  year = Digits(text, 0, 4);
  month = Digits(text, 5, 2);
  day = Digits(text, 8, 2);
}

// hh:mm:ss with an optional fraction of the second, kept to the millisecond.
void ConvertTime(StringView text, int& hour, int& minute, int& second, int& msec) {
  if (text.size() < 8) InvalidDocument();
  hour = Digits(text, 0, 2);
  minute = Digits(text, 3, 2);
  second = Digits(text, 6, 2);
  msec = 0;
  if (text.size() > 9 && text[8] == u'.') {
    int scale = 100;
    for (size_t i = 9; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && scale > 0; ++i, scale /= 10)
      msec += (text[i] - u'0') * scale;
  }
}

TDateTime EncodeXMLParts(int year, int month, int day, int hour, int minute, int second, int msec = 0) {
  TDateTime result;
  if (!TryEncodeDateTime(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day),
                         static_cast<Word>(hour), static_cast<Word>(minute), static_cast<Word>(second),
                         static_cast<Word>(msec), result)) {
    throw EConvertError(SInvalidDateEncode);
  }
  return result;
}

// Two hexadecimal digits a byte; CR, LF, TAB and blanks between them (a
// value split over lines, which an attribute's normalisation makes blanks)
// are skipped.
std::vector<Byte> DecodeBinHex(StringView text) {
  std::vector<Byte> bytes;
  bytes.reserve(text.size() / 2);
  int high = -1;
  for (WideChar c : text) {
    if (c == u'\r' || c == u'\n' || c == u'\t' || c == u' ') continue;
    int digit = c >= u'0' && c <= u'9' ? c - u'0'
                : c >= u'a' && c <= u'f' ? c - u'a' + 10
                : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                         : -1;
    if (digit < 0) InvalidDocument();
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<Byte>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) InvalidDocument();
  return bytes;
}

// A number written with "." in the user's own form.
String LocalNumber(StringView value) {
  String text(value);
  ChangeDecimalSeparator(text, u'.', FormatSettings.DecimalSeparator);
  return text;
}

// The rowset format's own data types, as a column declares them without a
// database type: the table's type for each; dtUnknown for others.
TDataType PlainXmlDataType(StringView dtType) {
  struct Row {
    const char16_t* DtType;
    TDataType Type;
  };
  static constexpr Row Rows[] = {
      {u"datetime", dtDateTime}, {u"datetime.tz", dtDateTime}, {u"date", dtDate}, {u"time", dtTime},
      {u"time.tz", dtTime},      {u"int", dtInt32},            {u"i4", dtInt32},  {u"i2", dtInt16},
      {u"i1", dtInt8},           {u"i8", dtInt64},             {u"ui1", dtUInt8}, {u"ui2", dtUInt16},
      {u"ui4", dtUInt32},        {u"ui8", dtInt64},            {u"r4", dtSingle}, {u"r8", dtFloat},
      {u"float", dtFloat},       {u"number", dtFloat},         {u"fixed.14.4", dtCurrency},
      {u"boolean", dtBoolean},   {u"uuid", dtGuid},            {u"bin.hex", dtBlob},
  };
  for (const Row& row : Rows) {
    if (dtType == row.DtType) return row.Type;
  }
  return dtUnknown;
}

TXmlAttributes AttributesOf(TXmlReader& reader) {
  TXmlAttributes attributes;
  for (int i = 0; i < reader.AttributeCount(); ++i) {
    reader.MoveToAttribute(i);
    attributes.emplace_back(reader.Name(), reader.Value());
  }
  return attributes;
}

bool IsBlank(StringView text) {
  return std::all_of(text.begin(), text.end(), [](WideChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
}

// Keeps the content of the element the reader stands on, a start tag that is
// not empty, up to its end tag: its child elements whole, with theirs, and
// text other than blanks. rows counts the elements kept at every level.
// Input that ends first is a document cut short; elements nested deeper
// than any rowset nests its rows (kept elements are written and freed level
// by level) are no rowset either.
std::vector<TXmlKeptElement> ReadKeptContent(TXmlReader& reader, Int64& rows) {
  constexpr size_t MaxKeptDepth = 256;
  std::vector<TXmlKeptElement> content;
  std::vector<TXmlKeptElement*> open;  // stable: an open element's siblings come after it closes
  while (reader.Read()) {
    switch (reader.NodeType()) {
      case ntElement: {
        TXmlKeptElement element;
        element.Name = reader.Name();
        const bool empty = reader.IsEmptyElement();
        element.Attributes = AttributesOf(reader);
        std::vector<TXmlKeptElement>& siblings = open.empty() ? content : open.back()->Children;
        siblings.push_back(std::move(element));
        ++rows;
        if (!empty) {
          if (open.size() >= MaxKeptDepth) InvalidDocument();
          open.push_back(&siblings.back());
        }
        break;
      }
      case ntEndElement:
        if (open.empty()) return content;
        open.pop_back();
        break;
      case ntText:
        if (IsBlank(reader.Value())) break;
        if (open.empty()) {
          // Text beside the child elements: kept as a nameless element.
          content.push_back(TXmlKeptElement{String(), {}, reader.Value(), {}});
        } else {
          open.back()->Text += reader.Value();
        }
        break;
      default:
        break;
    }
  }
  InvalidDocument();
}

// The precision kept for a column of the given type: one that would make
// the table's slot narrower than the declared type (an "i2" of 1 to 4
// digits would be a byte, an "i8" of 1 to 10 digits four bytes) or declare
// a single of more digits than it holds (saved as a double) is the type's
// own; a length outside what the table keeps is none.
Integer KeptPrecision(TFieldType type, Integer precision) {
  switch (type) {
    case ftSmallint: case ftLargeint: return 0;
    case ftSingle: return precision >= 0 && precision <= 7 ? precision : 0;
    default: return precision >= 0 && precision <= 0xFFFF ? precision : 0;
  }
}

// The definition made from one "s:AttributeType" and its "s:datatype".
TXmlRowsetColumn ReadColumn(TXmlReader& reader, TXmlAliasList& aliases, TMemDataSet& dataSet,
                            const TXmlColumnNeeds& needs) {
  TXmlRowsetColumn column;
  String name, rsName;
  bool hasRsName = false;
  for (int i = 0; i < reader.AttributeCount(); ++i) {
    reader.MoveToAttribute(i);
    String attr = LowerCase(reader.Name());
    if (attr == u"name") {
      name = Checked(reader.Value());
    } else if (attr == u"rs:name") {
      rsName = Checked(reader.Value());
      hasRsName = true;
    } else {
      column.ColumnAttributes.emplace_back(reader.Name(), reader.Value());
    }
  }
  column.Spec.Name = hasRsName ? rsName : name;
  if (hasRsName) aliases.emplace_back(rsName, name);

  bool found = false;
  while (!found && reader.Read()) found = IsElement(reader, u"s:datatype");
  if (!found) InvalidDocument();

  bool isLong = false, hasMaxLength = false, hasScale = false;
  Integer maxLength = 0, precision = 0, scale = 0;
  String dtType, dbType;
  for (int i = 0; i < reader.AttributeCount(); ++i) {
    reader.MoveToAttribute(i);
    String attr = LowerCase(reader.Name());
    const String& value = reader.Value();
    if (attr == u"rs:fixedlength") column.Fixed = TextToBool(value);
    else if (attr == u"rs:maybenull") column.Required = !TextToBool(value);
    else if (attr == u"dt:maxlength") {
      maxLength = MaxLengthValue(value);
      hasMaxLength = true;
    } else if (attr == u"rs:precision") precision = StrToInt(value);
    else if (attr == u"rs:scale") {
      scale = StrToInt(value);
      hasScale = true;
    }
    else if (attr == u"dt:type") dtType = LowerCase(value);
    else if (attr == u"rs:dbtype") dbType = LowerCase(value);
    else if (attr == u"rs:long") isLong = TextToBool(value);
    else column.TypeAttributes.emplace_back(reader.Name(), value);
  }
  if (dtType.empty() && dbType.empty()) InvalidDocument();
  const bool noDbType = dbType.empty();
  if (!hasMaxLength && noDbType) dbType = u"variant";

  TDataType dataType = FieldTypeFromXML(dtType, dbType, isLong);
  // The table's own exact currency column (a BCD of four decimals at most)
  // is a currency with its scale declared; a currency without one is a
  // double.
  if (dataType == dtCurrency && dtType == u"number" && hasScale && scale >= 0 && scale <= 4) dataType = dtBCD;
  // Other programs write a column's type as the rowset's plain data type
  // alone ("dateTime", "int"), with neither a database type nor a length.
  if (dataType == dtUnknown && noDbType) dataType = FieldTypeFromXML(dtType, u"", isLong);
  if (dataType == dtUnknown && noDbType) dataType = PlainXmlDataType(dtType);
  if (dataType == dtUnknown) {
    dataSet.DatabaseError(String(DBMessages::SDataTypeNotSupported) + u" (column '" + column.Spec.Name + u"', dt:type '" + dtType +
                          u"'" + (noDbType ? String() : u", rs:dbtype '" + dbType + u"'") + u")");
  }
  TFieldType type = dataSet.GetFieldType(dataType);
  Integer size = KeepsMaxLength(type) && !isLong ? maxLength : 0;
  if (size > MaxColumnSize) {
    if (SizeShapesRecord(type)) {
      dataSet.DatabaseError(Format(SFieldSizeTooLarge, {size, column.Spec.Name, MaxColumnSize}));
    }
    size = 0;
  }
  if (type == ftBytes && !column.Fixed) type = ftVarBytes;
  const auto need = needs.find(column.Spec.Name);
  if (need != needs.end() && need->second.Wide) {
    // Its values hold characters the 8-bit text lacks: wide text keeps them.
    if (type == ftString) type = ftWideString;
    if (type == ftMemo) type = ftWideMemo;
  }
  column.Spec.Type = type;
  column.Spec.Size = size;
  if (type == ftBCD || type == ftFMTBcd) {
    if (precision < 0 || scale < 0 || precision > 0xFFFF || scale > MaxFMTBcdScale ||
        (type == ftFMTBcd && precision > 0 && scale > precision)) {
      dataSet.DatabaseError(Format(SNumericDeclaration, {column.Spec.Name, precision, scale}));
    }
    if (need != needs.end() && need->second.Whole + need->second.Scale > 0) {
      scale = std::max(scale, need->second.Scale);
      if (type == ftFMTBcd) precision = std::max(precision, need->second.Whole + scale);
    }
    column.Spec.Precision = precision;
    column.Spec.Size = scale;
  } else if (FieldDefKeepsPrecision(type)) {
    column.Spec.Precision = KeptPrecision(type, precision);
  }
  return column;
}

}  // namespace

bool IsValidFieldName(StringView name) {
  for (size_t i = 0; i < name.size(); ++i) {
    WideChar c = name[i];
    bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    bool digit = c >= u'0' && c <= u'9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

TDataType FieldTypeFromXML(StringView dtType, StringView dbType, bool isLong) {
  struct Row {
    const char16_t* DtType;
    const char16_t* DbType;  // "" for none
    TDataType IfLong;
    TDataType IfShort;
  };
  static constexpr Row Rows[] = {
      {u"i8", u"", dtInt64, dtInt64},
      {u"bin.hex", u"", dtBlob, dtBytes},
      {u"boolean", u"", dtBoolean, dtBoolean},
      {u"string", u"variant", dtVariant, dtVariant},
      {u"string", u"", dtWideMemo, dtWideString},
      {u"string", u"str", dtMemo, dtString},
      {u"string", u"string", dtMemo, dtString},
      {u"i8", u"currency", dtCurrency, dtCurrency},
      {u"number", u"currency", dtCurrency, dtCurrency},
      {u"datetime", u"variantdate", dtDateTime, dtDateTime},
      {u"date", u"", dtDate, dtDate},
      {u"time", u"", dtTime, dtTime},
      {u"datetime", u"timestamp", dtDateTime, dtDateTime},
      {u"number", u"decimal", dtCurrency, dtCurrency},
      {u"float", u"", dtFloat, dtFloat},
      {u"extended", u"", dtExtended, dtExtended},
      {u"uuid", u"", dtGuid, dtGuid},
      {u"number", u"numeric", dtFMTBCD, dtFMTBCD},
      {u"r4", u"", dtSingle, dtSingle},
      {u"i2", u"", dtInt16, dtInt16},
      {u"ui2", u"", dtUInt16, dtUInt16},
      {u"i1", u"", dtInt8, dtInt8},
      {u"ui1", u"", dtUInt8, dtUInt8},
      {u"int", u"", dtInt32, dtInt32},
      {u"ui4", u"", dtUInt32, dtUInt32},
      {u"ui8", u"", dtInt64, dtInt64},
  };
  for (const Row& row : Rows) {
    if (dtType == row.DtType && dbType == row.DbType) return isLong ? row.IfLong : row.IfShort;
  }
  return dtUnknown;
}

void ChangeDecimalSeparator(String& text, WideChar oldSeparator, WideChar newSeparator) {
  if (oldSeparator == newSeparator) return;
  size_t pos = text.find(oldSeparator);
  if (pos != String::npos) text[pos] = newSeparator;
}

TDateTime DecodeXMLDateTime(StringView value) {
  // "T" between the date and the time, or a blank as other writers put it.
  size_t t = value.find_first_of(u"T ");
  int year, month, day, hour = 0, minute = 0, second = 0, msec = 0;
  ConvertDate(value.substr(0, t), year, month, day);
  if (t != StringView::npos) ConvertTime(value.substr(t + 1), hour, minute, second, msec);
  return EncodeXMLParts(year, month, day, hour, minute, second, msec);
}

TDateTime DecodeXMLTime(StringView value) {
  int hour, minute, second, msec;
  ConvertTime(value, hour, minute, second, msec);
  return EncodeXMLParts(1000, 1, 1, hour, minute, second, msec);
}

std::vector<TXmlRowsetColumn> ReadFieldDefsXML(TXmlReader& reader, TXmlAliasList& aliases, TMemDataSet& dataSet,
                                               TXmlRowsetKept& kept, const TXmlColumnNeeds& needs) {
  std::vector<TXmlRowsetColumn> columns;
  int rowDepth = -1;  // depth of the row's "s:ElementType", -1 before it
  bool schema = false;
  while (reader.Read()) {
    if (reader.NodeType() == ntEndElement && SameText(reader.Name(), u"s:Schema")) break;
    if (IsElement(reader, u"s:Schema")) {
      schema = true;
      if (reader.IsEmptyElement()) break;
    }
    if (IsElement(reader, u"s:ElementType")) {
      if (rowDepth < 0) {
        rowDepth = reader.Depth();
        for (auto& attribute : AttributesOf(reader)) {
          const String name = LowerCase(attribute.first);
          if (name != u"name" && name != u"content") kept.RowTypeAttributes.push_back(std::move(attribute));
        }
      } else if (reader.Depth() > rowDepth) {
        // A nested rowset (a child table of each row) is a column the
        // table cannot hold: its schema is kept whole to be written back
        // with its rows.
        TXmlKeptElement nested;
        nested.Name = reader.Name();
        const bool empty = reader.IsEmptyElement();
        nested.Attributes = AttributesOf(reader);
        Int64 elements = 0;
        if (!empty) nested.Children = ReadKeptContent(reader, elements);
        kept.NestedSchema.push_back(std::move(nested));
      }
      continue;
    }
    if (IsElement(reader, u"s:AttributeType")) columns.push_back(ReadColumn(reader, aliases, dataSet, needs));
  }
  if (!schema) NotARowset(u"schema (s:Schema)");
  if (columns.empty()) NotARowset(u"column (s:AttributeType in s:Schema)");
  return columns;
}

namespace {

bool PutXMLValueDirect(TMemFieldWriter& writer, Integer index, TField& field, const TFieldDesc& desc,
                       StringView value, std::string& scratch);

}  // namespace

void ProcessXMLData(TMemDataSet& dataSet, TXmlReader& reader, const TXmlAliasList& aliases, TXmlRowsetKept& kept) {
  struct Target {
    TField* Field;
    const TFieldDesc* Desc;
    Integer Index;  // in Fields()
  };
  // Attribute names met so far, matched exactly as written, in the order
  // met; rows mostly give them in the same order, so the names after the
  // last one matched are compared before any is looked up.
  std::vector<std::pair<String, Target>> seen;
  std::unordered_map<String, size_t> lookup;  // into seen
  size_t next = 0;
  Int64 row = 0;
  auto find = [&](const String& attrName) -> Target {
    for (size_t at = next; at < next + 2 && at < seen.size(); ++at) {
      if (seen[at].first == attrName) {
        next = at + 1;
        return seen[at].second;
      }
    }
    auto it = lookup.find(attrName);
    if (it == lookup.end()) {
      TField* field = dataSet.FindField(attrName);
      if (field == nullptr) {
        auto alias = std::find_if(aliases.begin(), aliases.end(), [&](const auto& a) { return a.second == attrName; });
        if (alias != aliases.end()) field = dataSet.FindField(alias->first);
      }
      const TFieldDesc* desc = field != nullptr ? dataSet.GetFieldDesc(field) : nullptr;
      if (desc == nullptr) throw Exception(Format(SNoSuchColumn, {row, attrName, reader.Line()}));
      seen.emplace_back(attrName, Target{field, desc, field->Index()});
      it = lookup.emplace(attrName, seen.size() - 1).first;
    }
    next = it->second + 1;
    return seen[it->second].second;
  };
  // Where nothing watches the rows, each goes straight into a record at
  // the store's end; a row with a value only its field's setter takes (a
  // refusal among them) is taken back and written through the dataset,
  // which gives that value's own outcome.
  TMemFieldWriter writer(dataSet);
  std::vector<Integer> all;
  for (TField* field : dataSet.Fields()) {
    if (field->FieldKind() == fkData) all.push_back(field->Index());
  }
  const bool direct = !all.empty() && writer.AppendsDirectly(all, true, true);
  TScopeExit endDirect([&] { writer.EndDirectRows(); });
  std::string scratch;
  // One row straight into the store; false, with nothing kept, where the
  // dataset must take it.
  auto putDirect = [&]() {
    if (!writer.BeginDirectRow()) return false;
    for (int i = 0; i < reader.AttributeCount(); ++i) {
      reader.MoveToAttribute(i);
      const Target target = find(reader.Name());
      if (!PutXMLValueDirect(writer, target.Index, *target.Field, *target.Desc, reader.Value(), scratch)) {
        writer.DropDirectRow();
        return false;
      }
    }
    if (writer.EndDirectRow()) return true;
    writer.DropDirectRow();
    return false;
  };
  bool data = false;
  int dataDepth = -1;  // of the open "rs:data", -1 outside it
  while (reader.Read()) {
    if (reader.NodeType() == ntEndElement && reader.Depth() == dataDepth) dataDepth = -1;
    if (reader.NodeType() != ntElement) continue;
    if (!IsElement(reader, u"z:row")) {
      if (IsElement(reader, u"rs:data")) {
        data = true;
        if (!reader.IsEmptyElement()) dataDepth = reader.Depth();
      } else if (dataDepth >= 0 && !SameText(reader.Prefix(), u"rs")) {
        // Where rows stand, what is no row would be lost without a word.
        throw Exception(Format(SNotARow, {reader.Name(), reader.Line()}));
      }
      continue;
    }
    ++row;
    next = 0;
    const bool hasContent = !reader.IsEmptyElement();
    // A row with content keeps it by its record, which Post gives.
    if (direct && !hasContent && putDirect()) continue;
    // The rows put in directly are numbered before the dataset adds one.
    if (direct) writer.EndDirectRows();
    next = 0;
    dataSet.Append();
    std::vector<TXmlKeptElement> children;
    try {
      for (int i = 0; i < reader.AttributeCount(); ++i) {
        reader.MoveToAttribute(i);
        Target target = find(reader.Name());
        try {
          SetXMLValueToField(*target.Field, *target.Desc, reader.Value(), static_cast<Integer>(row));
        } catch (EXmlColumnTooNarrow&) {
          throw;
        } catch (Exception& e) {
          // Whatever the value's column refuses, the refusal says where.
          if (!e.Message().starts_with(u"Row "))
            e.SetMessage(e.Message() + Format(SInRow, {row, target.Field->FieldName()}));
          throw;
        }
      }
      // The rows of a nested rowset stand inside their parent's row.
      if (hasContent) children = ReadKeptContent(reader, kept.NestedRowCount);
      dataSet.Post();
    } catch (...) {
      dataSet.Cancel();
      throw;
    }
    if (!children.empty()) kept.RowChildren[dataSet.ActiveRecordKey()] = std::move(children);
  }
  if (!data) NotARowset(u"data (rs:data)");
}

void MapRowsetNamespaces(TXmlReader& reader) {
  reader.MapNamespace(u"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882", u"s");
  reader.MapNamespace(u"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882", u"dt");
  reader.MapNamespace(u"urn:schemas-microsoft-com:rowset", u"rs");
  reader.MapNamespace(u"#RowsetSchema", u"z");
}

namespace {

// Digits after the point that a number's value has (its trailing zeros
// change nothing).
int FractionDigits(const TBcd& bcd) {
  const String text = BcdToStr(bcd, u'.');
  const size_t point = text.find(u'.');
  return point == String::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// Raises EXmlColumnTooNarrow when an 8-bit text column would keep "?" in
// place of a character of value (which does not come back from its bytes).
void CheckAnsiText(const TField& field, StringView value, Integer row) {
  if (AnsiToString(StringToAnsi(value)) == value) return;
  const size_t at = FirstCharNotInCodePage(value, AnsiCodePage());
  if (at == StringView::npos) return;
  const size_t length = at + 1 < value.size() && value[at] >= 0xD800 && value[at] <= 0xDBFF ? 2 : 1;
  TXmlColumnNeed need;
  need.Wide = true;
  throw EXmlColumnTooNarrow(Format(SCharNotInCodePage, {row, field.FieldName(), String(value.substr(at, length)),
                                                        UInt64{value[at]}, AnsiCodePage()}),
                            field.FieldName(), need);
}

// Fields whose text is read as a whole number and stored as one.
bool TakesWholeNumber(const TField& field) {
  switch (field.DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftShortint: case ftByte: case ftAutoInc: return true;
    default: return false;
  }
}

}  // namespace

void SetXMLValueToField(TField& field, const TFieldDesc& desc, StringView value, Integer row) {
  // The table would keep only the declared size of a longer text: the file
  // disagrees with its own schema, and a cut value is lost data.
  const bool sized = desc.FDataType == dtString || desc.FDataType == dtFixedChar || desc.FDataType == dtWideString ||
                     desc.FDataType == dtFixedWideChar;
  if (sized && desc.FLength > 0 && value.size() > desc.FLength)
    throw Exception(Format(SValueTooLong, {row, field.FieldName(), Integer{desc.FLength}}));
  switch (desc.FDataType) {
    case dtSingle: {
      // The shortest text of the largest singles reads as a double just
      // past them, which the single rounds to.
      double number = StrToFloat(LocalNumber(value));
      if (std::fabs(number) > FLT_MAX && std::fabs(number) < kSingleRoundsDown) number = std::copysign(FLT_MAX, number);
      field.SetAsFloat(number);
      return;
    }
    case dtFloat: case dtExtended:
      field.SetAsFloat(StrToFloat(LocalNumber(value)));
      return;
    // A currency column holds a double: read as one, so that every digit a
    // writer gave it, in any form, comes back.
    case dtCurrency:
      field.SetAsFloat(StrToFloat(LocalNumber(value)));
      return;
    case dtBCD: {
      // Exact, in any form a number is written; past four decimals rounded
      // as a currency is. Past the currency range: the platform's message.
      // Decimals past the declared scale (and within four) are no value to
      // round: the column as declared is too narrow for it.
      const String text = LocalNumber(value);
      TBcd bcd;
      Currency currency;
      const bool exact = TryStrToBcd(text, bcd, FormatSettings.DecimalSeparator);
      if (exact && (bcd.SignSpecialPlaces & 0x3F) > desc.FScale && desc.FScale < 4 &&
          FractionDigits(bcd) > desc.FScale) {
        TXmlColumnNeed need;
        need.Scale = std::min(FractionDigits(bcd), 4);
        throw EXmlColumnTooNarrow(Format(SNumberPastPrecision, {row, field.FieldName(), String(value),
                                                                Integer{desc.FLength}, Integer{desc.FScale}}),
                                  field.FieldName(), need);
      }
      if (!exact || !BCDToCurr(bcd, currency)) currency = StrToCurr(text);
      field.SetAsCurrency(currency);
      return;
    }
    case dtFMTBCD: {
      const auto past = [&] {
        return Format(SNumberPastPrecision,
                      {row, field.FieldName(), String(value), Integer{desc.FLength}, Integer{desc.FScale}});
      };
      TBcd bcd;
      try {
        bcd = StrToBcd(LocalNumber(value), FormatSettings.DecimalSeparator);
      } catch (const EBcdOverflowException&) {
        throw Exception(past());  // more digits than any numeric holds
      }
      // As many digits as the column declares and the type holds; the
      // scale is kept. A value of more digits on either side of the point
      // than declared is no value to round or refuse: the column as
      // declared is too narrow for it.
      int scale = std::min<int>(desc.FScale, MaxFMTBcdScale);
      int precision = std::min(static_cast<int>(desc.FLength), MaxFMTBcdDigits);
      if (precision > 0 && scale <= precision) {
        // The digits written after the point are counted without their
        // trailing zeros only where they are more than the scale.
        const int written = bcd.SignSpecialPlaces & 0x3F;
        const int fraction = written > scale ? FractionDigits(bcd) : 0;
        bool fits = fraction <= scale;
        if (fits) {
          try {
            bcd = NormalizeBcd(bcd, precision, scale);
          } catch (const EBcdOverflowException&) {
            fits = false;
          }
        }
        if (!fits) {
          String message = past();
          TXmlColumnNeed need;
          // At least the digits of a 64-bit integer: the next longer value
          // of the column most likely fits as well, without another reading.
          need.Scale = std::max(fraction, scale);
          const int whole = BcdPrecision(bcd);
          if (whole + need.Scale > MaxFMTBcdDigits) throw Exception(message);
          need.Whole = std::min(std::max({whole, precision - scale, 19}), MaxFMTBcdDigits - need.Scale);
          throw EXmlColumnTooNarrow(std::move(message), field.FieldName(), need);
        }
      }
      field.SetAsBCD(bcd);
      return;
    }
    // A time stamp column holds the same text as a date-time one.
    case dtDate: case dtDateTime: case dtSQLTimeStamp:
      field.SetAsDateTime(DecodeXMLDateTime(value));
      return;
    case dtTime:
      field.SetAsDateTime(DecodeXMLTime(value));
      return;
    case dtBoolean:
      if (bool truth; WrittenBoolean(value, truth)) field.SetAsBoolean(truth);
      else field.SetAsBoolean(TextToBool(String(value)));
      return;
    case dtBytes: case dtVarBytes: case dtExtVarBytes: case dtBlob:
      field.SetAsBytes(DecodeBinHex(value));
      return;
    case dtWideString: case dtExtWideString: case dtWideMemo:
      field.SetAsWideString(String(value));
      return;
    case dtString: case dtFixedChar: case dtExtString: case dtMemo: {
      // The text's bytes in the ANSI code page, as the field keeps them: a
      // "?" among them may stand for a letter the code page lacks.
      const AnsiString bytes = StringToAnsi(value);
      if (std::memchr(bytes.data(), '?', bytes.size()) != nullptr) CheckAnsiText(field, value, row);
      field.SetAsAnsiString(bytes);
      return;
    }
    default:
      // A whole number read here is what a whole-number field reads of the
      // text, without a copy of it; anything else (an empty text, which
      // clears, a refusal and its message) the field's own reading gives.
      if (Int64 number; TakesWholeNumber(field) && TryStrToInt64(value, number)) {
        field.SetAsLargeInt(number);
        return;
      }
      // Integers, GUIDs and variants take the text.
      field.SetAsString(String(value));
      return;
  }
}

namespace {

// A number written with "." read as LocalNumber and StrToFloat read it.
bool TryXmlNumber(StringView value, double& number) {
  if (FormatSettings.DecimalSeparator == u'.') return TryStrToFloat(value, number);
  return TryStrToFloat(LocalNumber(value), number);
}

// Writes value into the writer's direct row as SetXMLValueToField writes it
// through the field; false, with the value not written, wherever that road
// must take it instead: a refusal (which it gives with its own message), a
// value it reads otherwise, a field the writer does not fill.
bool PutXMLValueDirect(TMemFieldWriter& writer, Integer index, TField& field, const TFieldDesc& desc,
                       StringView value, std::string& scratch) {
  const bool sized = desc.FDataType == dtString || desc.FDataType == dtFixedChar || desc.FDataType == dtWideString ||
                     desc.FDataType == dtFixedWideChar;
  if (sized && desc.FLength > 0 && value.size() > desc.FLength) return false;
  try {
    switch (desc.FDataType) {
      case dtFloat: case dtCurrency: {
        double number;
        return TryXmlNumber(value, number) && writer.PutDirectReal(index, field, number);
      }
      case dtDate: case dtDateTime: case dtSQLTimeStamp:
        return writer.PutDirectMoment(index, field, DecodeXMLDateTime(value));
      case dtTime:
        return writer.PutDirectMoment(index, field, DecodeXMLTime(value));
      case dtBoolean:
        if (bool truth; WrittenBoolean(value, truth)) return writer.PutDirectTruth(index, field, truth);
        return false;
      case dtBlob: {
        // An empty value is kept apart from null by the field's stream.
        const std::vector<Byte> bytes = DecodeBinHex(value);
        return !bytes.empty() && writer.PutDirectBytes(index, field, bytes.data(), bytes.size());
      }
      case dtWideString:
        return writer.PutDirectWide(index, field, value);
      case dtString: case dtMemo: {
        // ASCII has the same bytes in the code page.
        scratch.resize(value.size());
        if (!AnsiKeepsAscii() || AsciiToBytes(value, scratch.data()) != value.size()) {
          scratch = StringToAnsi(value);
          // A "?" may stand for a letter the code page lacks: refused here,
          // the field's road says which row holds it.
          if (std::memchr(scratch.data(), '?', scratch.size()) != nullptr) CheckAnsiText(field, value, 0);
        }
        if (desc.FDataType == dtString) return writer.PutDirectAnsi(index, field, scratch);
        return !scratch.empty() && writer.PutDirectBytes(index, field, scratch.data(), scratch.size());
      }
      default: {
        Int64 number;
        return TakesWholeNumber(field) && TryStrToInt64(value, number) && writer.PutDirectWhole(index, field, number);
      }
    }
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace
