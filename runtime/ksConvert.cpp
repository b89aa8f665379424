#include "runtime/ksConvert.h"

#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/TextConvert.h"

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SymbolValue(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

}  // namespace

TksConvert::TksConvert() : FFormatSettings(::FormatSettings) {}

String TksConvert::Encode(std::span<const Byte> data) {
  String text;
  text.reserve((data.size() + 2) / 3 * 4);
  size_t k = 0;
  for (; k + 3 <= data.size(); k += 3) {
    const unsigned v = (data[k] << 16) | (data[k + 1] << 8) | data[k + 2];
    for (int s = 18; s >= 0; s -= 6) text.push_back(static_cast<char16_t>(Alphabet[(v >> s) & 63]));
  }
  const size_t rest = data.size() - k;
  if (rest > 0) {
    const unsigned v = (data[k] << 16) | (rest == 2 ? data[k + 1] << 8 : 0);
    text.push_back(static_cast<char16_t>(Alphabet[(v >> 18) & 63]));
    text.push_back(static_cast<char16_t>(Alphabet[(v >> 12) & 63]));
    text.push_back(rest == 2 ? static_cast<char16_t>(Alphabet[(v >> 6) & 63]) : u'=');
    text.push_back(u'=');
  }
  return text;
}

String TksConvert::Encode(StringView data) {
  std::vector<Byte> bytes;
  bytes.reserve(data.size());
  for (char16_t c : data) {
    if (c > 0xFF) throw EConvertError(u"Only characters up to 255 can be Base64 encoded");
    bytes.push_back(static_cast<Byte>(c));
  }
  return Encode(std::span<const Byte>(bytes));
}

RawByteString TksConvert::DecodeBytes(StringView text) {
  if (text.empty() || text.size() % 4 != 0) return RawByteString();
  size_t padding = 0;
  if (text.back() == u'=') padding = text[text.size() - 2] == u'=' ? 2 : 1;
  RawByteString data;
  data.reserve(text.size() / 4 * 3);
  for (size_t k = 0; k < text.size(); k += 4) {
    const bool last = k + 4 == text.size();
    const size_t symbols = last ? 4 - padding : 4;
    unsigned v = 0;
    for (size_t s = 0; s < 4; ++s) {
      const int value = s < symbols ? SymbolValue(text[k + s]) : 0;
      if (value < 0) return RawByteString();  // outside the alphabet, or "=" too early
      v = (v << 6) | static_cast<unsigned>(value);
    }
    data.push_back(static_cast<char>(v >> 16));
    if (symbols > 2) data.push_back(static_cast<char>(v >> 8));
    if (symbols > 3) data.push_back(static_cast<char>(v));
  }
  return data;
}

String TksConvert::Decode(StringView text) {
  const RawByteString bytes = DecodeBytes(text);
  String result;
  result.reserve(bytes.size());
  for (char b : bytes) result.push_back(static_cast<char16_t>(static_cast<unsigned char>(b)));
  return result;
}

bool TksConvert::ToBool(StringView value) {
  return (!value.empty() && (value[0] == u'T' || value[0] == u't')) || value == u"1";
}

double TksConvert::ToNum(StringView value, double def) {
  double result = 0;
  return TryStrToFloat(value, result) ? result : def;
}

void TksConvert::ChangeNumSeparators(WideChar thousand, WideChar decimal) {
  if (thousand != u'\0') FFormatSettings.ThousandSeparator = thousand;
  if (decimal != u'\0') FFormatSettings.DecimalSeparator = decimal;
}
