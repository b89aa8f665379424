#include "component/ksdatabase/dbFunctions.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <type_traits>

#include "component/ksdatabase/dbFunctionsReport.h"
#include "component/ksdatabase/ksVirtualTable.h"
#include "export/writers/CellReader.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Fields.h"
#include "platform/odbc/SqlNames.h"
#include "platform/rtl/ByteReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/HexText.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "platform/rtl/TextEncoding.h"
#include "runtime/ksConvert.h"
#include "table/MemDataSet.h"
#include "table/MemFieldWriter.h"

namespace {

constexpr WideChar kQuote = u'\'';
constexpr char16_t kIdentifierQuote[] = u"\"";
constexpr StringView kNull = u"NULL";
constexpr StringView kHeader = u"<header>";

// Keeps the dataset's controls quiet for the scope, and wakes them again
// however the scope ends.
class TControlsDisabled {
 public:
  explicit TControlsDisabled(TDataSet* dataset) : FDataset(dataset) { FDataset->DisableControls(); }
  ~TControlsDisabled() { FDataset->EnableControls(); }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  TDataSet* FDataset;
};

bool IsTextType(TFieldType type) {
  switch (type) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
    case ftGuid:
      return true;
    default:
      return false;
  }
}

bool IsMemoType(TFieldType type) { return type == ftMemo || type == ftWideMemo || type == ftFmtMemo; }

void AppendQuoted(String& out, StringView value, WideChar quoteChar) {
  out += quoteChar;
  // Runs between quotes go in whole; each quote is doubled.
  size_t start = 0;
  for (size_t q = value.find(quoteChar); q != StringView::npos; q = value.find(quoteChar, q + 1)) {
    out.append(value.substr(start, q + 1 - start));
    out += quoteChar;
    start = q + 1;
  }
  out.append(value.substr(start));
  out += quoteChar;
}

void AppendAscii(String& out, std::string_view text) { out.append(text.begin(), text.end()); }

void AppendInteger(String& out, Int64 value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  AppendAscii(out, std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

// A currency as CurrToStr writes it with a "." (and no thousands): its
// whole part, then the digits of its fraction without trailing zeros.
void AppendScriptCurrency(String& out, Currency value) {
  const Int64 scaled = value.Scaled();
  // In unsigned arithmetic the lowest value has a magnitude too.
  const UInt64 magnitude = scaled < 0 ? 0 - static_cast<UInt64>(scaled) : static_cast<UInt64>(scaled);
  char buffer[32];
  char* end = buffer;
  if (scaled < 0) *end++ = '-';
  end = std::to_chars(end, buffer + sizeof buffer, magnitude / Currency::Scale).ptr;
  if (unsigned fraction = static_cast<unsigned>(magnitude % Currency::Scale); fraction != 0) {
    *end++ = '.';
    for (unsigned unit = Currency::Scale / 10; unit > 0 && fraction > 0; unit /= 10) {
      *end++ = static_cast<char>('0' + fraction / unit);
      fraction %= unit;
    }
  }
  AppendAscii(out, std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

// value in decimal, zero-padded to width digits.
void AppendPadded(String& out, unsigned value, int width) {
  char16_t digits[8];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<size_t>(width));
}

// The text between the quotes with doubled quotes undone, into out (whose
// room a caller reuses); text that does not start with the quote is taken
// as it is. In code units of Char: UTF-16, or UTF-8 bytes with an ASCII
// quote.
template <class Char>
void UnquoteInto(std::basic_string_view<Char> text, Char quoteChar, std::basic_string<Char>& out) {
  out.clear();
  if (text.empty() || text.front() != quoteChar) {
    out.append(text);
    return;
  }
  size_t start = 1;
  for (size_t q = text.find(quoteChar, start); q != text.npos; q = text.find(quoteChar, start)) {
    out.append(text.substr(start, q - start));
    if (q + 1 < text.size() && text[q + 1] == quoteChar) {
      out += quoteChar;
      start = q + 2;
    } else {
      out.append(text.substr(q + 1));  // anything after the closing quote
      return;
    }
  }
  out.append(text.substr(start));
}

String Unquoted(StringView text, WideChar quoteChar) {
  String out;
  UnquoteInto(text, quoteChar, out);
  return out;
}

// A file's bytes, read into memory not cleared first (the read fills it).
struct TFileBytes {
  std::unique_ptr<char[]> Data;
  size_t Size = 0;
  std::string_view View() const { return std::string_view(Data.get(), Size); }
};

TFileBytes ReadFileBytes(const String& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  TByteReader reader(file);
  TFileBytes bytes;
  bytes.Size = static_cast<size_t>(reader.Remaining());
  bytes.Data.reset(new char[std::max<size_t>(bytes.Size, 1)]);
  reader.Read(bytes.Data.get(), bytes.Size);
  return bytes;
}

void WriteUtf8(TStream& stream, StringView text) {
  const std::string bytes = StringToUtf8(text);
  stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
}

// Text collected line by line and written in large pieces.
class TLineWriter {
 public:
  explicit TLineWriter(TStream& stream) : FStream(stream) {}
  // The text written so far: a line is appended to it in place (no copy of
  // its own), then EndLine ends it.
  String& Text() { return FBuffer; }
  void EndLine() {
    FBuffer += u"\r\n";
    if (FBuffer.size() >= (1u << 16)) Flush();
  }
  void Line(StringView text) {
    FBuffer += text;
    EndLine();
  }
  void Flush() {
    WriteUtf8(FStream, FBuffer);
    FBuffer.clear();
  }

 private:
  TStream& FStream;
  String FBuffer;
};

// The shortest text that reads back as the same double, with the given
// decimal separator.
void AppendShortestFloat(String& out, double value, WideChar decimalSeparator) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  const size_t from = out.size();
  AppendAscii(out, std::string_view(buffer, static_cast<size_t>(end - buffer)));
  for (size_t i = from; i < out.size(); ++i)
    if (out[i] == u'.') out[i] = decimalSeparator;
}

// 'yyyymmdd hh:nn:ss.zzz', as FormatDateTime writes it, quoted.
void AppendScriptDateTime(String& out, TDateTime value) {
  Word year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  out += kQuote;
  AppendPadded(out, year, 4);
  AppendPadded(out, month, 2);
  AppendPadded(out, day, 2);
  out += u' ';
  AppendPadded(out, hour, 2);
  out += u':';
  AppendPadded(out, minute, 2);
  out += u':';
  AppendPadded(out, second, 2);
  out += u'.';
  AppendPadded(out, msec, 3);
  out += kQuote;
}

void AppendScriptValue(String& out, TField* field) {
  const TFieldType type = field->DataType();
  if (IsTextType(type) || IsMemoType(type)) return AppendQuoted(out, field->AsString(), kQuote);
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
      return AppendInteger(out, field->AsLargeInt());
    case ftBoolean:
      out += field->AsBoolean() ? u'1' : u'0';
      return;
    case ftFloat:
    case ftSingle:
    case ftExtended:
      return AppendShortestFloat(out, field->AsFloat(), u'.');
    case ftCurrency:
      return AppendScriptCurrency(out, field->AsCurrency());
    case ftBCD:
    case ftFMTBcd: {
      const size_t from = out.size();
      out += field->AsString();
      for (size_t i = from; i < out.size(); ++i)
        if (out[i] == FormatSettings.DecimalSeparator) out[i] = u'.';
      return;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
      return AppendScriptDateTime(out, field->AsDateTime());
    default:
      return AppendQuoted(out, field->AsString(), kQuote);
  }
}

// A time or date-time in the process format settings, with its
// milliseconds after the decimal separator when it has any (the text the
// settings' reading takes back): without them 23:59:59.997 came back .000.
void AppendDelimitedDateTime(String& out, TDateTime value, bool withDate) {
  Word hour, minute, second, msec;
  DecodeTime(value, hour, minute, second, msec);
  if (msec == 0) {
    out += withDate ? DateTimeToStr(value) : TimeToStr(value);
    return;
  }
  if (withDate) {
    out += DateToStr(value);
    out += u' ';
  }
  AppendPadded(out, hour, 2);
  out += FormatSettings.TimeSeparator;
  AppendPadded(out, minute, 2);
  out += FormatSettings.TimeSeparator;
  AppendPadded(out, second, 2);
  out += FormatSettings.DecimalSeparator;
  AppendPadded(out, msec, 3);
}

bool IsTimeOfDayType(TFieldType type) { return type == ftTime; }
bool IsDateTimeType(TFieldType type) { return type == ftDateTime || type == ftTimeStamp; }

void AppendFieldText(String& out, TField* field, WideChar quoteChar) {
  if (field->IsNull()) {
    out += kNull;
    return;
  }
  if (field->IsBlob()) {
    const size_t from = out.size();
    if (const auto* blob = dynamic_cast<const TBlobField*>(field)) {
      const std::string& bytes = blob->ReadData();
      TksConvert::EncodeInto(std::span(reinterpret_cast<const Byte*>(bytes.data()), bytes.size()), out);
    } else {
      const std::vector<Byte> bytes = field->AsBytes();
      TksConvert::EncodeInto(std::span<const Byte>(bytes), out);
    }
    // An empty value between quotes: an empty item reads back as NULL.
    if (out.size() == from) {
      out += quoteChar;
      out += quoteChar;
    }
    return;
  }
  const TFieldType type = field->DataType();
  if (IsTextType(type)) return AppendQuoted(out, field->AsString(), quoteChar);
  switch (type) {
    case ftSmallint:
    case ftInteger:
      return AppendInteger(out, field->AsInteger());
    case ftFloat:
      // Every digit the double needs, so that the text reads back the same.
      return AppendShortestFloat(out, field->AsFloat(), FormatSettings.DecimalSeparator);
    case ftCurrency: {
      // A currency field holds a double too; an amount has no negative zero.
      const double amount = field->AsFloat();
      return AppendShortestFloat(out, amount == 0 ? 0.0 : amount, FormatSettings.DecimalSeparator);
    }
    case ftDate:
      out += DateToStr(field->AsDateTime());
      return;
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
      return AppendDelimitedDateTime(out, field->AsDateTime(), type != ftTime);
    default:
      out += field->AsString();
      return;
  }
}

// The value of every row is read straight from the record where the cell
// reader can (the text export's own road); the texts are those of the
// field's road above, which takes every value the reader cannot give.
void AppendScriptCell(String& out, const TCellValue& cell, TCellReader& reader) {
  const TFieldType type = cell.Field->DataType();
  switch (cell.Kind) {
    case cvText: return AppendQuoted(out, cell.Text, kQuote);
    case cvInteger: return AppendInteger(out, cell.Int);
    case cvBoolean:
      out += cell.Bool ? u'1' : u'0';
      return;
    case cvFloat:
      if (type == ftCurrency) return AppendScriptCurrency(out, Currency::FromDouble(cell.Float));
      return AppendShortestFloat(out, cell.Float, u'.');
    case cvCurrency: {
      const size_t from = out.size();
      reader.AppendText(cell, out, FormatSettings);
      for (size_t i = from; i < out.size(); ++i)
        if (out[i] == FormatSettings.DecimalSeparator) out[i] = u'.';
      return;
    }
    case cvDateTime: return AppendScriptDateTime(out, cell.Float);
    case cvNull: return;
  }
}

void AppendTextCell(String& out, const TCellValue& cell, TCellReader& reader, WideChar quoteChar) {
  switch (cell.Kind) {
    case cvNull:
      out += kNull;
      return;
    case cvText: return AppendQuoted(out, cell.Text, quoteChar);
    default: break;
  }
  const TFieldType type = cell.Field->DataType();
  switch (type) {
    case ftSmallint:
    case ftInteger:
      return AppendInteger(out, cell.Int);
    case ftFloat:
      return AppendShortestFloat(out, cell.Float, FormatSettings.DecimalSeparator);
    default: break;
  }
  if (cell.Kind == cvDateTime && (IsTimeOfDayType(type) || IsDateTimeType(type)))
    return AppendDelimitedDateTime(out, cell.Float, IsDateTimeType(type));
  reader.AppendText(cell, out, FormatSettings);
}

// A binary value as a hexadecimal literal (X'00FF'): raw bytes inside a
// string literal make a script no database loads.
void AppendHexLiteral(String& out, TField* field) {
  out += u"X'";
  AppendBytesAsHex(out, field->AsBytes());
  out += u'\'';
}

// No one form of a NUL suits every reader of a script: PostgreSQL's texts
// cannot hold one at all, and the others join a CHAR(0) to a literal each
// with its own operator. Written raw it ends the statement early in some
// readers and is data in others, so the script is not written.
[[noreturn]] void RefuseNul(TField* field, Integer row) {
  const String message = u"The value of column '" + field->FieldName() + u"' in row " + IntToStr(row) +
                         u" holds a NUL character, which an SQL script cannot carry";
  SetExchangeReport(message);
  throw EConvertError(message);
}

// A value as AppendScriptValue writes it; false for a null value, which the
// script leaves out.
bool AppendScriptValueOf(String& out, TField* field, TCellReader& reader) {
  TCellValue cell;
  cell.Field = field;
  if (reader.Read(field, cell)) {
    if (cell.Kind == cvNull) return false;
    AppendScriptCell(out, cell, reader);
    return true;
  }
  if (field->IsNull()) return false;
  AppendScriptValue(out, field);
  return true;
}

// A value as AppendFieldText writes it; without a reader, through the field.
void AppendFieldTextOf(String& out, TField* field, TCellReader* reader, WideChar quoteChar) {
  TCellValue cell;
  cell.Field = field;
  // Blobs are written as the Base64 of their bytes, not as read texts.
  if (reader == nullptr || field->IsBlob() || !reader->Read(field, cell))
    return AppendFieldText(out, field, quoteChar);
  AppendTextCell(out, cell, *reader, quoteChar);
}

void AppendRowText(String& out, TDataSet* dataset, WideChar delimiter, TCellReader* reader) {
  const TFields& fields = dataset->Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    if (i > 0) out += delimiter;
    const size_t from = out.size();
    AppendFieldTextOf(out, fields[i], reader, kQuote);
    // A number, date or other bare text that holds the delimiter (a decimal
    // comma in a comma-delimited file) is quoted, or it would split into
    // two items; the reading takes the quotes off before it converts.
    if (out.size() > from && out[from] != kQuote && out.find(delimiter, from) != String::npos) {
      const String item = out.substr(from);
      out.resize(from);
      AppendQuoted(out, item, kQuote);
    }
  }
}

// Whether the dataset keeps an empty memo or blob apart from null (a table
// in memory makes it null).
bool HoldsEmptyBlobs(TDataSet* dataset) {
  const auto* store = dynamic_cast<const TMemDataSet*>(dataset);
  return store == nullptr || store->KeepsEmptyBlobs();
}

// The empty values of a column that the dataset made null, told by column.
void ReportEmptiesMadeNull(const std::vector<TField*>& fields, const std::vector<int>& counts) {
  for (size_t k = 0; k < fields.size() && k < counts.size(); ++k)
    if (counts[k] > 0)
      AddExchangeReport(u"Column " + fields[k]->FieldName() + u": " + IntToStr(counts[k]) +
                        (counts[k] == 1 ? u" empty value is" : u" empty values are") +
                        u" null in the dataset, which holds no empty memo or blob apart from null");
}

// The rows of a table file appended to the dataset, fields matched by name.
void CopyRowsByName(TVirtualTable& source, TDataSet* dataset) {
  std::vector<std::pair<TField*, TField*>> pairs;
  for (TField* from : source.Fields())
    if (TField* to = dataset->FindField(from->FieldName())) pairs.emplace_back(from, to);
  TControlsDisabled quiet(dataset);
  std::vector<TField*> targets;
  for (auto [from, to] : pairs) targets.push_back(to);
  std::vector<int> madeNull(pairs.size());
  const bool holdsEmpty = HoldsEmptyBlobs(dataset);
  for (source.First(); !source.Eof(); source.Next()) {
    dataset->Append();
    try {
      for (size_t k = 0; k < pairs.size(); ++k) {
        auto [from, to] = pairs[k];
        if (from->IsNull())
          to->Clear();
        else if (to->IsBlob() && from->IsBlob())
          to->SetAsBytes(from->AsBytes());
        else if (to->IsBlob() || from->IsBlob())
          to->SetAsString(from->AsString());
        else
          to->SetValue(from->Value());
        if (!holdsEmpty && from->IsBlob() && to->IsBlob() && !from->IsNull() && from->AsBytes().empty())
          ++madeNull[k];
      }
      dataset->Post();
    } catch (...) {
      dataset->Cancel();
      ReportEmptiesMadeNull(targets, madeNull);
      throw;
    }
  }
  ReportEmptiesMadeNull(targets, madeNull);
}

// The table the exchange copies rows through: unlike a table a host keeps,
// it holds an empty memo or blob apart from null, as the files it writes
// and reads can.
class TExchangeTable : public TksVirtualTable {
 public:
  using TksVirtualTable::TksVirtualTable;
  bool KeepsEmptyBlobs() const override { return true; }
};

// A VTD value of no bytes is null: an empty memo or blob can only be
// written as null, which the run tells, column by column.
void NoteEmptyBlobsWrittenAsNull(TDataSet& table) {
  // A copy made from a closed table keeps its rows closed.
  table.Open();
  for (TField* field : table.Fields()) {
    auto* blob = dynamic_cast<TBlobField*>(field);
    if (blob == nullptr) continue;
    int empty = 0;
    for (table.First(); !table.Eof(); table.Next())
      if (!blob->IsNull() && blob->BlobSize() == 0) ++empty;
    if (empty > 0)
      AddExchangeReport(u"Column " + field->FieldName() + u": " + IntToStr(empty) +
                        (empty == 1 ? u" empty value is" : u" empty values are") +
                        u" written as null, the only form a VTD file has for a value of no bytes");
  }
}

// A copy of the dataset's structure and rows saved by `save` through a
// temporary file; false on any failure, whose reason LastExchangeError
// gives.
template <typename Save>
bool SaveCopy(TDataSet* dataset, const String& fileName, Save save) {
  SetExchangeReport(String());
  try {
    TExchangeTable table;
    table.AssignDataSet(dataset);
    TSafeFileWriter file(fileName);
    save(table, file.Stream());
    file.Commit();
    if (FileExists(fileName)) return true;
    SetExchangeReport(u"'" + fileName + u"' does not exist after it was written");
  } catch (const std::exception&) {
    SetExchangeReport(ExceptionMessage(std::current_exception()));
  }
  return false;
}

// An XML name of ASCII letters, digits, "_", "-", "." and ":" (letters
// beyond ASCII too), not starting with a digit, "-" or ".".
bool IsXmlName(StringView name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':' || c >= 0xC0;
    const bool other = (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
    if (!letter && !(other && i > 0)) return false;
  }
  return true;
}

}  // namespace

String DelimitedFileText(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return EightBitKind(bytes) != TEightBitKind::CodePage ? Utf8ToString(bytes) : AnsiToString(bytes);
}

namespace {

// The line breaks in [from, to): bytes are found by memchr, which takes
// many a step, as files have few line breaks between them.
size_t CountLineBreaks(const char* from, const char* to) {
  size_t count = 0;
  while (from < to) {
    const void* found = std::memchr(from, '\n', static_cast<size_t>(to - from));
    if (found == nullptr) break;
    ++count;
    from = static_cast<const char*>(found) + 1;
  }
  return count;
}

size_t CountLineBreaks(const char16_t* from, const char16_t* to) {
  return static_cast<size_t>(std::count(from, to, u'\n'));
}

// Where an unquoted item that starts at from ends: at the delimiter or the
// line break, or at the end of the text.
size_t PlainEnd(std::u16string_view text, char16_t delimiter, size_t from) {
  const size_t n = text.size();
  while (from < n && text[from] != delimiter && text[from] != u'\r' && text[from] != u'\n') ++from;
  return from;
}

// Bytes eight a step: a byte equal to one of the three shows as a zero
// byte of x xor that byte spread over the word, and the lowest zero byte
// is found exactly (a borrow marks only bytes above one).
size_t PlainEnd(std::string_view text, char delimiter, size_t from) {
  constexpr UInt64 kOnes = 0x0101010101010101ull;
  constexpr UInt64 kHighs = 0x8080808080808080ull;
  const UInt64 delimiters = kOnes * static_cast<unsigned char>(delimiter);
  constexpr UInt64 kReturns = kOnes * '\r';
  constexpr UInt64 kFeeds = kOnes * '\n';
  auto zeroBytes = [](UInt64 x) { return (x - kOnes) & ~x & kHighs; };
  const size_t n = text.size();
  // The first byte in memory is the lowest of the word.
  if constexpr (std::endian::native == std::endian::little) {
    for (UInt64 eight; from + sizeof eight <= n; from += sizeof eight) {
      std::memcpy(&eight, text.data() + from, sizeof eight);
      const UInt64 found = zeroBytes(eight ^ delimiters) | zeroBytes(eight ^ kReturns) | zeroBytes(eight ^ kFeeds);
      if (found != 0) return from + static_cast<size_t>(std::countr_zero(found)) / 8;
    }
  }
  while (from < n && text[from] != delimiter && text[from] != '\r' && text[from] != '\n') ++from;
  return from;
}

// The records of text in code units of Char (UTF-16, or UTF-8 bytes with an
// ASCII delimiter and quote, which no longer character contains), each item
// as the part of the text it takes: a quoted one with its quotes, doubled
// quotes still doubled. onRecord(line, items, complete) is called for each
// record that is not blank.
template <class Char, class OnRecord>
void ScanRecords(std::basic_string_view<Char> text, Char delimiter, Char quoteChar, OnRecord&& onRecord) {
  using View = std::basic_string_view<Char>;
  // Kept from record to record: records of the same shape reuse its room.
  std::vector<View> items;
  int line = 1;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    // One record.
    const int recordLine = line;
    bool complete = true;
    items.clear();
    for (;;) {
      const size_t start = i;
      if (i < n && text[i] == quoteChar) {
        // Up to the closing quote (doubled quotes stay doubled), by runs.
        ++i;
        bool closed = false;
        while (i < n) {
          const size_t q = text.find(quoteChar, i);
          const size_t stop = q == View::npos ? n : q;
          line += static_cast<int>(CountLineBreaks(text.data() + i, text.data() + stop));
          if (q == View::npos) {
            i = n;
            break;
          }
          if (q + 1 < n && text[q + 1] == quoteChar) {
            i = q + 2;
            continue;
          }
          i = q + 1;
          closed = true;
          break;
        }
        if (!closed) complete = false;
      }
      i = PlainEnd(text, delimiter, i);
      items.push_back(text.substr(start, i - start));
      if (i < n && text[i] == delimiter) {
        ++i;
        continue;
      }
      break;
    }
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\n') ++i;
    ++line;
    const bool blank = items.size() == 1 && items[0].empty();
    if (!blank) onRecord(recordLine, items, complete);
  }
}

}  // namespace

void ReadDelimitedRecords(StringView text, WideChar delimiter, WideChar quoteChar,
                          const TDelimitedRecordEvent& onRecord) {
  std::vector<String> items;
  ScanRecords(text, delimiter, quoteChar, [&](int line, const std::vector<StringView>& record, bool complete) {
    items.resize(record.size());
    for (size_t k = 0; k < record.size(); ++k) items[k].assign(record[k]);
    onRecord(line, items, complete);
  });
}

namespace {

// Sets a field from its text: the field's own road, or the record's fast
// one (writer, when given) where it stores what that road would. True when
// the value is an empty memo or blob.
bool SetFieldFromText(StringView text, TField* field, WideChar quoteChar, String& scratch,
                      TMemFieldWriter* writer) {
  if (text.empty() || text == kNull) {
    field->Clear();
    return false;
  }
  UnquoteInto(text, quoteChar, scratch);
  const String& value = scratch;
  if (field->IsBlob()) {
    // An empty value between quotes is an empty blob or memo, not NULL.
    if (value.empty() && text.front() == quoteChar) {
      field->SetAsBytes({});
      return true;
    }
    const RawByteString bytes = TksConvert::DecodeBytes(value);
    if (bytes.empty()) throw EConvertError(u"'" + value.substr(0, 40) + u"' is not Base64 text");
    field->SetAsBytes(std::vector<Byte>(bytes.begin(), bytes.end()));
    return false;
  }
  auto fast = [&](const Variant& v) { return writer != nullptr && writer->Put(field->Index(), *field, v); };
  switch (field->DataType()) {
    case ftSmallint:
    case ftInteger: {
      const Integer number = StrToInt(value);
      if (!fast(Variant(number))) field->SetAsInteger(number);
      break;
    }
    case ftFloat: {
      const double number = StrToFloat(value);
      if (!fast(Variant(number))) field->SetAsFloat(number);
      break;
    }
    case ftWideString:
      if (!fast(Variant(value))) field->SetAsString(value);
      break;
    default:
      field->SetAsString(value);
  }
  return false;
}

// A column of the file as the direct road writes it: the field (none for
// a column the dataset lacks), its place in Fields() and its kind, asked
// once for all rows.
struct TDirectColumn {
  TField* Field = nullptr;
  Integer Index = -1;
  bool Blob = false;
  TFieldType Type = ftUnknown;
  // The boolean texts the field has read in this column, with their
  // values: a column holds few distinct texts, and the field reads each the
  // same way all through the rows (nothing watches it on this road), so
  // the collation it compares with is asked once for each.
  struct TBooleanText {
    String Text;
    bool Value = false;
  };
  TBooleanText Booleans[2];
  size_t NextBoolean = 0;
};

// The value the boolean field gives the text, as ValueOfText reads it;
// false when it gives none.
bool BooleanOfText(TDirectColumn& column, const String& text, bool& value) {
  for (const TDirectColumn::TBooleanText& known : column.Booleans) {
    if (!known.Text.empty() && known.Text == text) {
      value = known.Value;
      return true;
    }
  }
  const auto* boolean = dynamic_cast<const TBooleanField*>(column.Field);
  if (boolean == nullptr || !boolean->ValueOfText(text, value)) return false;
  TDirectColumn::TBooleanText& slot = column.Booleans[column.NextBoolean];
  column.NextBoolean = (column.NextBoolean + 1) % std::size(column.Booleans);
  slot.Text = text;
  slot.Value = value;
  return true;
}

// Stores a column's value (unquoted, not empty) into the row the writer's
// direct road is filling, converted as SetFieldFromText converts it for the
// field's class (the writer takes only the classes whose conversion it
// repeats); false when the row must take the field's road instead, which
// then meets any fault in the text as it always does.
bool PutValueDirectly(TMemFieldWriter& writer, TDirectColumn& column, const String& value) {
  const TField& field = *column.Field;
  const Integer index = column.Index;
  if (column.Blob) {
    const RawByteString bytes = TksConvert::DecodeBytes(value);
    return !bytes.empty() && writer.PutDirectBytes(index, field, bytes.data(), bytes.size());
  }
  switch (column.Type) {
    case ftSmallint:
    case ftInteger:
      return writer.PutDirect(index, field, Variant(StrToInt(value)));
    case ftFloat:
    case ftCurrency:
      return writer.PutDirect(index, field, Variant(StrToFloat(value)));
    case ftDate:
      return writer.PutDirect(index, field, VarFromDateTime(StrToDate(value)));
    case ftTime:
      return writer.PutDirect(index, field, VarFromDateTime(StrToTime(value)));
    case ftDateTime:
      return writer.PutDirect(index, field, VarFromDateTime(StrToDateTime(value)));
    case ftBoolean: {
      bool named;
      return BooleanOfText(column, value, named) && writer.PutDirect(index, field, Variant(named));
    }
    case ftString:
    case ftWideString:
      return writer.PutDirectText(index, field, value);
    default:
      return false;
  }
}

// Room the direct road reuses from value to value.
struct TDirectScratch {
  std::string Unquoted;
  RawByteString Decoded;
  String Text;
};

// A column's item (as the file has it: quoted, or NULL) stored as
// PutValueDirectly stores it; an empty text between quotes is the fields'
// own to read.
bool PutTextDirectly(TMemFieldWriter& writer, TDirectColumn& column, StringView text, TDirectScratch& scratch) {
  // A new record's fields are null.
  if (text.empty() || text == kNull) return true;
  UnquoteInto(text, kQuote, scratch.Text);
  return !scratch.Text.empty() && PutValueDirectly(writer, column, scratch.Text);
}

// The same from the item's UTF-8 bytes: ASCII text goes into an 8-bit
// field and Base64 into a blob as the bytes are; other values are read
// from the same UTF-16 text the field's road would read, made here only.
bool PutTextDirectly(TMemFieldWriter& writer, TDirectColumn& column, std::string_view text,
                     TDirectScratch& scratch) {
  if (text.empty() || text == "NULL") return true;
  std::string_view value = text;
  if (text.front() == kQuote) {
    const size_t q = text.find(static_cast<char>(kQuote), 1);
    if (q + 1 == text.size()) {
      // A value between quotes with none doubled: the bytes as they are.
      value = text.substr(1, q - 1);
    } else {
      UnquoteInto(text, static_cast<char>(kQuote), scratch.Unquoted);
      value = scratch.Unquoted;
    }
  }
  if (value.empty()) return false;
  // A byte above 127 is no Base64 symbol: such text is the field's road's
  // to refuse.
  if (column.Blob)
    return TksConvert::DecodeBytesInto(value, scratch.Decoded) && !scratch.Decoded.empty() &&
           writer.PutDirectBytes(column.Index, *column.Field, scratch.Decoded.data(), scratch.Decoded.size());
  if (column.Type == ftString && IsAscii(value)) return writer.PutDirectAscii(column.Index, *column.Field, value);
  // ASCII widened byte by byte, each its own UTF-16 code unit; other text
  // decoded.
  scratch.Text.resize(value.size());
  unsigned char bits = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    bits |= byte;
    scratch.Text[i] = static_cast<char16_t>(byte);
  }
  if ((bits & 0x80) != 0) {
    scratch.Text.clear();
    AppendUtf8AsString(scratch.Text, value);
  }
  return PutValueDirectly(writer, column, scratch.Text);
}

// The columns of the direct road, or none when the rows may not go
// straight into the dataset's store: something watches them (a dataset
// that posts its rows to a server keeps posting them), or a column is not
// a field the writer fills, or names a field named before.
std::vector<TDirectColumn> DirectColumns(TMemFieldWriter& writer, const std::vector<TField*>& columns) {
  std::vector<TDirectColumn> direct;
  std::vector<Integer> indexes;
  for (TField* field : columns) {
    TDirectColumn& column = direct.emplace_back();
    if (field == nullptr) continue;
    column.Field = field;
    column.Index = field->Index();
    column.Blob = field->IsBlob();
    column.Type = field->DataType();
    // A field named twice takes its last text, even an empty one: the
    // field's road clears it then.
    if (std::find(indexes.begin(), indexes.end(), column.Index) != indexes.end()) return {};
    indexes.push_back(column.Index);
  }
  if (indexes.empty() || !writer.AppendsDirectly(indexes, true)) return {};
  return direct;
}

}  // namespace

void TksCSV::ExportDatsetToCSV() {
  TSafeFileWriter file(FFileName);
  TLineWriter out(file.Stream());
  {
    TControlsDisabled quiet(FDataset);
    if (FAddHeader) {
      String header(kHeader);
      header += FDelimiter;
      header += TdbFunctions::DatasetColumnNamesToText(FDataset, FDelimiter);
      out.Line(header);
    }
    TCellReader reader;
    for (FDataset->First(); !FDataset->Eof(); FDataset->Next()) {
      String& line = out.Text();
      AppendInteger(line, FDataset->RecNo());
      line += FDelimiter;
      AppendRowText(line, FDataset, FDelimiter, &reader);
      out.EndLine();
    }
  }
  out.Flush();
  file.Commit();
}

TTextImportResult TksCSV::ImportDatasetFromCSV() {
  const TFileBytes bytes = ReadFileBytes(FFileName);
  return ImportDelimitedBytes(FDataset, bytes.View(), FDelimiter);
}

TTextImportResult ImportDelimitedBytes(TDataSet* dataset, std::string_view bytes, WideChar delimiter) {
  TTextImportResult result;
  TControlsDisabled quiet(dataset);
  std::vector<TField*> columns;  // one per item after the record number; null: no such field
  bool first = true;
  // Values a field would store unchanged go straight into the new record;
  // where nothing can tell, whole rows go straight into the store.
  TMemFieldWriter writer(*dataset);
  bool directDecided = false;
  std::vector<TDirectColumn> direct;  // empty: the dataset's own road
  Integer directRows = 0;
  // Rows added directly are numbered however the reading ends, and the room
  // taken for rows that did not come is given back.
  TScopeExit endDirect([&] {
    writer.EndDirectRows();
    writer.ExpectAppends(0);
  });
  String scratch;
  String itemText;
  TDirectScratch directScratch;
  // Per column: empty memos and blobs the dataset made null.
  std::vector<int> madeNull, madeNullInRow;
  auto skip = [&](int line, const String& reason) {
    result.SkippedLines.push_back(line);
    if (result.FirstSkipReason.empty()) result.FirstSkipReason = reason;
  };
  // An item as the UTF-16 text the field's road reads, in itemText.
  auto textOf = [&](auto item) -> const String& {
    if constexpr (std::is_same_v<decltype(item), std::string_view>) {
      itemText.clear();
      AppendUtf8AsString(itemText, item);
    } else {
      itemText.assign(item);
    }
    return itemText;
  };
  // items: the parts of the text (UTF-8 bytes or UTF-16) each item takes.
  auto onRecord = [&](int line, const auto& items, bool complete) {
    if (first) {
      first = false;
      if (!items.empty() && textOf(items[0]) == kHeader) {
        for (size_t k = 1; k < items.size(); ++k)
          columns.push_back(dataset->FindField(Unquoted(textOf(items[k]), kQuote)));
        return;
      }
      for (TField* field : dataset->Fields()) columns.push_back(field);
    }
    if (!complete) return skip(line, u"unclosed quote");
    if (items.size() != columns.size() + 1) return skip(line, u"item count differs from the column count");
    bool any = false;
    for (TField* field : columns) any = any || field != nullptr;
    if (!any) return skip(line, u"no column is a field of the dataset");
    if (!directDecided) {
      directDecided = true;
      direct = DirectColumns(writer, columns);
    }
    if (!direct.empty() && writer.BeginDirectRow()) {
      bool whole = false;
      try {
        whole = true;
        for (size_t k = 0; k < direct.size() && whole; ++k)
          if (direct[k].Field) whole = PutTextDirectly(writer, direct[k], items[k + 1], directScratch);
        whole = whole && writer.EndDirectRow();
      } catch (const std::exception&) {
        whole = false;
      }
      if (whole) {
        ++directRows;
        ++result.Appended;
        return;
      }
      // The field's road takes the row, with its checks and messages.
      writer.DropDirectRow();
    }
    dataset->Append();
    try {
      madeNullInRow.assign(columns.size(), 0);
      for (size_t k = 0; k < columns.size(); ++k)
        if (columns[k] && SetFieldFromText(textOf(items[k + 1]), columns[k], kQuote, scratch, &writer))
          madeNullInRow[k] = 1;
      dataset->Post();
      madeNull.resize(columns.size());
      for (size_t k = 0; k < columns.size(); ++k) madeNull[k] += madeNullInRow[k];
      ++result.Appended;
    } catch (const Exception& e) {
      dataset->Cancel();
      skip(line, e.Message());
    }
  };
  // UTF-8 is read as it is, each value converted from its own bytes (the
  // delimiter and the quote are never part of a longer character); other
  // text is decoded whole first.
  std::string_view body = bytes;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  // A row a line at the most: the store takes its room in a few large blocks.
  writer.ExpectAppends(static_cast<Integer>(
      std::min<size_t>(CountLineBreaks(body.data(), body.data() + body.size()) + 1, INT_MAX)));
  if (delimiter < 0x80 && EightBitKind(body) != TEightBitKind::CodePage) {
    ScanRecords(body, static_cast<char>(delimiter), static_cast<char>(kQuote), onRecord);
  } else {
    const String text = DelimitedFileText(bytes);
    ScanRecords(StringView(text), delimiter, kQuote, onRecord);
  }
  writer.EndDirectRows();
  // Where the dataset's own appends would have left it: on the last row.
  if (directRows > 0) dataset->Last();
  if (!HoldsEmptyBlobs(dataset)) ReportEmptiesMadeNull(columns, madeNull);
  return result;
}

String TdbFunctions::DatasetColumnNamesToText(TDataSet* dataset, WideChar delimiter) {
  String out;
  for (int i = 0; i < dataset->FieldCount(); ++i) {
    if (i > 0) out += delimiter;
    AppendQuoted(out, dataset->Fields()[i]->FieldName(), kQuote);
  }
  return out;
}

String TdbFunctions::DatasetFieldToText(TField* field, WideChar quoteChar) {
  String out;
  AppendFieldText(out, field, quoteChar);
  return out;
}

String TdbFunctions::DatasetRowToText(TDataSet* dataset, WideChar delimiter) {
  // A single row goes through the fields.
  String out;
  AppendRowText(out, dataset, delimiter, nullptr);
  return out;
}

void TdbFunctions::TextToDatasetField(StringView text, TField* field, WideChar quoteChar) {
  String scratch;
  static_cast<void>(SetFieldFromText(text, field, quoteChar, scratch, nullptr));
}

bool TdbFunctions::TextToDatasetRow(StringView text, TDataSet* dataset, WideChar delimiter,
                                    const TStringList& columns) {
  std::vector<String> items;
  bool complete = false;
  ReadDelimitedRecords(text, delimiter, kQuote, [&](int, const std::vector<String>& record, bool done) {
    if (items.empty()) {
      items = record;
      complete = done;
    }
  });
  if (!complete || static_cast<int>(items.size()) != columns.Count()) return false;
  std::vector<TField*> fields;
  bool any = false;
  for (int k = 0; k < columns.Count(); ++k) {
    fields.push_back(dataset->FindField(columns[k]));
    any = any || fields.back() != nullptr;
  }
  if (!any) return false;
  dataset->Append();
  try {
    for (size_t k = 0; k < fields.size(); ++k)
      if (fields[k]) TextToDatasetField(items[k], fields[k], kQuote);
    dataset->Post();
  } catch (...) {
    dataset->Cancel();
    throw;
  }
  return true;
}

String TdbFunctions::StreamToUUEncodedString(TStream& value) {
  value.SetPosition(0);
  std::vector<Byte> bytes(static_cast<size_t>(value.Size()));
  if (!bytes.empty()) value.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  return TksConvert::Encode(std::span<const Byte>(bytes));
}

void TdbFunctions::UUEncodedStringToStream(StringView text, TMemoryStream& value) {
  const RawByteString bytes = TksConvert::DecodeBytes(text);
  value.Clear();
  if (!bytes.empty()) value.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  value.SetPosition(0);
}

bool TdbFunctions::ExportDatasetToSQL(TDataSet* dataset, const String& fileName, const String& tableName) {
  SetExchangeReport(String());
  TSafeFileWriter file(fileName);
  TLineWriter out(file.Stream());
  {
    TControlsDisabled quiet(dataset);
    // Names are data (a file's columns, a query's aliases): every one is
    // quoted, so none can end the statement.
    const String start = u"INSERT INTO " + QuotedSqlName(tableName, kIdentifierQuote) + u"(";
    std::vector<String> names;
    for (TField* field : dataset->Fields()) names.push_back(QuotedSqlName(field->FieldName(), kIdentifierQuote));
    String values;
    TCellReader reader;
    Integer row = 0;
    for (dataset->First(); !dataset->Eof(); dataset->Next()) {
      ++row;
      // The names go into the line as the values are found; a row whose
      // values are all null writes nothing.
      String& line = out.Text();
      const size_t lineStart = line.size();
      line += start;
      bool named = false;
      values.clear();
      for (Integer i = 0; i < dataset->Fields().Count(); ++i) {
        TField* field = dataset->Fields()[i];
        const size_t mark = values.size();
        if (named) values += u", ";
        if (field->IsBlob() && !IsMemoType(field->DataType())) {
          if (field->IsNull()) {
            values.resize(mark);
            continue;
          }
          AppendHexLiteral(values, field);
        } else if (!AppendScriptValueOf(values, field, reader)) {
          values.resize(mark);
          continue;
        } else if (values.find(u'\0', mark) != String::npos) {
          RefuseNul(field, row);
        }
        if (named) line += u", ";
        line += names[static_cast<size_t>(i)];
        named = true;
      }
      if (!named) {
        line.resize(lineStart);
        continue;
      }
      line += u") VALUES (";
      line += values;
      line += u");";
      out.EndLine();
    }
  }
  out.Flush();
  file.Commit();
  return true;
}

bool TdbFunctions::ExportDatasetToTXT(TDataSet* dataset, const String& fileName, WideChar delimiter) {
  SetExchangeReport(String());
  TksCSV csv;
  csv.SetDataset(dataset);
  csv.SetFileName(fileName);
  csv.SetDelimiter(delimiter);
  // With its header the file can be read back by column name.
  csv.SetAddHeader(true);
  csv.ExportDatsetToCSV();
  return true;
}

bool TdbFunctions::ExportDatasetToVTD(TDataSet* dataset, const String& fileName) {
  return SaveCopy(dataset, fileName, [](TksVirtualTable& table, TStream& stream) {
    NoteEmptyBlobsWrittenAsNull(table);
    table.SaveToStream(stream, true, false);
  });
}

bool TdbFunctions::ExportDatasetToXML(TDataSet* dataset, const String& fileName, const String& rootName) {
  return SaveCopy(dataset, fileName, [&rootName](TksVirtualTable& table, TStream& stream) {
    // The rowset's document element takes the caller's name; the rowset
    // reader finds its schema and rows whatever the root is called.
    const String root = rootName.empty() ? String(u"xml") : rootName;
    if (!IsXmlName(root)) throw EConvertError(u"'" + root + u"' is not a name an XML element can have");
    TMemoryStream rowset;
    table.SaveToXML(rowset);
    std::string bytes(reinterpret_cast<const char*>(rowset.Memory()), static_cast<size_t>(rowset.Size()));
    const std::string name = StringToUtf8(root);
    const size_t open = bytes.find("<xml");
    const size_t close = bytes.rfind("</xml>");
    if (open == std::string::npos || close == std::string::npos || close < open)
      throw EConvertError(u"The rowset has no document element");
    bytes.replace(close + 2, 3, name);
    bytes.replace(open + 1, 3, name);
    // The declaration tells readers (this table's among them) that the
    // file is XML whatever its root.
    if (!bytes.starts_with("<?xml")) bytes.insert(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  });
}

TTextImportResult TdbFunctions::ImportDatasetFromTxt(TDataSet* dataset, const String& fileName, WideChar delimiter) {
  SetExchangeReport(String());
  TksCSV csv;
  csv.SetDataset(dataset);
  csv.SetFileName(fileName);
  csv.SetDelimiter(delimiter);
  const TTextImportResult result = csv.ImportDatasetFromCSV();
  if (result.Skipped() > 0)
    AddExchangeReport(IntToStr(result.Skipped()) + (result.Skipped() == 1 ? u" line" : u" lines") +
                      u" left out, the first (line " + IntToStr(result.SkippedLines.front()) +
                      u"): " + result.FirstSkipReason);
  return result;
}

void TdbFunctions::ImportDatasetFromVTD(TDataSet* dataset, const String& fileName) {
  SetExchangeReport(String());
  auto table = std::make_unique<TExchangeTable>();
  table->LoadFromFile(fileName, true, true);
  table->Open();
  CopyRowsByName(*table, dataset);
}

void TdbFunctions::ImportDatasetFromXML(TDataSet* dataset, const String& fileName) {
  // The table reads XML rowsets by their content; columns the dataset lacks
  // are left out and fields the file lacks stay null.
  ImportDatasetFromVTD(dataset, fileName);
}
