// TksVrn: Variant tests and conversions of the utility facade. Conversions
// never raise: a failure gives the default. A value is empty when its text,
// trimmed, is empty (Null, unassigned and unconvertible values are).
#pragma once

#include <vector>

#include "platform/rtl/Variant.h"
#include "runtime/ksLibBase.h"

class TksVrn final : public TksLibBase {
 public:
  TksVrn() { DoInit(); }
  ~TksVrn() override { DoUnInit(); }
  static bool IsEmpty(const Variant& value, bool trim = true);
  static bool IsString(const Variant& value);
  static bool IsBoolean(const Variant& value);
  static bool IsNumber(const Variant& value);
  // def for empty, Null, dispatch, error and unknown values.
  static Variant VarCovert(const Variant& value, const Variant& def);
  static String ToStr(const Variant& value, const String& def = String());
  static WideChar ToChar(const Variant& value, WideChar def);
  static int ToInt(const Variant& value, int def);
  static double ToFloat(const Variant& value, double def);
  static bool ToBoolean(const Variant& value, bool def);
  // The first element from start (-1: 0) that is not empty; def otherwise.
  static Variant Coalesce(const std::vector<Variant>& values, const Variant& def = Variant(), int start = -1);
  // Every pair the same; two empty values are.
  static bool AreSame(const std::vector<Variant>& values);
  // a, then the elements of b equal to none of a, in reverse order of b.
  static std::vector<Variant> ArraysAddUp(const std::vector<Variant>& a, const std::vector<Variant>& b);
  static std::vector<Variant> ArraysIntersect(const std::vector<Variant>& a, const std::vector<Variant>& b);
  static bool ItemInArray(const Variant& item, const std::vector<Variant>& values);
  // Makes array a Variant array with no elements.
  static void ArrayEmpty(Variant& array) { array = Variant::ArrayOf({}); }
  // A Variant array of the items in order (index 0 first).
  static Variant Array2VarArray(std::vector<Variant> items) { return Variant::ArrayOf(std::move(items)); }

 protected:
  void DoInit() override {}
  void DoUnInit() override {}
};

// Raises a general exception with the text as its message.
[[noreturn]] void RaiseDebugException(const String& text);
