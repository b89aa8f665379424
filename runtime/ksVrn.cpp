/*
 * Converts Variant values to text, numbers and booleans, falling back to a caller's default
 * instead of throwing. Emptiness rests on TextOf, where Null, Empty and unconvertible values give
 * empty text. Comparisons and array helpers treat a comparison that throws as not equal.
 */
#include "runtime/ksVrn.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

namespace {

// The text of a value; empty for Null and for what cannot be converted.
String TextOf(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return String();
  try {
    return VarToStr(value);
  } catch (...) {
    return String();
  }
}

bool Equal(const Variant& a, const Variant& b) {
  try {
    // A comparison that throws, for example between incompatible types, counts as not equal.
    return VarCompareValue(a, b) == vrEqual;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool TksVrn::IsEmpty(const Variant& value, bool trim) {
  const String text = TextOf(value);
  // With trim, "  " counts as empty; without it, it does not.
  return trim ? Trim(text).empty() : text.empty();
}

bool TksVrn::IsString(const Variant& value) {
  const Word t = value.VarType();
  return t == varOleStr || t == 72 || t == varString || t == varUString;
}

bool TksVrn::IsBoolean(const Variant& value) { return value.VarType() == varBoolean; }

bool TksVrn::IsNumber(const Variant& value) {
  const Word t = value.VarType();
  return (t >= varSmallint && t <= varCurrency) || (t >= varShortInt && t <= varUInt64);
}

Variant TksVrn::VarCovert(const Variant& value, const Variant& def) {
  const Word t = value.VarType();
  // Types with no usable value give def.
  if (t == varEmpty || t == varNull || t == varDispatch || t == varError || t == varUnknown) return def;
  return value;
}

String TksVrn::ToStr(const Variant& value, const String& def) {
  // Blanks return def first: ToStr("  ", "x") gives "x".
  if (IsEmpty(value)) return def;
  try {
    return VarToStr(VarCovert(value, def));
  } catch (...) {
    return def;
  }
}

WideChar TksVrn::ToChar(const Variant& value, WideChar def) {
  // Passing def as a one-character text makes it the fallback; "abc" gives 'a'.
  const String text = ToStr(value, String(1, def));
  return text.empty() ? def : text[0];
}

int TksVrn::ToInt(const Variant& value, int def) {
  if (IsEmpty(value)) return def;
  try {
    // Booleans give 1 or 0; text is trimmed and parsed, so " 42 " gives 42 and "4x" gives def.
    if (IsBoolean(value)) return value.AsBoolean() ? 1 : 0;
    if (IsString(value)) {
      Integer result = 0;
      return TryStrToInt(Trim(value.AsString()), result) ? result : def;
    }
    return value.AsInteger();
  } catch (...) {
    return def;
  }
}

double TksVrn::ToFloat(const Variant& value, double def) {
  if (IsEmpty(value)) return def;
  try {
    return value.AsDouble();
  } catch (...) {
    return def;
  }
}

bool TksVrn::ToBoolean(const Variant& value, bool def) {
  if (IsEmpty(value)) return def;
  try {
    return value.AsBoolean();
  } catch (...) {
    return def;
  }
}

Variant TksVrn::Coalesce(const std::vector<Variant>& values, const Variant& def, int start) {
  // A negative start counts as 0.
  for (size_t k = start < 0 ? 0 : static_cast<size_t>(start); k < values.size(); ++k)
    if (!IsEmpty(values[k])) return values[k];
  return def;
}

bool TksVrn::AreSame(const std::vector<Variant>& values) {
  for (size_t k = 1; k < values.size(); ++k) {
    // Two blanks count as the same; a blank next to a non-blank does not. Only neighbours are
    // compared: ["", Null, 1] gives false at the second pair. Empty or one-element arrays give
    // true.
    const bool bothEmpty = IsEmpty(values[k - 1]) && IsEmpty(values[k]);
    if (bothEmpty) continue;
    if (IsEmpty(values[k - 1]) != IsEmpty(values[k])) return false;
    bool same = false;
    try {
      same = VarSameValue(values[k - 1], values[k]);
    } catch (...) {
      same = false;
    }
    if (!same) return false;
  }
  return true;
}

std::vector<Variant> TksVrn::ArraysAddUp(const std::vector<Variant>& a, const std::vector<Variant>& b) {
  std::vector<Variant> result = a;
  // b is walked from the end, so new items come in reverse: a=[1], b=[2,3,1] gives [1,3,2].
  for (size_t k = b.size(); k-- > 0;)
    if (!ItemInArray(b[k], a)) result.push_back(b[k]);
  return result;
}

std::vector<Variant> TksVrn::ArraysIntersect(const std::vector<Variant>& a, const std::vector<Variant>& b) {
  std::vector<Variant> result;
  // Keeps b's order and its duplicates.
  for (const Variant& item : b)
    if (ItemInArray(item, a)) result.push_back(item);
  return result;
}

bool TksVrn::ItemInArray(const Variant& item, const std::vector<Variant>& values) {
  for (const Variant& value : values)
    if (Equal(item, value)) return true;
  return false;
}

void RaiseDebugException(const String& text) { throw Exception(text); }
