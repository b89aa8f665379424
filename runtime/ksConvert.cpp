/*
 * Converts bytes to and from Base64 text with the standard alphabet and '=' padding. The String
 * variants treat each code unit from 0 to 255 as one byte, so Encode(StringView) and Decode undo
 * each other. The remaining TksConvert members turn text into bool and numbers and format numbers.
 * They use either the instance's FFormatSettings or user-locale settings whose separators can be
 * replaced.
 */
#include "runtime/ksConvert.h"

#include <array>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"
#include "runtime/ksVrn.h"

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each symbol, -1 outside the alphabet; a table of every byte,
// so that a byte needs no range check.
constexpr std::array<signed char, 256> SymbolValues = [] {
  std::array<signed char, 256> values{};
  values.fill(-1);
  // Each alphabet character maps to its index, e.g. 'A' to 0 and '/' to 63; '=' keeps -1, so
  // padding can never pass as a symbol.
  for (int i = 0; i < 64; ++i) values[static_cast<size_t>(Alphabet[i])] = static_cast<signed char>(i);
  return values;
}();

// Code units of 256 or more give -1 without touching the table.
int SymbolValue(char16_t c) { return c < SymbolValues.size() ? SymbolValues[c] : -1; }

}  // namespace

String TksConvert::Encode(std::span<const Byte> data) {
  String text;
  EncodeInto(data, text);
  return text;
}

void TksConvert::EncodeInto(std::span<const Byte> data, String& out) {
  const size_t from = out.size();
  // Appends after any existing text, growing it by 4 symbols for each started group of 3 bytes: 5
  // bytes give (5 + 2) / 3 * 4 = 8 symbols.
  out.resize(from + (data.size() + 2) / 3 * 4);
  char16_t* symbol = out.data() + from;
  size_t k = 0;
  for (; k + 3 <= data.size(); k += 3) {
    const unsigned v = (data[k] << 16) | (data[k + 1] << 8) | data[k + 2];
    *symbol++ = static_cast<char16_t>(Alphabet[(v >> 18) & 63]);
    *symbol++ = static_cast<char16_t>(Alphabet[(v >> 12) & 63]);
    *symbol++ = static_cast<char16_t>(Alphabet[(v >> 6) & 63]);
    *symbol++ = static_cast<char16_t>(Alphabet[v & 63]);
  }
  const size_t rest = data.size() - k;
  if (rest > 0) {
    // The 1 or 2 bytes left over are zero-filled to 24 bits. One byte 0xFF gives v = 0xFF0000 and
    // the symbols 63 and 48, so "/w==" is written; two bytes give three symbols and one '='.
    const unsigned v = (data[k] << 16) | (rest == 2 ? data[k + 1] << 8 : 0);
    *symbol++ = static_cast<char16_t>(Alphabet[(v >> 18) & 63]);
    *symbol++ = static_cast<char16_t>(Alphabet[(v >> 12) & 63]);
    *symbol++ = rest == 2 ? static_cast<char16_t>(Alphabet[(v >> 6) & 63]) : u'=';
    *symbol = u'=';
  }
}

String TksConvert::Encode(StringView data) {
  std::vector<Byte> bytes;
  bytes.reserve(data.size());
  for (char16_t c : data) {
    // A code unit above 0xFF cannot be one byte, so the whole encode throws EConvertError instead
    // of cutting it short.
    if (c > 0xFF) throw EConvertError(u"Only characters up to 255 can be Base64 encoded");
    bytes.push_back(static_cast<Byte>(c));
  }
  return Encode(std::span<const Byte>(bytes));
}

namespace {

// The bytes of Base64 text in code units of Char into data; false (data
// emptied) when the text is not well-formed.
template <class Char>
bool DecodeBase64(std::basic_string_view<Char> text, RawByteString& data) {
  data.clear();
  // Empty text and any length not a multiple of 4 fail at once.
  if (text.empty() || text.size() % 4 != 0) return false;
  size_t padding = 0;
  if (text.back() == Char('=')) padding = text[text.size() - 2] == Char('=') ? 2 : 1;
  // Sized once: each group of four symbols gives three bytes, less the padding.
  data.resize(text.size() / 4 * 3 - padding);
  char* out = data.data();
  // The cast to the unsigned type keeps a char above 127 from turning negative before the table
  // lookup.
  auto value = [&text](size_t k) { return SymbolValue(static_cast<std::make_unsigned_t<Char>>(text[k])); };
  // Every group but the last has four symbols.
  const size_t whole = text.size() - 4;
  for (size_t k = 0; k < whole; k += 4) {
    const int a = value(k), b = value(k + 1), c = value(k + 2), d = value(k + 3);
    // An OR of ints is negative when any of them is, so one test catches any bad symbol, and an
    // '=' inside an earlier group is caught as well.
    if ((a | b | c | d) < 0) {
      data.clear();
      return false;
    }
    const unsigned v = (static_cast<unsigned>(a) << 18) | (static_cast<unsigned>(b) << 12) |
                       (static_cast<unsigned>(c) << 6) | static_cast<unsigned>(d);
    *out++ = static_cast<char>(v >> 16);
    *out++ = static_cast<char>(v >> 8);
    *out++ = static_cast<char>(v);
  }
  // The last group, less its padding.
  const size_t symbols = 4 - padding;
  unsigned v = 0;
  for (size_t s = 0; s < 4; ++s) {
    // Padding positions count as 0. An '=' before the padding, as in "A=A=" where the padding is
    // 1, reads as -1 and fails.
    const int symbol = s < symbols ? value(whole + s) : 0;
    if (symbol < 0) {  // outside the alphabet, or "=" too early
      data.clear();
      return false;
    }
    v = (v << 6) | static_cast<unsigned>(symbol);
  }
  *out++ = static_cast<char>(v >> 16);
  // Two symbols give one byte, three give two and four give three, which matches the size set
  // above.
  if (symbols > 2) *out++ = static_cast<char>(v >> 8);
  if (symbols > 3) *out = static_cast<char>(v);
  return true;
}

}  // namespace

// Malformed text and empty text both give an empty result; DecodeBytesInto returns the flag that
// tells them apart.
RawByteString TksConvert::DecodeBytes(StringView text) {
  RawByteString data;
  DecodeBase64(text, data);
  return data;
}

bool TksConvert::DecodeBytesInto(std::string_view text, RawByteString& data) { return DecodeBase64(text, data); }

String TksConvert::Decode(StringView text) {
  const RawByteString bytes = DecodeBytes(text);
  String result;
  result.reserve(bytes.size());
  for (char b : bytes) result.push_back(static_cast<char16_t>(static_cast<unsigned char>(b)));
  return result;
}

bool TksConvert::ToBool(StringView value) {
  // Any value that starts with 'T' or 't' ("true", "Test") is true, and so is exactly "1"; "0", ""
  // and "F" are false.
  return (!value.empty() && (value[0] == u'T' || value[0] == u't')) || value == u"1";
}

double TksConvert::ToNum(StringView value, double def) {
  double result = 0;
  return TryStrToFloat(value, result) ? result : def;
}

void TksConvert::ChangeNumSeparators(WideChar thousand, WideChar decimal) {
  ChangeNumSeparators(thousand, decimal, FFormatSettings);
}

// '\0' means keep the current separator, so just one of the two can be changed.
void TksConvert::ChangeNumSeparators(WideChar thousand, WideChar decimal, TFormatSettings& settings) {
  if (thousand != u'\0') settings.ThousandSeparator = thousand;
  if (decimal != u'\0') settings.DecimalSeparator = decimal;
}

void TksConvert::ChangeDateSeparator(WideChar separator) { ChangeDateSeparator(separator, FFormatSettings); }

void TksConvert::ChangeDateSeparator(WideChar separator, TFormatSettings& settings) {
  if (separator != u'\0') settings.DateSeparator = separator;
}

namespace {
TFormatSettings UserSettings(WideChar thousand, WideChar decimal) {
  // Built again on each call, so a change to the user locale shows up at once.
  TFormatSettings settings = TFormatSettings::ForLocale(UserLocaleName());
  TksConvert::ChangeNumSeparators(thousand, decimal, settings);
  return settings;
}
}  // namespace

String TksConvert::FormatNum(StringView format, double number) const {
  return FormatFloat(format, number, FFormatSettings);
}

String TksConvert::FormatNum(StringView format, WideChar thousand, WideChar decimal, double number) {
  return FormatFloat(format, number, UserSettings(thousand, decimal));
}

bool TksConvert::TextToFloat(WideChar thousand, WideChar decimal, StringView text, double& value) {
  return TryStrToFloat(text, value, UserSettings(thousand, decimal));
}

bool TksConvert::TextToFloat(WideChar thousand, WideChar decimal, StringView text, Currency& value) {
  return TryStrToCurr(text, value, UserSettings(thousand, decimal));
}

String TksConvert::ToStr(Int64 value) const { return IntToStr(value); }

String TksConvert::ToStr(double value) const { return FloatToStr(value, FFormatSettings); }

int TksConvert::ToInt(StringView value, int def) { return TksVrn::ToInt(Variant(String(value)), def); }

String TksConvert::LongMonthName(TDateTime date) const {
  Word year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  // Month 1 to 12 maps to index 0 to 11; at() throws out_of_range when DecodeDate gives a month of
  // 0.
  return FFormatSettings.LongMonthNames.at(month - 1u);
}
