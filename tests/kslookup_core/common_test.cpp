/*
 * Checks the lookup core's shared helpers. Both tick readers are timed against a 250 ms sleep, and
 * the default reader and PerfFreq are pinned. Value comparison across variant kinds is checked
 * case by case under invariant formats, and carriage returns in string values must be refused with
 * a fixed message. A data provider error must own or copy its cause, with CountedError counting
 * live instances to show the owned cause is freed with the error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ksLookup/core/KyCommon.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/Strings.h"

namespace {

// Each reader must report at least 249 ms, one below the sleep to allow for rounding, and under
// 400 ms to leave room for scheduler delay.
TEST(KyTickSource, BothReadersMeasureElapsedMilliseconds) {
  for (KyCommon::TKyTickCountFunc reader : {&KyCommon::CounterTickCount, &KyCommon::SystemTickCount}) {
    const Int64 start = reader();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const Int64 elapsed = reader() - start;
    EXPECT_GE(elapsed, 249);
    EXPECT_LT(elapsed, 400);
  }
  EXPECT_EQ(KyCommon::GetTickCountEx, &KyCommon::CounterTickCount);
  EXPECT_EQ(KyCommon::PerfFreq, 1'000'000'000);
}

TEST(KyCommonTest, IsVarSameValue) {
  // Swaps the global FormatSettings for the invariant ones until scope end, so texts like "12.0"
  // and "1.5" parse with a dot whatever the machine's locale.
  TRestoreValue<TFormatSettings> invariant(FormatSettings, TFormatSettings::Invariant());
  struct Case {
    Variant a, b;
    bool same;
  };
  // A number equals its text form but not text with extra characters; Null and Empty differ from
  // each other yet each equals itself; texts compare case-sensitively; Int64 7 equals double 7.0.
  const Case cases[] = {
      {Variant(12), Variant(u"12.0"), true},     {Variant(u"12.0"), Variant(12), true},
      {Variant(12), Variant(u"12 kg"), false},   {Variant::Null(), Variant(), false},
      {Variant(), Variant::Null(), false},       {Variant(), Variant(), true},
      {Variant::Null(), Variant::Null(), true},  {Variant(u"abc"), Variant(u"ABC"), false},
      {Variant(u"abc"), Variant(u"abc"), true},  {Variant(1.5), Variant(u"1.5"), true},
      {Variant(12), Variant::Null(), false},     {Variant(u"x"), Variant(), false},
      {Variant(Int64(7)), Variant(7.0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(VarToStr(c.a) + u" / " + VarToStr(c.b)));
    EXPECT_EQ(IsVarSameValue(c.a, c.b), c.same);
  }
}

TEST(KyCommonTest, SanitizeStringValueRefusesCarriageReturns) {
  // A lone line feed passes unchanged; a carriage return anywhere, alone, trailing or in CRLF,
  // must throw.
  EXPECT_EQ(SanitizeStringValue(u"a\nb"), u"a\nb");
  for (const char16_t* text : {u"a\r\nb", u"\r", u"end\r"}) {
    try {
      SanitizeStringValue(text);
      ADD_FAILURE() << "no error";
    } catch (const EKyError& e) {
      EXPECT_EQ(e.Message(), u"String value cannot contain CRLF characters.");
    }
  }
}

struct CountedError : EKyDataSourceError {
  static inline int alive = 0;
  explicit CountedError(String message) : EKyDataSourceError(std::move(message)) { ++alive; }
  CountedError(const CountedError& other) : EKyDataSourceError(other) { ++alive; }
  ~CountedError() override { --alive; }
};

TEST(KyCommonTest, DataProviderErrorOwnsOrCopiesItsCause) {
  {
    // The unique_ptr overload takes ownership: exactly one instance lives while the error does,
    // and the cause keeps its dynamic type and lends its message.
    const EKyDataProviderError error = EKyDataProviderError::CreateFrom(std::make_unique<CountedError>(u"lost"));
    EXPECT_EQ(error.Message(), u"lost");
    EXPECT_EQ(CountedError::alive, 1);
    EXPECT_NE(dynamic_cast<const CountedError*>(error.OriginalError()), nullptr);
  }
  // Zero after the scope shows the error destroyed the cause it owned.
  EXPECT_EQ(CountedError::alive, 0);

  const EKySQLError cause(u"bad statement");
  // The const reference overload keeps a separate object (a different address) with the cause's
  // class name and message.
  const EKyDataProviderError copied = EKyDataProviderError::CreateFrom(cause);
  ASSERT_NE(copied.OriginalError(), nullptr);
  EXPECT_NE(copied.OriginalError(), &cause);
  EXPECT_STREQ(copied.OriginalError()->ClassName(), "EKySQLError");
  EXPECT_EQ(copied.OriginalError()->Message(), u"bad statement");
  EXPECT_EQ(EKyDataProviderError::CreateFrom(nullptr).OriginalError(), nullptr);
}

}  // namespace
