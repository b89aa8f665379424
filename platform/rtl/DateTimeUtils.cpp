/*
 * Converts among TDateTime values, calendar parts and time stamps (a day number plus milliseconds
 * of the day). Encoding turns a date into a day number with DayNumber and subtracts DateDelta.
 * Decoding rounds to the millisecond in DateTimeToTimeStamp and then splits the day number with
 * SplitDayNumber. ComposeDateTime applies the sign rule for days before 30 December 1899. Now and
 * UniversalToLocalTime read the local zone through localtime_r.
 */
#include "platform/rtl/DateTimeUtils.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr char16_t SDateEncodeError[] = u"Invalid argument to date encode";
constexpr char16_t STimeEncodeError[] = u"Invalid argument to time encode";
constexpr char16_t SInvalidTimeStamp[] = u"'%d.%d' is not a valid timestamp";
constexpr char16_t SDateTimeRange[] = u"Date and time value out of range";

// Each row holds the cumulative days before each month, and the second row is for leap years.
// Index 12 is the length of the year, and neighbouring entries give a month's length: in a leap
// February, 60 - 31 = 29.
constexpr Word kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

// Time-stamp day number (1 = 1 January 0001) of a valid date.
Integer DayNumber(Word year, Word month, Word day) {
  Integer y = year - 1;
  // For 1 January 1900, y = 1899 gives 693135 + 474 - 18 + 4 + 0 + 1 = 693596, which is DateDelta
  // + 2.
  return y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[IsLeapYear(year)][month - 1] + day;
}

// Inverse of DayNumber for 1..MaxTimeStampDate.
void SplitDayNumber(Integer dayNumber, Word& year, Word& month, Word& day) {
  Integer n = dayNumber - 1;  // days since 1 January 0001
  Integer y400 = n / 146097;
  n %= 146097;
  Integer y100 = n / 36524;
  // The last day of a 400-year cycle, n = 146096, gives 146096 / 36524 = 4; clamping to 3 keeps it
  // in the fourth century as day 36524.
  if (y100 == 4) y100 = 3;  // last day of a 400-year cycle
  n -= y100 * 36524;
  Integer y4 = n / 1461;
  n %= 1461;
  Integer y1 = n / 365;
  if (y1 == 4) y1 = 3;  // last day of a leap cycle
  n -= y1 * 365;
  year = static_cast<Word>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  const Word* before = kDaysBeforeMonth[IsLeapYear(year)];
  month = 1;
  while (n >= before[month]) ++month;
  day = static_cast<Word>(n - before[month - 1] + 1);
}

// A day and a time of day (0 <= time < 1) joined by the sign rule.
TDateTime ComposeDateTime(double date, double time) { return date < 0 ? date - time : date + time; }

}  // namespace

bool IsLeapYear(Word year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

Word DaysInMonth(Word year, Word month) {
  if (month < 1 || month > 12) return 0;
  const Word* before = kDaysBeforeMonth[IsLeapYear(year)];
  return before[month] - before[month - 1];
}

Word DaysInMonth(TDateTime value) {
  Word y, m, d;
  DecodeDate(value, y, m, d);
  return DaysInMonth(y, m);
}

// DateDelta is 693594, which gives 693594 % 7 + 1 = 7, Saturday, for 30 December 1899.
Word DayOfWeek(TDateTime value) { return static_cast<Word>(DateTimeToTimeStamp(value).Date % 7 + 1); }

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  result = DayNumber(year, month, day) - DateDelta;
  return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError(SDateEncodeError);
  return result;
}

bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& result) {
  if (hour >= HoursPerDay || min >= MinsPerHour || sec >= SecsPerMin || msec >= MSecsPerSec) return false;
  // Every operand is an integer, so the millisecond total is exact; the largest value, 86399999,
  // fits in Integer.
  result = ((hour * MinsPerHour + min) * SecsPerMin + sec) * MSecsPerSec + msec;
  result /= MSecsPerDay;
  return true;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
  TDateTime result;
  if (!TryEncodeTime(hour, min, sec, msec, result)) throw EConvertError(STimeEncodeError);
  return result;
}

bool TryEncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec,
                       TDateTime& result) {
  TDateTime date, time;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, min, sec, msec, time)) return false;
  result = ComposeDateTime(date, time);
  return true;
}

TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec) {
  return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, min, sec, msec));
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  // Checked before rounding so that the conversion to an integer is defined.
  constexpr double lowest = -double(DateDelta);
  constexpr double highest = double(MaxTimeStampDate - DateDelta) + 1.0;
  // NaN fails both comparisons, so it is rejected here too.
  if (!(value > lowest && value < highest)) throw EConvertError(SDateTimeRange);
  Int64 msecs = std::llround(value * MSecsPerDay);
  // For -1.25, msecs = -108000000, day = -1 and Time = 21600000 (06:00): the absolute remainder
  // gives the time, as the sign rule requires.
  Int64 day = msecs / MSecsPerDay;  // truncates toward zero: the integer part
  TTimeStamp result;
  result.Date = static_cast<Integer>(DateDelta + day);
  result.Time = static_cast<Integer>(std::llabs(msecs) % MSecsPerDay);
  // Rounding can carry a value just under the upper bound into a day past MaxTimeStampDate, so the
  // day is checked again.
  if (result.Date < 1 || result.Date > MaxTimeStampDate) throw EConvertError(SDateTimeRange);
  return result;
}

TDateTime TimeStampToDateTime(const TTimeStamp& value) {
  if (value.Date < 1 || value.Date > MaxTimeStampDate || value.Time < 0 || value.Time >= MSecsPerDay) {
    throw EConvertError(Format(SInvalidTimeStamp, {Int64(value.Date), Int64(value.Time)}));
  }
  return ComposeDateTime(value.Date - DateDelta, double(value.Time) / MSecsPerDay);
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  constexpr double limit = double(MaxTimeStampDate + 1) * MSecsPerDay;
  if (!(std::fabs(msecs) < limit)) throw EConvertError(SDateTimeRange);
  Int64 m = std::llround(msecs);
  Int64 day = m / MSecsPerDay;
  Int64 time = m % MSecsPerDay;
  // -1 ms becomes day -1 with time 86399999.
  if (time < 0) {  // floor division: the time of day is never negative
    time += MSecsPerDay;
    --day;
  }
  return TTimeStamp{static_cast<Integer>(time), static_cast<Integer>(day)};
}

double TimeStampToMSecs(const TTimeStamp& value) {
  if (value.Date < 1 || value.Date > MaxTimeStampDate || value.Time < 0 || value.Time >= MSecsPerDay) {
    throw EConvertError(Format(SInvalidTimeStamp, {Int64(value.Date), Int64(value.Time)}));
  }
  // The product is formed in Int64, because 3652059 days of milliseconds exceeds the range of a
  // 32-bit value.
  return double(Int64(value.Date) * MSecsPerDay + value.Time);
}

void DecodeDate(TDateTime value, Word& year, Word& month, Word& day) {
  SplitDayNumber(DateTimeToTimeStamp(value).Date, year, month, day);
}

void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec) {
  Word year, month, day;
  // The date parts are decoded and then discarded.
  DecodeDateTime(value, year, month, day, hour, min, sec, msec);
}

void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec) {
  DecodeTimeStamp(DateTimeToTimeStamp(value), year, month, day, hour, min, sec, msec);
}

void DecodeTimeStamp(const TTimeStamp& stamp, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                     Word& msec) {
  SplitDayNumber(stamp.Date, year, month, day);
  // 21600000 ms splits into 0 ms, 0 s, 0 min and 6 h.
  Integer t = stamp.Time;
  msec = static_cast<Word>(t % MSecsPerSec);
  t /= MSecsPerSec;
  sec = static_cast<Word>(t % SecsPerMin);
  t /= SecsPerMin;
  min = static_cast<Word>(t % MinsPerHour);
  hour = static_cast<Word>(t / MinsPerHour);
}

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

// fabs turns the negative fraction of a value before 1899 into a time of day: TimeOf(-1.25) is
// 0.25.
TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

TDateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  // The milliseconds come from the same clock reading as the seconds, so the two parts agree.
  Integer ms = static_cast<Integer>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return EncodeDateTime(static_cast<Word>(local.tm_year + 1900), static_cast<Word>(local.tm_mon + 1),
                        static_cast<Word>(local.tm_mday), static_cast<Word>(local.tm_hour),
                        static_cast<Word>(local.tm_min), static_cast<Word>(local.tm_sec > 59 ? 59 : local.tm_sec),
                        static_cast<Word>(ms < 0 ? 0 : ms));
}

TDateTime UniversalToLocalTime(TDateTime utc) {
  // The epoch is computed once, on the first call.
  static const double kEpochMSecs = DateTimeToMSecs(EncodeDate(1970, 1, 1));
  const double msecs = DateTimeToMSecs(utc);
  const double seconds = std::floor((msecs - kEpochMSecs) / 1000);
  // Beyond what the system's zone tables can place, the moment stays as it
  // stands.
  if (!(std::fabs(seconds) < 1e15)) return utc;
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return utc;
  // tm_gmtoff is the zone's offset in seconds for that moment, summer time included, and it is
  // added in milliseconds.
  return TimeStampToDateTime(MSecsToTimeStamp(msecs + static_cast<double>(local.tm_gmtoff) * 1000));
}

TDateTime Date() { return DateOf(Now()); }

TDateTime Time() { return TimeOf(Now()); }
