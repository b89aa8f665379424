/*
 * Produces a double's general-format text, trying 15, then 16, then 17 significant digits and
 * keeping the first that parses back to the same value; at 17 the loop ends either way.
 */
#include "platform/rtl/FloatTextExact.h"

#include <cmath>

#include "platform/rtl/TextConvert.h"

String FloatToStrExact(double value, const TFormatSettings& fs) {
  String text;
  for (int precision = 15; precision <= 17; ++precision) {
    text = FloatToStrF(value, ffGeneral, precision, 0, fs);
    double back = 0;
    // NaN and the infinities stop at 15 digits, since NaN never compares equal to itself.
    if (!std::isfinite(value) || (TryStrToFloat(text, back, fs) && back == value)) break;
  }
  return text;
}

String FloatToStrExact(double value) { return FloatToStrExact(value, FormatSettings); }
