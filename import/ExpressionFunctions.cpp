/*
 * Implements the built-in functions of the expression language as a table of handlers keyed by
 * name. CalculateBuiltInFunction matches the node's token text case-insensitively against
 * Functions, wraps the node in a TCall and runs the handler. The handler evaluates the argument
 * subtrees itself, only those it reads and in the order it reads them. Text read through
 * TCall::Text and text returned through TextResult is charged with ChargeText, and real results
 * pass through CheckFloatResult. A name missing from the table returns false, so the tree can hand
 * it on to its owner.
 */
#include "import/ExpressionFunctions.h"

#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

#include "import/DateMask.h"
#include "import/ExpressionHelpers.h"
#include "import/ExpressionLimits.h"
#include "import/ExpressionTree.h"
#include "import/VariantMath.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TextConvert.h"

namespace {

constexpr char16_t SInvalidOp[] = u"Invalid floating point operation";
constexpr char16_t SZeroDivide[] = u"Floating point division by zero";

// The arguments of one call, evaluated when a function reads them, so that
// IIF evaluates only the branch it returns.
class TCall {
 public:
  explicit TCall(TExpNode& node) : FNode(node) {}

  int Count() const { return FNode.ChildCount(); }
  // Each read evaluates the child subtree again, so reading one index twice evaluates it twice. An
  // index at or past the argument count raises EListError, and that is how a call with too few
  // arguments fails.
  Variant Arg(int index) {
    if (index >= Count()) throw EListError(Format(RtlMessages::SListIndexError, {Int64(index)}));
    Variant value;
    FNode.GetChildren(index)->Calculate(value);
    return value;
  }
  // The argument's text by the platform's conversion (null raises).
  String Text(int index) {
    String s = Arg(index).AsString();
    // Charged after the conversion, so every argument a function reads as text counts toward the
    // text limit, even when the result is short.
    ChargeText(s.size());
    return s;
  }
  Integer Int(int index) { return Arg(index).AsInteger(); }
  double Real(int index) { return Arg(index).AsDouble(); }
  TDateTime Date(int index) { return Arg(index).AsDateTime(); }

 private:
  TExpNode& FNode;
};

// Charges the result's length before wrapping it, so text that a function builds counts toward the
// same limit as the text it read.
Variant TextResult(String s) {
  ChargeText(s.size());
  return Variant(std::move(s));
}

Variant RealResult(double value) { return Variant(CheckFloatResult(value)); }

double Ln(double x) {
  // Zero raises division by zero. Negative values and NaN raise an invalid operation, because !(x
  // > 0) is true for NaN.
  if (x == 0) throw EZeroDivide(SZeroDivide);
  if (!(x > 0)) throw EInvalidOp(SInvalidOp);
  return std::log(x);
}

// The platform's Copy: a start below 1 counts as 1; nothing past the end.
Variant Copy(TCall& call) {
  // Arguments are read in order: text, start, count. COPY('abcdef', 0, 3) clamps start to 1 and
  // gives 'abc'. COPY('abc', 5, 2) gives '' because 5 > 3. COPY('abcdef', 5, 10) gives 'ef', since
  // substr stops at the end.
  const String text = call.Text(0);
  Integer start = call.Int(1);
  const Integer count = call.Int(2);
  if (start < 1) start = 1;
  if (count <= 0 || size_t(start) > text.size()) return Variant(String());
  return TextResult(text.substr(size_t(start) - 1, size_t(count)));
}

Variant Pad(TCall& call, bool left) {
  const String text = call.Text(0);
  const Integer length = call.Int(1);
  WideChar pad = u' ';
  // The optional third argument supplies the pad character, taken from its first character; an
  // absent or empty third argument keeps the blank.
  if (call.Count() > 2) {
    const String padText = call.Text(2);
    if (!padText.empty()) pad = padText[0];
  }
  // Counted before the text is built, so a huge length fails instead of
  // exhausting memory.
  ChargeText(size_t(std::max(length, 0)));
  return Variant(left ? PadL(text, length, pad) : PadR(text, length, pad));
}

Variant Chr(TCall& call) {
  const Integer code = call.Int(0);
  if (code < 0 || code > 0x10FFFF) throw ERangeError(RtlMessages::SRangeError);
  String s;
  // Code points above 0xFFFF become a surrogate pair: 0x1F600 gives the units 0xD83D and 0xDE00.
  if (code <= 0xFFFF) {
    s += WideChar(code);
  } else {
    s += WideChar(U16_LEAD(code));
    s += WideChar(U16_TRAIL(code));
  }
  return Variant(s);
}

Variant Fold(TCall& call, Variant (*step)(const Variant&, const Variant&), Variant start) {
  // A left fold over every argument in order. With no arguments the start value is returned: 0 for
  // SUM, null for MAX and MIN.
  for (int i = 0; i < call.Count(); ++i) start = step(start, call.Arg(i));
  return start;
}

Variant Sum(TCall& call) { return Fold(call, VarAdd, Variant(0)); }

Variant Coalesce(TCall& call) {
  // Returns the first argument that is not null, not empty and has a non-empty string form, and
  // evaluates no argument after it. The result is null when no argument passes or none is given.
  for (int i = 0; i < call.Count(); ++i) {
    Variant v = call.Arg(i);
    if (!v.IsNull() && !v.IsEmpty() && !VarToStr(v).empty()) return v;
  }
  return Variant::Null();
}

Variant Random(TCall& call) {
  const Integer range = call.Int(0);
  // A range of 0 or less gives 0. Otherwise the result is uniform in [0, range - 1], so RANDOM(6)
  // yields 0 to 5. The generator is seeded once per thread.
  if (range <= 0) return Variant(0);
  thread_local std::mt19937 generator{std::random_device{}()};
  return Variant(std::uniform_int_distribution<Integer>(0, range - 1)(generator));
}

Variant IsNull(TCall& call) {
  const Variant v = call.Arg(0);
  // Uses the same emptiness test as COALESCE, so a value whose string form is '' counts as null.
  return Variant(v.IsNull() || v.IsEmpty() || VarToStr(v).empty());
}

Word DatePart(TCall& call, int part) {
  Word year, month, day;
  DecodeDate(call.Date(0), year, month, day);
  // Part 0 selects the year, 1 the month, and any other value the day.
  return part == 0 ? year : part == 1 ? month : day;
}

Word TimePart(TCall& call, int part) {
  Word hour, minute, second, msec;
  DecodeTime(call.Date(0), hour, minute, second, msec);
  // The milliseconds are decoded but never returned.
  return part == 0 ? hour : part == 1 ? minute : second;
}

using TBuiltIn = Variant (*)(TCall&);

struct TFunction {
  StringView Name;
  TBuiltIn Calculate;
};

// In the order the names are checked.
constexpr TFunction Functions[] = {
    {u"SUBSTR", Copy},
    {u"SUBSTRING", Copy},
    {u"COPY", Copy},
    {u"REPLACESTR",
     [](TCall& c) {
       // The arguments are read into separate declarators, so they evaluate left to right. As
       // direct call arguments, their order of evaluation would be unspecified.
       const String text = c.Text(0), oldText = c.Text(1), newText = c.Text(2);
       const bool ignoreCase = c.Arg(3).AsBoolean(), replaceAll = c.Arg(4).AsBoolean();
       return TextResult(ReplaceStr(text, oldText, newText, ignoreCase, replaceAll));
     }},
    {u"PADL", [](TCall& c) { return Pad(c, true); }},
    {u"PADR", [](TCall& c) { return Pad(c, false); }},
    {u"CHR", Chr},
    {u"UPPER", [](TCall& c) { return TextResult(UpperCase(c.Text(0))); }},
    {u"LOWER", [](TCall& c) { return TextResult(LowerCase(c.Text(0))); }},
    {u"TRIM", [](TCall& c) { return TextResult(Trim(c.Text(0))); }},
    {u"TRIMLEFT", [](TCall& c) { return TextResult(TrimLeft(c.Text(0))); }},
    {u"TRIMRIGHT", [](TCall& c) { return TextResult(TrimRight(c.Text(0))); }},
    {u"POS",
     [](TCall& c) {
       const String sub = c.Text(0), text = c.Text(1);
       // An empty substring gives 0 rather than a match. A found position is 1-based, so POS('c',
       // 'abc') gives 3.
       const size_t at = sub.empty() ? String::npos : FindText(text, sub);
       return Variant(at == String::npos ? 0 : Integer(at + 1));
     }},
    {u"STRTOFLOAT", [](TCall& c) { return Variant(StrToFloat(c.Text(0))); }},
    {u"VARTOSTR", [](TCall& c) { return TextResult(VarToStr(c.Arg(0))); }},
    {u"COALESCE", Coalesce},
    {u"STRTOINT", [](TCall& c) { return Variant(StrToInt(c.Text(0))); }},
    {u"STRTODATE", [](TCall& c) { return Variant::FromDateTime(StrToDate(c.Text(0))); }},
    {u"DATETIMEFROMSTRING",
     [](TCall& c) {
       // Argument order is text, mask, date separator, time separator.
       const String text = c.Text(0), mask = c.Text(1);
       const WideChar dateSeparator = VarAsChar(c.Arg(2)), timeSeparator = VarAsChar(c.Arg(3));
       return Variant::FromDateTime(GetDTByMask(text, mask, dateSeparator, timeSeparator));
     }},
    {u"LENGTH", [](TCall& c) { return Variant(Integer(c.Text(0).size())); }},
    {u"ORD",
     [](TCall& c) {
       const String s = c.Text(0);
       // An empty text gives 0. Otherwise the result is the first UTF-16 unit, so a character
       // above 0xFFFF gives its lead surrogate.
       return Variant(s.empty() ? 0 : Integer(s[0]));
     }},
    {u"INTTOSTR", [](TCall& c) { return TextResult(IntToStr(c.Arg(0).AsInt64())); }},
    {u"FLOATTOSTR", [](TCall& c) { return TextResult(FloatToStr(c.Real(0))); }},
    {u"MAX", [](TCall& c) { return Fold(c, Max, Variant::Null()); }},
    {u"MIN", [](TCall& c) { return Fold(c, Min, Variant::Null()); }},
    {u"SUM", Sum},
    {u"AVG", [](TCall& c) { return VarDiv(Sum(c), Variant(c.Count())); }},
    {u"COUNT", [](TCall& c) { return Variant(c.Count()); }},
    {u"FRAC",
     [](TCall& c) {
       const double x = c.Real(0);
       // The sign is kept, because trunc rounds toward zero: FRAC(-2.75) gives -0.75.
       return RealResult(x - std::trunc(x));
     }},
    {u"INT", [](TCall& c) { return RealResult(std::trunc(c.Real(0))); }},
    {u"ROUND", [](TCall& c) { return RoundToWholeVariant(Variant(c.Real(0))); }},
    {u"DIV",
     [](TCall& c) {
       // Both operands are evaluated into locals first, so the left one is evaluated before the
       // right one.
       const Variant a = c.Arg(0), b = c.Arg(1);
       return VarIntDiv(a, b);
     }},
    {u"MOD",
     [](TCall& c) {
       const Variant a = c.Arg(0), b = c.Arg(1);
       return VarMod(a, b);
     }},
    {u"RANDOM", Random},
    {u"ABS", [](TCall& c) { return RealResult(std::fabs(c.Real(0))); }},
    {u"POWER",
     [](TCall& c) {
       const double base = c.Real(0), exponent = c.Real(1);
       return Variant(Power(base, exponent));
     }},
    {u"EXP", [](TCall& c) { return RealResult(std::exp(c.Real(0))); }},
    {u"LN", [](TCall& c) { return RealResult(Ln(c.Real(0))); }},
    {u"LOG", [](TCall& c) { return RealResult(Ln(c.Real(0)) / std::log(10.0)); }},
    {u"SQR",
     [](TCall& c) {
       const double x = c.Real(0);
       return RealResult(x * x);
     }},
    {u"SQRT",
     [](TCall& c) {
       const double x = c.Real(0);
       // A negative argument raises EInvalidOp before sqrt is reached.
       if (x < 0) throw EInvalidOp(SInvalidOp);
       return RealResult(std::sqrt(x));
     }},
    {u"PERCENT",
     [](TCall& c) {
       const Variant value = c.Arg(0), percent = c.Arg(1);
       // The value is multiplied before dividing: PERCENT(200, 15) is 200 * 15 / 100 = 30.
       return VarDiv(VarMul(value, percent), Variant(100));
     }},
    {u"IIF", [](TCall& c) { return c.Arg(0).AsBoolean() ? c.Arg(1) : c.Arg(2); }},
    {u"ISNULL", IsNull},
    {u"ISNUMERIC", [](TCall& c) { return Variant(IsNumeric(c.Text(0))); }},
    {u"ISALPHA", [](TCall& c) { return Variant(IsAlpha(c.Text(0))); }},
    {u"ISCONTAIN",
     [](TCall& c) {
       const String sub = c.Text(0), text = c.Text(1);
       // Note the argument order, substring first and text second, the same order as POS.
       return Variant(FindText(text, sub) != String::npos);
     }},
    {u"ISSTARTSWITH",
     [](TCall& c) {
       const String prefix = c.Text(0), text = c.Text(1);
       // A plain code-unit comparison: an empty prefix always matches.
       return Variant(text.starts_with(prefix));
     }},
    {u"ISENDSWITH",
     [](TCall& c) {
       const String suffix = c.Text(0), text = c.Text(1);
       return Variant(text.ends_with(suffix));
     }},
    {u"DATETOSTR", [](TCall& c) { return TextResult(DateToStr(c.Date(0))); }},
    {u"DATEPART", [](TCall& c) { return RealResult(std::trunc(c.Date(0))); }},
    {u"TIMEPART",
     [](TCall& c) {
       const double x = c.Date(0);
       // For a date value below zero, the fraction is negative, as in FRAC.
       return RealResult(x - std::trunc(x));
     }},
    {u"YEAR", [](TCall& c) { return Variant(Integer(DatePart(c, 0))); }},
    {u"MONTH", [](TCall& c) { return Variant(Integer(DatePart(c, 1))); }},
    {u"DAY", [](TCall& c) { return Variant(Integer(DatePart(c, 2))); }},
    {u"HOUR", [](TCall& c) { return Variant(Integer(TimePart(c, 0))); }},
    {u"MINUTE", [](TCall& c) { return Variant(Integer(TimePart(c, 1))); }},
    {u"SECOND", [](TCall& c) { return Variant(Integer(TimePart(c, 2))); }},
};

const TFunction* FindFunction(StringView name) {
  // A linear scan in table order; the first case-insensitive match wins. Returns nullptr when no
  // entry matches.
  const auto found = std::find_if(std::begin(Functions), std::end(Functions),
                                  [name](const TFunction& f) { return SameText(f.Name, name); });
  return found == std::end(Functions) ? nullptr : found;
}

}  // namespace

bool CalculateBuiltInFunction(TExpNode& node, Variant& value) {
  const TFunction* function = FindFunction(node.GetToken()->Text);
  // An unknown name returns before any argument is evaluated and leaves value untouched.
  if (function == nullptr) return false;
  TCall call(node);
  value = function->Calculate(call);
  return true;
}
