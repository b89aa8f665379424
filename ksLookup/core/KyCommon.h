// What every module of the lookup library uses: its exception family, the
// millisecond tick source chosen once at start-up, the guard against line
// breaks in stored text values and a comparison that takes a number and its
// numeric text as equal.
#pragma once

#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

RTL_DECLARE_EXCEPTION(EKyError, Exception)
RTL_DECLARE_EXCEPTION(EKyDataSourceError, EKyError)
RTL_DECLARE_EXCEPTION(EKySQLError, EKyDataSourceError)

// A failure of the connection pool or the data provider, keeping the
// exception that caused it (which may be none).
class EKyDataProviderError : public EKyError {
 public:
  using EKyError::EKyError;
  const char* ClassName() const override { return "EKyDataProviderError"; }

  // With copyOriginal the cause is copied (same class, same message) and
  // stays with its owner; without it the cause itself passes to the new
  // exception, which frees it.
  static EKyDataProviderError CreateFrom(std::unique_ptr<Exception> cause);
  static EKyDataProviderError CreateFrom(const Exception& cause);
  const Exception* OriginalError() const { return FOriginalError.get(); }

 private:
  // Shared so that the exception stays copyable, as throwing needs.
  std::shared_ptr<Exception> FOriginalError;
};

// A copy of an exception of the library's classes, keeping its class where
// the class is one this library or the runtime raises.
std::unique_ptr<Exception> CopyException(const Exception& source);

namespace KyMessages {
inline constexpr char16_t SStringValueCRLF[] = u"String value cannot contain CRLF characters.";
}

// The tick source. Only differences between two readings mean anything.
namespace KyCommon {
using TKyTickCountFunc = Int64 (*)();
extern TKyTickCountFunc GetTickCountEx;
// Counts per second of the performance counter; 0 when there is none.
extern Int64 PerfFreq;
// The system tick at start-up.
extern Cardinal BaseTickCount;

// The two readers the start-up chooses between.
Int64 CounterTickCount();
Int64 SystemTickCount();
// Picks the reader: the counter's when it answers, else the system tick.
void InitTickSource();
}  // namespace KyCommon

// A copy of s; raises EKyError when s holds a carriage return.
String SanitizeStringValue(StringView s);
// Variant equality where a number equals the text of the same number (read
// with the process's format settings); never raises.
bool IsVarSameValue(const Variant& a, const Variant& b);
