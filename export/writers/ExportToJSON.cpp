/*
 * Turns each exported row into a JSON object and the whole run into one array of them.
 * WriteFileBegin opens the array and fixes which columns are exported. WriteRowStart starts a
 * record in FRecord, each WriteData adds one member built in FLine, and WriteRowEnd writes the
 * finished record; a record still pending when the next one starts, or when the file ends, is
 * written then. GetFieldStr gives dates and numbers their JSON forms, and WriteData writes those
 * unquoted. The character set decides, through FAsciiOnly, whether characters above ASCII are
 * escaped.
 */
#include "export/writers/ExportToJSON.h"

#include <cmath>

#include "export/ExportFields.h"
#include "export/ExportMessages.h"
#include "export/ExportText.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/PointNumber.h"
#include "platform/rtl/Strings.h"

using namespace SME;

namespace {

constexpr char16_t kCrLf[] = u"\r\n";
constexpr TDateTime kUnixEpoch = 25569;  // 1970-01-01

// A JSON number: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool IsJsonNumber(StringView t) {
  // Walks the text once with i, and digits() consumes a run of digits and returns its length. A
  // leading zero may not be followed by more digits: "01" stops after the "0" with i at 1, so the
  // final test fails. "-0.5e+3" passes, while "1." and "" do not.
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') ++i;
    return i - from;
  };
  if (i < t.size() && t[i] == u'-') ++i;
  if (i < t.size() && t[i] == u'0') {
    ++i;
  } else if (digits() == 0) {
    return false;
  }
  if (i < t.size() && t[i] == u'.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    if (digits() == 0) return false;
  }
  // Anything left after the number, such as a trailing blank, rejects the whole text.
  return i == t.size();
}

bool IsDateField(const TField* field) {
  const TFieldType type = field->DataType();
  return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}


}  // namespace

// The epoch is converted to milliseconds only once. The difference is rounded, so TDateTime
// 25569.5, half a day past 1970-01-01, gives 43200000, and a date before 1970 gives a negative
// count.
Int64 JsonDateMilliseconds(TDateTime value) {
  static const double epoch = DateTimeToMSecs(kUnixEpoch);
  return std::llround(DateTimeToMSecs(value) - epoch);
}

TRODirezaToJSON::TRODirezaToJSON(TComponent* owner) : TRODirezaToCellBufferedFile(owner) {
  DataFormats.DecimalSeparator = u'.';
  SetTableType(teJSON);
}

void TRODirezaToJSON::InternalBeforeProcess() {
  // 8-bit sets are written as escaped ASCII: converted texts would reach the
  // writer as bytes of a code page no JSON reader knows.
  FAsciiOnly = CharacterSet != csUTF8 && CharacterSet != csUnicode;
  // Apply runs before the base class prepares the run, so the run works in the Windows ANSI set;
  // InternalAfterProcess restores the set that was chosen.
  if (FAsciiOnly) FRunCharacterSet.Apply(CharacterSet, csANSI_WINDOWS);
  TRODirezaToCellBufferedFile::InternalBeforeProcess();
}

void TRODirezaToJSON::InternalAfterProcess() {
  FRunCharacterSet.Restore(CharacterSet);
  TRODirezaToCellBufferedFile::InternalAfterProcess();
}

String TRODirezaToJSON::GetFieldStr(TField* field) {
  if (field == nullptr || field->IsNull()) return String();
  if (field->DataType() == ftBoolean) return field->AsBoolean() ? DataFormats.BooleanTrue : DataFormats.BooleanFalse;
  // Dates in the form JSON readers of .NET take: milliseconds since 1970,
  // time of day included.
  if (IsDateField(field)) return u"\\/Date(" + IntToStr(JsonDateMilliseconds(field->AsDateTime())) + u")\\/";
  // A number as a JSON reader takes it: every digit it holds, with "."
  // whatever the run's formats (a display text keeps 15 digits, and the
  // largest double's would read back as an infinity).
  if (IsNumericField(field)) return PointNumber(*field);
  return TRODirezaToCellBufferedFile::GetFieldStr(field);
}

void TRODirezaToJSON::AddWriterNotes(TRunNotes& notes) const {
  notes.Count(Statistic.NotFiniteNumbers, strNumbersNotFinite);
}

// Two blanks per nesting level, counting one level more than the data level: level 0 gives two
// blanks and a detail at level 1 gives four.
String TRODirezaToJSON::Indent() const { return String(static_cast<size_t>(2 * (Statistic.CurrentDataLevel + 1)), u' '); }

void TRODirezaToJSON::WriteFileBegin() {
  TRODirezaToCellBufferedFile::WriteFileBegin();
  // FExported keeps the exported columns in order, so a data cell with no field can look up its
  // caption by column number in WriteData.
  FExported.clear();
  for (const auto& column : Columns)
    if (column->Visible || HasOption(Options, soExportInvisibleFields)) FExported.push_back(column.get());
  FMemberHeads.clear();
  WriteByteOrderMark();
  WriteString(u"[");
  FFirstRecord = true;
}

void TRODirezaToJSON::WriteFileEnd() {
  // A record opened by WriteRowStart but never ended is still written, so the closing bracket
  // comes after it.
  if (!FRecord.empty()) WriteString(FRecord);
  FRecord.clear();
  WriteString(String(kCrLf) + u"]" + kCrLf);
  TRODirezaToCellBufferedFile::WriteFileEnd();
}

void TRODirezaToJSON::WriteRowStart() {
  TRODirezaToCellBufferedFile::WriteRowStart();
  const TSMESection section = Statistic.CurrentSection;
  const char16_t* name = section == esHeader ? u"HEADER" : section == esFooter ? u"FOOTER" : u"RECORD";
  const String indent = Indent();
  const String q = QuoteTerm != 0 ? String(1, QuoteTerm) : String();
  // Separators go before the next item, since only then is it known that
  // one follows. A record is collected and written in one piece at its end
  // (a record that is still open, a master's, goes first).
  if (!FRecord.empty()) WriteString(FRecord);
  FRecord.assign((FFirstRecord ? u"" : u",") + String(kCrLf) + indent + u"{" + kCrLf + indent + u" " + q + name + q +
              u": {");
  FFirstRecord = false;
  FFirstMember = true;
}

void TRODirezaToJSON::WriteRowEnd() {
  const String indent = Indent();
  // Closes the section's object and then the record's. FRecord is emptied after writing so that
  // neither WriteFileEnd nor the next WriteRowStart writes it again.
  FRecord += kCrLf;
  FRecord += indent;
  FRecord += u" }\r\n";
  FRecord += indent;
  FRecord += u"}";
  WriteString(FRecord);
  FRecord.clear();
  TRODirezaToCellBufferedFile::WriteRowEnd();
}

void TRODirezaToJSON::AppendString(StringView text) {
  if (QuoteTerm != 0) FLine += QuoteTerm;
  for (char16_t c : text) {
    switch (c) {
      case u'"': FLine += u"\\\""; break;
      case u'\\': FLine += u"\\\\"; break;
      case u'\b': FLine += u"\\b"; break;
      case u'\f': FLine += u"\\f"; break;
      case u'\n': FLine += u"\\n"; break;
      case u'\r': FLine += u"\\r"; break;
      case u'\t': FLine += u"\\t"; break;
      default:
        if (c < 0x20 || (FAsciiOnly && c >= 0x7F)) {
          static constexpr char16_t kHex[] = u"0123456789abcdef";
          FLine += u"\\u";
          for (int shift = 12; shift >= 0; shift -= 4) FLine += kHex[(c >> shift) & 0xF];
        } else {
          FLine += c;
        }
    }
  }
  if (QuoteTerm != 0) FLine += QuoteTerm;
}

void TRODirezaToJSON::WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                                TAlignment alignment, const TFont* font, TColor color) {
  TRODirezaToCellBufferedFile::WriteData(field, cellType, row, column, text, alignment, font, color);
  const bool blankValues = HasOption(Options, soExportBlankValues);
  const bool isNull = field != nullptr && field->IsNull();
  // Null and empty values are left out unless soExportBlankValues is set; with it, a null becomes
  // null and an empty text becomes an empty string.
  if ((isNull || text.empty()) && !blankValues) return;

  FLine.clear();
  // The comma goes before every member except a record's first, which WriteRowStart marks through
  // FFirstMember.
  FLine += FFirstMember ? u"" : u",";
  FLine += kCrLf;
  FFirstMember = false;
  // The indent and name of a field's member are the same in every row.
  const size_t slot = static_cast<size_t>(std::max<Integer>(column, 0));
  // Only fields at data level 0 are cached, because the cached head includes that level's indent;
  // detail rows rebuild their heads every time.
  const bool cached = field != nullptr && Statistic.CurrentDataLevel == 0;
  // The slot must still hold this same field, otherwise the head is rebuilt and replaces the
  // cached one.
  if (cached && slot < FMemberHeads.size() && FMemberHeads[slot].first == field) {
    FLine += FMemberHeads[slot].second;
  } else {
    // Picks the name: a field's display label, "LINE" plus the row for a header or footer line, or
    // else the exported column's caption or field name. A column beyond FExported gets an empty
    // name.
    String name;
    if (field != nullptr)
      name = field->DisplayLabel();
    else if (!IsDataArea)
      name = u"LINE" + IntToStr(row);
    else if (slot < FExported.size())
      name = HasOption(Options, soUseFieldNameAsCaption) ? FExported[slot]->Title.Caption : FExported[slot]->FieldName;
    const size_t from = FLine.size();
    FLine += Indent();
    FLine += u"    ";
    AppendString(name);
    FLine += u": ";
    if (cached) {
      if (FMemberHeads.size() <= slot) FMemberHeads.resize(slot + 1);
      FMemberHeads[slot] = {field, FLine.substr(from)};
    }
  }
  if (isNull) {
    FLine += u"null";

  } else if (field != nullptr && IsDateField(field)) {
    // The date text is escaped already.
    if (QuoteTerm != 0) FLine += QuoteTerm;
    FLine += text;
    if (QuoteTerm != 0) FLine += QuoteTerm;
  } else if (field != nullptr && field->DataType() == ftBoolean) {
    FLine += field->AsBoolean() ? u"true" : u"false";
  } else if (field != nullptr && field->IsBlob() && !IsMemoField(field)) {
    const std::vector<Byte> bytes = field->AsBytes();
    AppendString(Encode64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  } else if ((field != nullptr ? IsNumericField(field)
                               : cellType == ctInteger || cellType == ctDouble || cellType == ctCurrency) &&
             IsJsonNumber(text)) {
    // Text that fits IsJsonNumber's grammar goes unquoted. Any other text falls through: for a
    // numeric field to the check for non-finite values, otherwise to a quoted string.
    FLine += text;
  } else if (field != nullptr && IsNumericField(field) && IsNotFinitePointText(text)) {
    // JSON has no number for NaN and the infinities.
    FLine += u"null";
    // Counted in Statistic; AddWriterNotes puts this count into the run's notes.
    ++Statistic.NotFiniteNumbers;
  } else if (field == nullptr && cellType == ctBoolean && (text == u"true" || text == u"false")) {
    FLine += text;
  } else {
    AppendString(text);
  }
  // The member joins the open record; nothing reaches the file before WriteRowEnd or the next
  // record.
  FRecord += FLine;
}
