/*
 * Holds the lookup library's shared helpers. CopyException and EKyDataProviderError::CreateFrom
 * copy an exception while keeping its exact class, or fall back to a plain Exception with the same
 * message. KyCommon keeps a tick reader that InitTickSource switches, once, from the system tick
 * to the monotonic counter. SanitizeStringValue and IsVarSameValue guard and compare stored
 * values.
 */
#include "ksLookup/core/KyCommon.h"

#include <cmath>
#include <ctime>
#include <typeinfo>

#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/TextConvert.h"

namespace {

// The platform's performance counter: a monotonic clock in nanoseconds.
bool QueryPerformanceFrequency(Int64& frequency) {
  timespec resolution{};
  if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return false;
  // Only the clock's existence is checked. The reading is always in nanoseconds whatever the
  // resolution, so the frequency is fixed at 10^9.
  frequency = 1'000'000'000;
  return true;
}

Int64 QueryPerformanceCounter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Int64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

template <class E>
bool CopyAs(const Exception& source, std::unique_ptr<Exception>& copy) {
  // The match is on the exact dynamic type, so a subclass of E is not copied as E.
  if (typeid(source) != typeid(E)) return false;
  copy = std::make_unique<E>(static_cast<const E&>(source));
  return true;
}

}  // namespace

std::unique_ptr<Exception> CopyException(const Exception& source) {
  std::unique_ptr<Exception> copy;
  if (CopyAs<EKyError>(source, copy) || CopyAs<EKyDataSourceError>(source, copy) ||
      CopyAs<EKySQLError>(source, copy) || CopyAs<EKyDataProviderError>(source, copy) ||
      CopyAs<EDatabaseError>(source, copy) || CopyAs<EConvertError>(source, copy) ||
      CopyAs<EVariantTypeCastError>(source, copy) || CopyAs<EAbort>(source, copy) ||
      CopyAs<EInvalidOperation>(source, copy) || CopyAs<EListError>(source, copy) ||
      CopyAs<EOSError>(source, copy))
    return copy;
  // Any other class, including subclasses of those listed, becomes a plain Exception with the same
  // message.
  return std::make_unique<Exception>(source.Message());
}

EKyDataProviderError EKyDataProviderError::CreateFrom(std::unique_ptr<Exception> cause) {
  // A null cause gives an empty message and no original error.
  EKyDataProviderError error(cause ? cause->Message() : String());
  error.FOriginalError = std::move(cause);
  return error;
}

EKyDataProviderError EKyDataProviderError::CreateFrom(const Exception& cause) {
  EKyDataProviderError error(cause.Message());
  error.FOriginalError = CopyException(cause);
  return error;
}

namespace KyCommon {

TKyTickCountFunc GetTickCountEx = SystemTickCount;
Int64 PerfFreq = 0;
Cardinal BaseTickCount = 0;

// The frequency is subtracted from the reading (not a start reading), so
// the value runs one second behind the counter's milliseconds; only
// differences are ever used.
Int64 CounterTickCount() {
  const long double counts = static_cast<long double>(QueryPerformanceCounter() - PerfFreq);
  const long double ms = counts / static_cast<long double>(PerfFreq) * 1000.0L;
  return static_cast<Int64>(std::nearbyintl(ms)) + static_cast<Int64>(BaseTickCount);
}

Int64 SystemTickCount() { return static_cast<Int64>(::GetTickCount()); }

void InitTickSource() {
  // Until this runs, GetTickCountEx reads the system tick. A clock that fails or reports no
  // frequency leaves PerfFreq at 0 and keeps that reader.
  if (QueryPerformanceFrequency(PerfFreq) && PerfFreq > 0) {
    BaseTickCount = ::GetTickCount();
    GetTickCountEx = CounterTickCount;
  } else {
    PerfFreq = 0;
    GetTickCountEx = SystemTickCount;
  }
}

}  // namespace KyCommon

String SanitizeStringValue(StringView s) {
  // Only '\r' is refused, so a lone '\n' passes through.
  if (s.find(u'\r') != StringView::npos) throw EKyError(KyMessages::SStringValueCRLF);
  return String(s);
}

namespace {

bool SameNumberAndText(const Variant& number, const Variant& text) {
  double value = 0;
  if (!TryStrToFloat(text.AsString(), value)) return false;
  try {
    return VarSameValue(number, Variant(value));
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

// Our variants hold their values directly; none is held by reference.
bool IsVarSameValue(const Variant& a, const Variant& b) {
  // Empty equals only empty and Null only Null, and neither equals any other value.
  if (a.IsEmpty()) return b.IsEmpty();
  if (a.IsNull()) return b.IsNull();
  if (b.IsEmpty() || b.IsNull()) return false;
  // A number and text compare by parsing the text as a float. For example, 2.5 and "2.5" are
  // equal, while "abc" never equals a number.
  if (VarIsNumeric(a) && VarIsStr(b)) return SameNumberAndText(a, b);
  if (VarIsNumeric(b) && VarIsStr(a)) return SameNumberAndText(b, a);
  try {
    return VarSameValue(a, b);
  } catch (const Exception&) {
    return false;
  }
}
