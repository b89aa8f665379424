// Turning a source value into one fit for its destination field: numbers by
// the source's separators and currency, dates and times by the date-mask
// reader, booleans by the source's words, blob texts from Base64 or CDATA,
// and texts of DOS and EBCDIC sources.
#pragma once

#include "import/TextRoom.h"

#include "import/ImportSettings.h"
#include "platform/db/DBTypes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

class TField;

// How a field type is converted.
enum class TConversionKind { Float, DateTime, Time, Boolean, Other };
TConversionKind ConversionKindOf(TFieldType fieldType);
// Numeric and date-time fields take no character-set decoding.
bool IsNumericOrDateTimeType(TFieldType fieldType);

// What the conversion needs besides the field.
struct TConversionContext {
  const TSMIDataFormats& Formats;
  // The component's date-time and time masks (BuildDTFormat, BuildTimeFormat);
  // they outlive the conversion.
  StringView DateTimeMask;
  StringView TimeMask;
  // Blob texts of the source are Base64.
  bool BlobIsMime = false;
};

// What ConvertValueForField makes of a plain text (no CDATA section) for a
// field (null: none), by the field's type alone: the one rule for the row
// road and for the block road of a text import, which reads the common
// texts in place.
enum class TTextReading : Byte {
  AsText,     // the text as it is: a text field, or none
  AsWhole,    // plain digits as they are; other texts by the source's separators and currency (whole numbers)
  AsReal,     // a number by the source's separators and currency (ReadPlainNumber reads the plain ones)
  AsTruth,    // the source's boolean words (ReadBooleanWord), other texts kept
  Converted,  // dates and times by the masks, blob content by its encoding
};
TTextReading TextReadingOf(const TField* field, bool blobIsMime);

// True for Null, Empty and any value whose text is empty; texts are looked
// at without a copy.
bool IsEmptyText(const Variant& value);

// Converts a non-empty value for the field. A text that cannot be read keeps
// its text (cleaned of separators for numbers), so that the field's own
// assignment accepts or rejects it; errors of the reading are swallowed.
void ConvertValueForField(Variant& value, const TField& field, const TConversionContext& context);

// What a field of this type says a text is not when it cannot read it as
// its kind ("not a whole number."); empty for a type with no such words.
String RefusalKindText(TFieldType type, const TSMIDataFormats& formats);
// Why a number field refuses a text the run's formats do not read as a
// number: what the text is not, or, for a separator after a leading 0 that
// groups thousands in the formats ("0.500"), that it reads two ways.
String NumberRefusal(StringView text, TFieldType type, const TSMIDataFormats& formats);
// Whether a number field's refusal of a value is of the value's size: a
// finite number (or a number's text) that the field refused with the
// platform's range or overflow error, whose words quote the number by the
// process's formats, not the run's.
bool RefusedForSize(const Exception& error, const TField& field, const Variant& value);
// What a number field says of a number out of its range: the range, for
// a whole-number field.
String OutOfRangeText(const TField& field);
// A value's text as the run writes numbers, with its decimal separator
// whatever the process's ("2.5" in a run whose decimal is "."); any other
// value as VarToStr writes it.
String ValueTextOf(const Variant& value, const TSMIDataFormats& formats);
// Whether a converted value is a text that a number, date, time or boolean
// field of this type cannot read as its kind, so the run would refuse the
// row; false for any other value or type.
bool ValueRefusedByKind(const Variant& value, TFieldType type);

// Why the field would not keep the value whole: a number with a fraction
// for a whole-number field, more decimals than a decimal field keeps, a
// moment whose time of day a date field, or whose date a time field, would
// drop. Empty when it keeps it, and when the field's own reading decides (a
// text that is no number or no moment at all, which the field refuses).
String ValueNotHeldWhole(const TField& field, const Variant& value);
// Whether a field of this type may not keep a value whole, or may be given
// a text it must not read itself (a number's): the others need no look at
// their values.
bool MayNotHoldWhole(TFieldType type);
// The same answer as a kind, without its text: what each value is asked.
// NotNumber: a text left for a number field, which the run's formats do not
// read as a number.
// OutOfRange: a number text too large for a double ("1e400").
enum class TNotHeld : unsigned char { Held, Fraction, Decimals, TimeOfDay, NoDate, DateOfTime, NotNumber, OutOfRange };
TNotHeld HowHeld(const TField& field, const Variant& value);
// The reason's text of a kind other than Held.
String NotHeldText(TNotHeld how, const TField& field);

// The two readings ConvertValueForField gives most texts, from a view: a
// number for a float field that needs nothing taken out (no thousand
// separator, currency or "NULL"), and a boolean field's words. False where
// the conversion would take another road or keep the text.
bool ReadPlainNumber(StringView text, const TSMIDataFormats& formats, double& number);
bool ReadBooleanWord(StringView text, const TSMIDataFormats& formats, bool& truth);
// The opening of a CDATA section in a value.
inline constexpr StringView kCData = u"[CDATA[";
// A text holding a CDATA section, which the conversion unwraps for any
// field; asked for every text the block road writes: inline.
inline bool IsCDataText(StringView text) { return text.starts_with(kCData); }

// The number a text holds with that decimal separator: [sign]digits
// [separator digits][E[sign]digits]. False for anything else, also for a
// "." that is not the separator, and for a number no double holds: too
// large, or too small to be told from 0 ("1E-400").
bool ReadNumberWithSeparator(StringView text, WideChar decimalSeparator, double& value);

// Base64 groups of four characters; a trailing incomplete group is ignored.
// Each byte becomes the character of that code.
String Decode64(StringView text);
// The source character sets. The export has routines of the same names
// that go the other way, so the import keeps its own in a namespace: a
// program holding both links.
namespace ImportText {
// The EBCDIC code of a character's low 8 bits.
Byte ASCII2EBCDIC(Byte c);
String EBCDICCode(StringView text);
// Text read from an EBCDIC source: the value's characters are the source's
// bytes as the ANSI code page read them; each byte is decoded by the
// inverse of the EBCDIC table (a byte the table does not produce reads as
// "?").
String EBCDICToText(StringView text);
// Text of a DOS source re-read in the OEM code page when oem is set.
String UECode(bool oem, const String& text);
}  // namespace ImportText
