#include "export/writers/ExportToText.h"

#include <algorithm>
#include <cmath>

#include "export/DataLevels.h"
#include "export/ExportFields.h"
#include "export/ExportMessages.h"
#include "export/ExportText.h"
#include "export/writers/ByteOutput.h"
#include "export/writers/TextRows.h"
#include "platform/db/Field.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/TextConvert.h"

using namespace SME;

namespace ZAZ2TXT {
TSMETextQualifying defTextQualifying = tqStringOnly;
}

namespace {

// The wizard stores "none" for a separator or qualifier as character 0.
bool IsNone(const String& text) { return text.size() == 1 && text[0] == u'\0'; }

// The kinds whose text is a number as the run's formats write it: digits,
// a sign, the decimal separator, an exponent, or the texts of infinities
// and non-numbers (NumberAlphabet). None of them needs a qualifier unless
// a character that makes a value need one is among those.
bool IsNumberKind(TCellReader::TReadKind kind) {
  return kind == TCellReader::rkInteger || kind == TCellReader::rkLongWord || kind == TCellReader::rkLargeint ||
         kind == TCellReader::rkReal || kind == TCellReader::rkBCD;
}
// Whether the text holds a CR or an LF: one pass, one comparison for
// every character past the control codes.
bool HasLineBreak(StringView text) {
  constexpr unsigned kBreaks = (1u << u'\r') | (1u << u'\n');
  for (const char16_t c : text)
    if (c <= u'\r' && ((1u << c) & kBreaks) != 0) return true;
  return false;
}

String NumberAlphabet() {
  return u"0123456789-+.,EeINFAinfa" + String(1, FormatSettings.DecimalSeparator) +
         String(1, FormatSettings.ThousandSeparator);
}

}  // namespace

TRODirezaToText::TRODirezaToText(TComponent* owner)
    : TRODirezaToCellBufferedFile(owner), TextQualifying(ZAZ2TXT::defTextQualifying) {
  Options &= static_cast<TSMOptions>(~OptionBit(soBlankRowAfterCaptions));
  SetTableType(teText);
}

String TRODirezaToText::GetFieldStr(TField* field) {
  if (field != nullptr && HasOption(Options, soFieldMask) && !field->IsNull()) {
    switch (field->DataType()) {
      case ftDate:
        return FormatDateTime(DataFormats.GetDateFormat(), field->AsDateTime());
      case ftTime:
        return FormatDateTime(DataFormats.GetTimeFormat(), field->AsDateTime());
      case ftDateTime: {
        const TDateTime value = field->AsDateTime();
        double whole;
        const bool hasTime = std::modf(value, &whole) != 0;
        return FormatDateTime(hasTime ? DataFormats.GetDateTimeFormat() : DataFormats.GetDateFormat(), value);
      }
      default:
        break;
    }
  }
  return TRODirezaToCellBufferedFile::GetFieldStr(field);
}

String TRODirezaToText::Markup(const String& text) const {
  // EBCDIC values are the table's bytes, but the separators, the qualifier
  // and the line ends around them stay in the code page: that is how the
  // text import cuts an EBCDIC file into rows and values before it reads
  // the values as EBCDIC. A qualifier in EBCDIC would not be found, and a
  // line break inside a value would cut its row.
  return CharacterSet == csASCII_MSDOS ? ConvertCharacterSet(text) : text;
}

void TRODirezaToText::WriteFileBegin() {
  TRODirezaToCellBufferedFile::WriteFileBegin();
  FSeparator = Markup(Separator);
  FQualifier = Markup(TextQualifier);
  FRecordSeparator = Markup(RecordSeparator);
  FHasSeparator = !IsNone(Separator);
  FHasQualifier = !TextQualifier.empty() && !IsNone(TextQualifier);
  // Without a qualifier a value holding the separator, a line break or a
  // quote would break its row for every reader: it is put in double quotes,
  // as tab-separated writers do. Fixed-width rows are read by position.
  FQualifiesWhereNeeded = !FHasQualifier && !Fixed;
  FNeededQualifier = Markup(u"\"");
  FBreakers = FQualifiesWhereNeeded ? TRowBreakers({FHasSeparator ? FSeparator : String(), Markup(u"\r"),
                                                    Markup(u"\n"), FNeededQualifier})
                                    : TRowBreakers();
  FRow.clear();
  // Added rows end their lines as the file's own do.
  if (const String lineEnd = MergedFileLineEnd();
      !lineEnd.empty() && (RecordSeparator == u"\r\n" || RecordSeparator == u"\n" || RecordSeparator == u"\r"))
    FRecordSeparator = Markup(lineEnd);
  WriteByteOrderMark();
  // One mark, at the end: the old file's goes after the added rows.
  FEndMark = DropMergedEndMark() || AddCtrlZ;
  // Added rows start on a line of their own.
  if (!FRecordSeparator.empty() && !MergedFileEndsLine(FRecordSeparator)) WriteString(FRecordSeparator);
}

void TRODirezaToText::WriteDimensions(Integer rowCount, Integer colCount) {
  TRODirezaToCellBufferedFile::WriteDimensions(rowCount, colCount);
  FColWidths.assign(static_cast<size_t>(std::max<Integer>(colCount, 0)), 0);
}

void TRODirezaToText::WriteColWidth(Integer column, Integer width) {
  TRODirezaToCellBufferedFile::WriteColWidth(column, width);
  if (column >= 0 && static_cast<size_t>(column) < FColWidths.size()) FColWidths[static_cast<size_t>(column)] = width;
}

void TRODirezaToText::WriteDataBegin() {
  if (Statistic.CurrentDataLevel > 0) FRow.append(FRecordSeparator);
  FTitleBlockRows = 0;
  TRODirezaToCellBufferedFile::WriteDataBegin();
}

void TRODirezaToText::WriteRowStart() {
  TRODirezaToCellBufferedFile::WriteRowStart();
  if (Statistic.CurrentSection == esTitle) ++FTitleBlockRows;
  FBlankTitleRow = Statistic.CurrentSection == esTitle && FTitleBlockRows == 2 && AddTitle &&
                   HasOption(Options, soBlankRowAfterCaptions);
}

void TRODirezaToText::WriteRowEnd() {
  FRow.append(FRecordSeparator);
  FlushRow();
  FBlankTitleRow = false;
  TRODirezaToCellBufferedFile::WriteRowEnd();
}

void TRODirezaToText::FlushRow() {
  WriteString(FRow);
  FRow.clear();
}

void TRODirezaToText::WriteFooter() {
  TRODirezaToCellBufferedFile::WriteFooter();
  FlushRow();
  if (FEndMark) WriteString(String(1, u'\x1A'));
}

bool TRODirezaToText::IsQualified(TField* field, TCellType cellType, StringView text) const {
  if (TextQualifying == tqAny) return true;
  if (field == nullptr) return cellType == ctString;
  if (TextQualifying == tqStringOnly && IsStringField(field)) return true;
  const bool numeric = IsNumericField(field);
  if (TextQualifying == tqNoNumber && !numeric) return true;
  return numeric && !Separator.empty() && text.find(Separator) != StringView::npos;
}

bool TRODirezaToText::NeedsQualifier(StringView text) const { return IsDataArea && FBreakers.In(text); }

bool TRODirezaToText::IsPlainCell(TField* field, TCellType cellType) const {
  // Qualifying that does not depend on the text is decided here; a
  // numeric field's text must be seen (it is qualified when it holds the
  // separator). Where no qualifier is chosen, the text written is looked
  // at for what would break its row.
  if (Fixed) return false;
  if (!FHasQualifier) return true;
  if (TextQualifying == tqAny) return false;
  if (field == nullptr) return cellType != ctString;
  if (TextQualifying == tqStringOnly && IsStringField(field)) return false;
  const bool numeric = IsNumericField(field);
  if (TextQualifying == tqNoNumber && !numeric) return false;
  return !numeric;
}

void TRODirezaToText::AppendCell(TField* field, TCellType cellType, Integer column, StringView text,
                                 TAlignment alignment) {
  const TSMEDataLevel* detail = Statistic.CurrentDataLevel > 0 ? Statistic.CurrentDetailLevel : nullptr;
  if (detail != nullptr) FRow.append(static_cast<size_t>(std::max<Integer>(detail->ShiftCount, 0)) * 2, u' ');
  StringView value = text;
  if (Fixed) {
    // A fixed-width file is read a line per record: a line break inside a
    // value would cut its record in two. Each break becomes one blank.
    if (HasLineBreak(text)) {
      FUnbroken.clear();
      for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != u'\r' && c != u'\n') {
          FUnbroken += c;
          continue;
        }
        FUnbroken += u' ';
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      }
      text = FUnbroken;
      ++FBrokenValues;
    }
    Integer width = 0;
    if (detail != nullptr) {
      if (column >= 0 && column < detail->Columns.Count()) width = detail->Columns[column].Width;
    } else if (column >= 0 && static_cast<size_t>(column) < FColWidths.size()) {
      width = FColWidths[static_cast<size_t>(column)];
    }
    FValue.clear();
    AppendFixedWidth(FValue, text, width, alignment, field, cellType);
    value = FValue;
  }
  if (FHasQualifier && IsQualified(field, cellType, text)) {
    AppendQualified(FRow, value, StringView(FQualifier));
  } else if (NeedsQualifier(value)) {
    AppendQualified(FRow, value, StringView(FNeededQualifier));
    ++FNeededQualifiers;
  } else {
    FRow.append(value);
  }
  AppendCellEnd(column);
}

void TRODirezaToText::AppendFixedWidth(String& out, StringView text, Integer width, TAlignment alignment,
                                       TField* field, TCellType cellType) {
  // A column without a width takes its values whole.
  if (width == 0) {
    out.append(text);
    return;
  }
  // A negative width aligns the other way.
  if (width < 0) {
    width = width == INT32_MIN ? INT32_MAX : -width;
    if (alignment != taCenter) alignment = alignment == taRightJustify ? taLeftJustify : taRightJustify;
  }
  // Widths count characters, as a reader of the file does: a surrogate
  // pair is one.
  const auto isLow = [](char16_t c) { return (c & 0xFC00) == 0xDC00; };
  const size_t room = static_cast<size_t>(width);
  const size_t characters = text.size() - static_cast<size_t>(std::count_if(text.begin(), text.end(), isLow));
  if (characters > room) {
    // Every record is one width, so that a reader by position finds each
    // column where it starts: a longer value keeps its beginning, and a
    // number, whose beginning would be another number, is stars.
    if (field != nullptr ? IsNumericField(field)
                         : cellType == ctInteger || cellType == ctDouble || cellType == ctCurrency) {
      ++Statistic.CutNumbers;
      out.append(room, u'*');
      return;
    }
    ++Statistic.CutValues;
    size_t cut = 0;
    for (size_t kept = 0; kept < room; ++kept) {
      ++cut;
      if (cut < text.size() && isLow(text[cut])) ++cut;
    }
    out.append(text.substr(0, cut));
    return;
  }
  const size_t missing = room - characters;
  const size_t before = alignment == taRightJustify ? missing : alignment == taCenter ? missing / 2 : 0;
  out.append(before, u' ');
  out.append(text);
  out.append(missing - before, u' ');
}

void TRODirezaToText::AppendCellEnd(Integer column) {
  if (column < LastExportColumnCount() - 1 && FHasSeparator && IsDataArea && !FBlankTitleRow)
    FRow.append(FSeparator);
}

void TRODirezaToText::WriteData(TField* field, TCellType cellType, Integer row, Integer column, const String& text,
                                TAlignment alignment, const TFont* font, TColor color) {
  TRODirezaToCellBufferedFile::WriteData(field, cellType, row, column, text, alignment, font, color);
  AppendCell(field, cellType, column, text, alignment);
}

void TRODirezaToText::WriteCell(const TCellValue& cell, Integer, Integer column, TAlignment alignment,
                                const TFont*, TColor) {
  // Most cells are their text and a separator: straight into the row.
  if (Statistic.CurrentDataLevel == 0 && IsPlainCell(cell.Field, cell.CellType)) {
    const size_t start = FRow.size();
    AppendCellText(cell, FRow);
    if (NeedsQualifier(StringView(FRow).substr(start))) {
      FCellText.assign(FRow, start);
      FRow.resize(start);
      AppendQualified(FRow, StringView(FCellText), StringView(FNeededQualifier));
      ++FNeededQualifiers;
    }
    AppendCellEnd(column);
    return;
  }
  FCellText.clear();
  AppendCellText(cell, FCellText);
  AppendCell(cell.Field, cell.CellType, column, FCellText, alignment);
}

bool TRODirezaToText::WriteDataRows(TDataSet& dataSet, const std::vector<TField*>& fields) {
  // Rows of their own character set's bytes (OEM, EBCDIC), padded or
  // indented rows and detail levels take the row loop.
  if (Fixed || Statistic.CurrentDataLevel != 0 || !IsDataArea || FBlankTitleRow ||
      (CharacterSet != csUTF8 && CharacterSet != csANSI_WINDOWS && CharacterSet != csUnicode))
    return false;
  std::vector<TTextRowColumn> columns;
  for (TField* field : fields) {
    TTextRowColumn column;
    column.Field = field;
    column.Kind = TCellReader::KindOf(field);
    const bool memo = column.Kind == TCellReader::rkMemo || column.Kind == TCellReader::rkWideMemo;
    if (!memo && !TCellReader::ReadsFromView(column.Kind)) return false;
    // The qualifying WriteCell decides from the field, and for a number
    // from its text.
    const TCellType cellType = GetValueType(field->DataType(), Variant(), false);
    if (FQualifiesWhereNeeded)
      column.Quote = IsNumberKind(column.Kind) && !FBreakers.MayBeIn(NumberAlphabet()) ? TTextRowColumn::qNever
                                                                                       : TTextRowColumn::qIfNeeded;
    else if (IsPlainCell(field, cellType))
      column.Quote = TTextRowColumn::qNever;
    else if (IsQualified(field, cellType, StringView()))
      column.Quote = TTextRowColumn::qAlways;
    else
      column.Quote = IsNumericField(field) ? TTextRowColumn::qIfSeparator : TTextRowColumn::qNever;
    columns.push_back(column);
  }
  std::vector<const void*> records;
  if (!dataSet.ViewRows(records)) return false;
  if (!records.empty()) {
    // Whether a field can be read so does not depend on the record.
    std::string bytes;
    for (const TTextRowColumn& column : columns) {
      TDataSet::TFieldDataView view;
      const bool memo = column.Kind == TCellReader::rkMemo || column.Kind == TCellReader::rkWideMemo;
      if (memo ? !dataSet.ReadRowBlobData(column.Field, records.front(), bytes)
               : !dataSet.ViewRowFieldData(column.Field, records.front(), view))
        return false;
    }
  }

  FlushRow();
  TTextRowLayout layout;
  layout.Separator = FSeparator;
  layout.Qualifier = FQualifier;
  layout.RecordSeparator = FRecordSeparator;
  layout.HasSeparator = FHasSeparator;
  layout.SeparatorSetting = Separator;
  layout.NeededQualifier = FNeededQualifier;
  layout.Breakers = FBreakers;
  layout.ColumnCount = LastExportColumnCount();
  layout.Wide = CharacterSet == csUnicode;
  layout.Encode = [this](StringView row, std::string& bytes) { EncodeOutput(row, bytes); };
  Integer written = 0;
  MakeTextRows(
      records, TextRowThreads(), [&] { return std::make_unique<TTextRowMaker>(layout, columns, dataSet); },
      [&](std::string_view bytes, const TTextRowCounts& counts) {
        if (!BeginRowBlock(written)) return false;
        WriteBytes(bytes.data(), bytes.size());
        if (tReplacedCharacters != nullptr) *tReplacedCharacters += counts.Replaced;
        FNeededQualifiers += counts.Quoted;
        EndRowBlock(counts.Rows);
        written += counts.Rows;
        return true;
      });
  return true;
}

void TRODirezaToText::InternalBeforeProcess() {
  FNeededQualifiers = 0;
  FBrokenValues = 0;
  TRODirezaToCellBufferedFile::InternalBeforeProcess();
}

void TRODirezaToText::AddWriterNotes(TRunNotes& notes) const {
  notes.Count(FNeededQualifiers, strValuesQuoted);
  notes.Count(FBrokenValues, strLineBreaksAsBlanks);
}
