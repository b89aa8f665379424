// Reading a field's current value into a TCellValue, and its text as
// GetFieldStr gives it, without a String per value: the typed cell path of
// the cell-file writer base stands on it.
#pragma once

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "export/writers/CellValue.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/rtl/FormatSettings.h"

// Reads cells the string road would read through GetFieldStr (without the
// soFieldMask option): the value straight from the field's native buffer,
// its text formatted into a buffer the reader reuses. Fields whose class or
// type it does not know are read through the caller's fallback text.
class TCellReader {
 public:
  // Forgets what it learnt about fields (a new run may have new ones).
  void Reset();
  // Fills cell.Kind and the raw value of the field's current value, and
  // cell.CellType as GetValueType gives it without BlankIfZero (the type
  // alone decides it then); false when the reader does not know the field
  // (the caller then gives the text as cvText). Texts of cvText live in the
  // reader until the next read.
  bool Read(TField* field, TCellValue& cell);
  // Whether GetFieldStr's BlankIfZero rule empties this value (null, or a
  // zero number, date or time of the types the rule names).
  static bool IsBlankedByZero(const TCellValue& cell);
  // Appends the text AsString gives for the value (FloatToStr, IntToStr,
  // the field's boolean texts, the date and time formats of the settings).
  // The text of the last date or time is kept for the next row, which
  // often has the same one (until Reset, or other formats).
  void AppendText(const TCellValue& cell, String& out, const TFormatSettings& fs);
  // The digits of a whole-number cell (cvInteger) as AsString gives them, a
  // long word's read unsigned: AppendText and the byte rows of a text
  // export both take them from here. The view is into digits.
  static std::string_view WholeDigits(const TCellValue& cell, char (&digits)[24]) {
    const auto end = cell.Field != nullptr && cell.Field->DataType() == ftLongWord
                         ? std::to_chars(digits, digits + sizeof digits, static_cast<UInt64>(cell.Int)).ptr
                         : std::to_chars(digits, digits + sizeof digits, cell.Int).ptr;
    return {digits, static_cast<size_t>(end - digits)};
  }

  // How a field's value is read, decided once per field.
  enum TReadKind : Byte {
    rkUnknown, rkNone, rkInteger, rkLongWord, rkLargeint, rkReal, rkBCD, rkBoolean, rkDateTime, rkAnsi, rkWide,
    rkMemo, rkWideMemo
  };
  static TReadKind KindOf(const TField* field);
  // 8-bit text of the ANSI code page as UTF-16, into a reused string; ASCII
  // is widened many bytes a step.
  static void DecodeAnsi(std::string_view bytes, String& out);
  // A memo's text from its blob bytes: the ANSI code page's (rkMemo) or
  // UTF-16 units, an odd last byte dropped (rkWideMemo). Read and the byte
  // rows of a text export both take it from here.
  static void MemoText(TReadKind kind, std::string_view bytes, String& out) {
    if (kind != rkWideMemo) {
      DecodeAnsi(bytes, out);
      return;
    }
    out.resize(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
  }
  // Whether ValueFromView reads values of that kind.
  static bool ReadsFromView(TReadKind kind) {
    return kind != rkUnknown && kind != rkNone && kind != rkBCD && kind != rkMemo && kind != rkWideMemo;
  }
  // Fills the cell from a value the dataset viewed (TDataSet::ViewFieldData
  // or ViewRowFieldData) for a field of that kind, as the field class's
  // GetValue reads its native buffer.
  void ValueFromView(TField* field, TReadKind kind, TDataSet& dataSet, const TDataSet::TFieldDataView& view,
                     TCellValue& cell);

 private:
  struct TPlan {
    const TField* Field = nullptr;
    TReadKind Kind = rkUnknown;
    TCellType CellType = SME::ctString;
    bool Direct = false;  // tried through ReadView first
  };
  const TPlan& PlanOf(const TField* field);
  // The value straight from the dataset's record (TDataSet::ViewFieldData),
  // as the field's GetValue gives it; false when the dataset cannot.
  bool ReadView(TField* field, TReadKind kind, TCellValue& cell);

  // Fields seen, by the bits of their address.
  TPlan FPlans[64];
  struct TDateText {
    bool Valid = false;
    TFieldType Type = ftUnknown;
    double Value = 0;
    // The formats and separators the text was made with.
    String DateFormat, TimeFormat;
    WideChar DateSeparator = 0, TimeSeparator = 0;
    String Text;
  } FLastDate;
  void AppendDateTimeText(const TCellValue& cell, String& out, const TFormatSettings& fs);

  std::string FBytes;  // native buffer of the current value
  String FText;        // text of the current cvText value when it had to be decoded
};
