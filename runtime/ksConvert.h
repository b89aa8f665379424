// TksConvert: conversions of the utility facade, Base64 among them.
#pragma once

#include <span>
#include <string_view>

#include "platform/rtl/Currency.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Types.h"
#include "runtime/ksLibBase.h"

class TksConvert final : public TksLibBase {
 public:
  TksConvert() { DoInit(); }
  ~TksConvert() override { DoUnInit(); }
  TksConvert(const TksConvert&) = default;
  TksConvert& operator=(const TksConvert&) = default;

  // Base64 (standard alphabet, "=" padding) of bytes, or of text whose
  // characters are bytes (one per character); a character above 255
  // cannot be a byte and raises EConvertError rather than be cut.
  static String Encode(std::span<const Byte> data);
  static String Encode(StringView data);
  // The Base64 of bytes appended to out.
  static void EncodeInto(std::span<const Byte> data, String& out);
  // The bytes of well-formed Base64 text: a positive multiple of 4 symbols
  // of the alphabet, "=" only as the last one or two. Anything else gives
  // an empty result, never a part of the data.
  static RawByteString DecodeBytes(StringView text);
  // The same from text of single bytes (a byte above 127 is no symbol),
  // into data whose room a caller reuses; false when not well-formed.
  static bool DecodeBytesInto(std::string_view text, RawByteString& data);
  // The same, one character per byte.
  static String Decode(StringView text);

  static String ToStr(bool value) { return value ? u"T" : u"F"; }
  static String ToStrNum(bool value) { return value ? u"1" : u"0"; }
  static int ToInt(bool value) { return value ? 1 : 0; }
  // True when the text starts with "T" (any case) or is "1".
  static bool ToBool(StringView value);
  // The text as a number with the process's locale settings; def otherwise.
  static double ToNum(StringView value, double def);

  const TFormatSettings& FormatSettings() const { return FFormatSettings; }
  void SetFormatSettings(const TFormatSettings& value) { FFormatSettings = value; }
  // Sets each separator that is not character 0.
  void ChangeNumSeparators(WideChar thousand, WideChar decimal);
  static void ChangeNumSeparators(WideChar thousand, WideChar decimal, TFormatSettings& settings);
  // Sets the date separator unless it is character 0.
  void ChangeDateSeparator(WideChar separator);
  static void ChangeDateSeparator(WideChar separator, TFormatSettings& settings);

  // The number by the picture with these settings.
  String FormatNum(StringView format, double number) const;
  // The same with the user's locale settings and these separators (each
  // kept when character 0).
  static String FormatNum(StringView format, WideChar thousand, WideChar decimal, double number);
  // The text as a number with the user's locale settings and these
  // separators; true when it is one.
  static bool TextToFloat(WideChar thousand, WideChar decimal, StringView text, double& value);
  static bool TextToFloat(WideChar thousand, WideChar decimal, StringView text, Currency& value);

  // Numbers in their shortest text with these settings; integers exactly,
  // without decimals.
  String ToStr(Int64 value) const;
  String ToStr(int value) const { return ToStr(Int64{value}); }
  String ToStr(double value) const;
  // The text's integer reading, def when it is none.
  static int ToInt(StringView value, int def);
  // The long month name of the date's month with these settings.
  String LongMonthName(TDateTime date) const;

 protected:
  void DoInit() override { FFormatSettings = ::FormatSettings; }
  void DoUnInit() override {}

 private:
  TFormatSettings FFormatSettings;
};
