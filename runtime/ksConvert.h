// TksConvert: conversions of the utility facade, Base64 among them.
#pragma once

#include <span>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Types.h"

class TksConvert {
 public:
  TksConvert();

  // Base64 (standard alphabet, "=" padding) of bytes, or of text whose
  // characters are bytes (one per character); a character above 255
  // cannot be a byte and raises EConvertError rather than be cut.
  static String Encode(std::span<const Byte> data);
  static String Encode(StringView data);
  // The bytes of well-formed Base64 text: a positive multiple of 4 symbols
  // of the alphabet, "=" only as the last one or two. Anything else gives
  // an empty result, never a part of the data.
  static RawByteString DecodeBytes(StringView text);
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

 private:
  TFormatSettings FFormatSettings;
};
