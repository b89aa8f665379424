/*
 * Reads a field's current value into a TCellValue and appends its text the way AsString gives it.
 * Read looks the field up in a 64-slot plan table keyed by the field's address (PlanOf), where
 * KindOf has classified it by data type and exact class. A Direct plan first reads from the
 * dataset's record view (ReadView, ValueFromView); otherwise, or when the view fails, it reads
 * through the field class's GetValue or GetData. Decoded texts go into the reused FBytes and
 * FText, so a cvText view holds only until the next read. AppendText formats by cell kind and
 * keeps the last date-time text in FLastDate; Reset clears both the plans and that cache.
 */
#include "export/writers/CellReader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <typeinfo>

#include "export/ExportColumns.h"
#include "export/ExportText.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

namespace {

// Only the platform's own classes are read directly: a subclass may give
// other texts than its base.
template <class... T>
bool IsClass(const TField* field) {
  // typeid on the dereferenced field gives its dynamic type, so a subclass matches none of the
  // listed classes and KindOf then answers rkNone.
  const std::type_info& type = typeid(*field);
  return ((type == typeid(T)) || ...);
}

// A value read through the field class's own GetValue into a member of the
// cell; a null value leaves the cell null.
template <class TFieldClass, class TValue, class TMember>
void ReadValue(TField* field, TCellValue& cell, TCellValueKind kind, TMember TCellValue::*member) {
  TValue value;
  // A false GetValue means null; cell.Kind is not touched here, so the cell stays null only if the
  // caller passed it as cvNull.
  if (!static_cast<TFieldClass*>(field)->GetValue(value)) return;
  cell.Kind = kind;
  cell.*member = value;
}

// The texts a boolean field gives: its DisplayValues "true;false", or the
// platform's "True" and "False" without them.
void AppendBoolean(const TBooleanField& field, bool value, String& out) {
  const String& values = field.DisplayValues();
  if (values.empty()) {
    out.append(value ? DBMessages::STextTrue : DBMessages::STextFalse);
    return;
  }
  // With DisplayValues "Yes;No" the semicolon is at 3: true appends "Yes" and false appends "No".
  // Without a semicolon, true appends the whole text and false appends nothing.
  const size_t semicolon = values.find(u';');
  if (value) {
    out.append(StringView(values).substr(0, semicolon));
  } else if (semicolon != String::npos) {
    out.append(StringView(values).substr(semicolon + 1));
  }
}

}  // namespace

void TCellReader::DecodeAnsi(std::string_view bytes, String& out) {
  out.resize(bytes.size());
  // A count below the byte count means a non-ASCII byte was met, and the whole text is decoded
  // again through AnsiToString. The earlier resize gives AsciiToUnits its room.
  if (AsciiToUnits(bytes, out.data()) < bytes.size()) out = AnsiToString(bytes);
}

void TCellReader::Reset() {
  for (TPlan& plan : FPlans) plan = TPlan();
  FLastDate.Valid = false;
}

void TCellReader::AppendDateTimeText(const TCellValue& cell, String& out, const TFormatSettings& fs) {
  TDateText& last = FLastDate;
  const TFieldType type = cell.Field->DataType();
  // The cached text is reused only when the type, the value and all four format settings are
  // unchanged; any difference rebuilds it.
  if (!last.Valid || last.Type != type || last.Value != cell.Float || last.DateSeparator != fs.DateSeparator ||
      last.TimeSeparator != fs.TimeSeparator || last.DateFormat != fs.ShortDateFormat ||
      last.TimeFormat != fs.LongTimeFormat) {
    // Marked invalid before rebuilding, so a throw partway through never leaves a half-built text
    // marked valid.
    last.Valid = false;
    last.Text.clear();
    // A date-time's text ("c") is made of both formats.
    AppendFormatDateTime(last.Text,
                         type == ftDate ? StringView(fs.ShortDateFormat)
                         : type == ftTime ? StringView(fs.LongTimeFormat) : StringView(),
                         cell.Float, fs);
    // A date carries no time of day, so only time and date-time values get milliseconds.
    if (type != ftDate) AppendMillisecondsIfAny(last.Text, cell.Float, fs.DecimalSeparator);
    last.Type = type;
    last.Value = cell.Float;
    last.DateFormat = fs.ShortDateFormat;
    last.TimeFormat = fs.LongTimeFormat;
    last.DateSeparator = fs.DateSeparator;
    last.TimeSeparator = fs.TimeSeparator;
    last.Valid = true;
  }
  out.append(last.Text);
}

// rkUnknown is never returned, so a plan holding it can only be an unfilled slot; any type not
// listed reads as rkNone.
TCellReader::TReadKind TCellReader::KindOf(const TField* field) {
  switch (field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftShortint: case ftByte:
      return IsClass<TIntegerField, TSmallintField, TWordField, TAutoIncField, TShortintField, TByteField>(field)
                 ? rkInteger : rkNone;
    case ftLongWord: return IsClass<TLongWordField>(field) ? rkLongWord : rkNone;
    case ftLargeint: return IsClass<TLargeintField>(field) ? rkLargeint : rkNone;
    case ftFloat: case ftCurrency: case ftSingle: case ftExtended:
      return IsClass<TFloatField, TCurrencyField, TSingleField, TExtendedField>(field) ? rkReal : rkNone;
    case ftBCD: return IsClass<TBCDField>(field) ? rkBCD : rkNone;
    case ftBoolean: return IsClass<TBooleanField>(field) ? rkBoolean : rkNone;
    case ftDate: case ftTime: case ftDateTime:
      return IsClass<TDateField, TTimeField, TDateTimeField>(field) ? rkDateTime : rkNone;
    case ftString: case ftFixedChar: return IsClass<TStringField>(field) ? rkAnsi : rkNone;
    case ftWideString: case ftFixedWideChar: return IsClass<TWideStringField>(field) ? rkWide : rkNone;
    case ftMemo: case ftOraClob: return IsClass<TMemoField>(field) ? rkMemo : rkNone;
    case ftWideMemo: return IsClass<TWideMemoField>(field) ? rkWideMemo : rkNone;
    default: return rkNone;
  }
}

const TCellReader::TPlan& TCellReader::PlanOf(const TField* field) {
  // Fibonacci hashing spreads fields that lie a fixed size apart.
  const std::uintptr_t slot = (reinterpret_cast<std::uintptr_t>(field) * 0x9E3779B97F4A7C15ull) >> 58;
  TPlan& plan = FPlans[slot % std::size(FPlans)];
  // Two fields that share a slot evict each other and are reclassified on every read, which stays
  // correct but costs more. A default plan (null Field, rkUnknown) is always rebuilt.
  if (plan.Field != field || plan.Kind == rkUnknown) {
    const TReadKind kind = KindOf(field);
    // GetValueType gets an empty Variant and BlankIfZero false, so CellType depends on the data
    // type alone.
    plan = TPlan{field, kind, GetValueType(field->DataType(), Variant(), false), ReadsFromView(kind)};
  }
  return plan;
}

bool TCellReader::ReadView(TField* field, TReadKind kind, TCellValue& cell) {
  TDataSet* dataSet = field->DataSet();
  TDataSet::TFieldDataView view;
  // Read falls back to the field class's own read when there is no dataset or the dataset cannot
  // give a view.
  if (dataSet == nullptr || !dataSet->ViewFieldData(field, view)) return false;
  ValueFromView(field, kind, *dataSet, view, cell);
  return true;
}

void TCellReader::ValueFromView(TField* field, TReadKind kind, TDataSet& dataSet, const TDataSet::TFieldDataView& view,
                                TCellValue& cell) {
  if (view.Null) return;
  // Each as the field class's GetValue reads its native buffer.
  Byte native[8] = {};
  // Copies of a known size compile to one move; any other size is rare.
  switch (view.Size) {
    // A zero size leaves the native buffer all zero.
    case 0: break;
    case 2: std::memcpy(native, view.Data, 2); break;
    case 4: std::memcpy(native, view.Data, 4); break;
    case 8: std::memcpy(native, view.Data, 8); break;
    // Sizes over 8 are cut to 8 bytes, and the rest of the buffer keeps its zeros.
    default: std::memcpy(native, view.Data, std::min(view.Size, sizeof native)); break;
  }
  switch (kind) {
    case rkInteger:
      cell.Kind = cvInteger;
      cell.Int = static_cast<const TIntegerField*>(field)->NativeValue(native);
      return;
    case rkLongWord: {
      LongWord value;
      // memcpy reads the value without any alignment or aliasing assumption about the byte buffer.
      std::memcpy(&value, native, sizeof value);
      cell.Kind = cvInteger;
      cell.Int = value;
      return;
    }
    case rkLargeint:
      cell.Kind = cvInteger;
      std::memcpy(&cell.Int, native, sizeof cell.Int);
      return;
    case rkReal:
      cell.Kind = cvFloat;
      // An ftSingle buffer holds a 4-byte float, widened here to a double; the other real types
      // hold 8-byte doubles.
      if (field->DataType() == ftSingle) {
        float single;
        std::memcpy(&single, native, sizeof single);
        cell.Float = single;
      } else {
        std::memcpy(&cell.Float, native, sizeof cell.Float);
      }
      return;
    case rkBoolean: {
      // A boolean's native buffer is a 16-bit word: any nonzero value reads as true.
      Word value;
      std::memcpy(&value, native, sizeof value);
      cell.Kind = cvBoolean;
      cell.Bool = value != 0;
      return;
    }
    case rkDateTime:
      cell.Kind = cvDateTime;
      dataSet.DataConvert(field, native, &cell.Float, false);
      return;
    case rkAnsi:
      // view.Length is the text's length in characters, not the size of the buffer.
      DecodeAnsi(std::string_view(static_cast<const char*>(view.Data), view.Length), FText);
      cell.Kind = cvText;
      cell.Text = FText;
      return;
    case rkWide:
      FText.resize(view.Length);
      // view.Length counts UTF-16 units, so Length * 2 bytes are copied.
      if (view.Length > 0) std::memcpy(FText.data(), view.Data, view.Length * 2);
      cell.Kind = cvText;
      cell.Text = FText;
      return;
    default:
      return;
  }
}

bool TCellReader::Read(TField* field, TCellValue& cell) {
  const TPlan& plan = PlanOf(field);
  cell.CellType = plan.CellType;
  // When ReadView fails, control continues into the switch and the class read.
  if (plan.Direct && ReadView(field, plan.Kind, cell)) return true;
  switch (plan.Kind) {
    // Returning false tells the caller to supply the text itself as cvText.
    case rkUnknown: case rkNone:
      return false;
    case rkInteger:
      ReadValue<TIntegerField, Integer>(field, cell, cvInteger, &TCellValue::Int);
      return true;
    case rkLongWord:
      ReadValue<TLongWordField, LongWord>(field, cell, cvInteger, &TCellValue::Int);
      return true;
    case rkLargeint:
      ReadValue<TLargeintField, Int64>(field, cell, cvInteger, &TCellValue::Int);
      return true;
    case rkReal:
      ReadValue<TRealField, double>(field, cell, cvFloat, &TCellValue::Float);
      return true;
    case rkBCD:
      ReadValue<TBCDField, Currency>(field, cell, cvCurrency, &TCellValue::Curr);
      return true;
    case rkBoolean:
      ReadValue<TBooleanField, bool>(field, cell, cvBoolean, &TCellValue::Bool);
      return true;
    case rkDateTime:
      ReadValue<TDateTimeField, TDateTime>(field, cell, cvDateTime, &TCellValue::Float);
      return true;
    case rkAnsi: {
      // DataSize is the size of the buffer. The text ends at the first NUL or after Size
      // characters, whichever comes first.
      const size_t size = static_cast<size_t>(field->DataSize());
      FBytes.resize(size);
      // False from GetData means null: the read succeeds and Kind is left as passed.
      if (!field->GetData(FBytes.data())) return true;
      const size_t length = strnlen(FBytes.data(), std::min(size, static_cast<size_t>(field->Size())));
      DecodeAnsi(std::string_view(FBytes.data(), length), FText);
      cell.Kind = cvText;
      cell.Text = FText;
      return true;
    }
    case rkWide: {
      // The native value is UTF-16 already: read straight into the text.
      const size_t limit = static_cast<size_t>(field->Size());
      // The DataSize bytes are rounded up to whole UTF-16 units, for example 21 bytes become 11
      // units.
      FText.resize((static_cast<size_t>(field->DataSize()) + 1) / 2);
      if (!field->GetData(FText.data())) return true;
      size_t length = 0;
      while (length < limit && FText[length] != 0) ++length;
      cell.Kind = cvText;
      // The view points into FText and covers the units up to the first NUL or the field's Size.
      cell.Text = StringView(FText).substr(0, length);
      return true;
    }
    case rkMemo: case rkWideMemo: {
      // Without a dataset the blob cannot be read, and the cell stays as passed.
      if (field->DataSet() == nullptr) return true;
      FBytes.clear();
      field->DataSet()->ReadBlobData(field, FBytes);
      // Only an empty value can be null; asking costs another read.
      if (FBytes.empty() && field->IsNull()) return true;
      MemoText(plan.Kind, FBytes, FText);
      cell.Kind = cvText;
      cell.Text = FText;
      return true;
    }
  }
  // Reached only by a kind that none of the cases names.
  return false;
}

bool TCellReader::IsBlankedByZero(const TCellValue& cell) {
  if (cell.Kind == cvNull) return true;
  // Only the types listed count as zero-blankable: an ftDate of 0 is blanked, while ftLongWord,
  // ftShortint, ftByte, ftSingle or ftExtended zeros never are.
  switch (cell.Field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
    case ftLargeint: case ftDate: case ftTime: case ftDateTime:
      return cell.AsDouble() == 0;
    default:
      return false;
  }
}

void TCellReader::AppendText(const TCellValue& cell, String& out, const TFormatSettings& fs) {
  switch (cell.Kind) {
    case cvNull:
      return;
    case cvInteger: {
      // Twenty-four characters hold any 64-bit value, signed with its minus sign or unsigned.
      char digits[24];
      const std::string_view text = WholeDigits(cell, digits);
      out.append(text.begin(), text.end());
      return;
    }
    case cvFloat:
      // A single is shown with 7 significant digits, so its widened double does not show digits
      // the float never had.
      if (cell.Field->DataType() == ftSingle)
        out.append(FloatToStrF(cell.Float, ffGeneral, 7, 0, fs));
      else
        AppendExactFloatToStr(out, cell.Float, fs);
      return;
    case cvCurrency:
      out.append(CurrToStr(cell.Curr, fs));
      return;
    case cvBoolean:
      // Read gives cvBoolean only for fields whose exact class is TBooleanField.
      AppendBoolean(*static_cast<const TBooleanField*>(cell.Field), cell.Bool, out);
      return;
    case cvDateTime:
      AppendDateTimeText(cell, out, fs);
      return;
    case cvText:
      // The view points into reader-owned text that the next read replaces.
      out.append(cell.Text);
      return;
  }
}
