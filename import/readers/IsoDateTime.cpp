/*
 * Parses ISO-style dates, times, date-times and durations into TDateTime values counted in days,
 * with the time as a fraction of a day. Small helpers read digits from a position they move
 * forward. TimeOfDay builds the day fraction. ReadIsoDateTime joins it to an encoded date, and
 * ReadIsoDuration adds up days and seconds. A zone suffix is allowed but not applied.
 */
#include "import/readers/IsoDateTime.h"

#include "platform/rtl/DateTimeUtils.h"

namespace {

// Exactly `count` digits at `at`, consumed.
bool Digits(std::string_view text, size_t& at, size_t count, Integer& value) {
  // The first test keeps the subtraction from wrapping when at is already past the end.
  if (at > text.size() || text.size() - at < count) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  return true;
}

// Digits with an optional fraction ("30", "30.25"), consumed; false when
// none is there.
bool Decimal(std::string_view text, size_t& at, double& value) {
  const size_t start = at;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') value = value * 10 + (text[at++] - '0');
  if (at == start) return false;
  // Either '.' or ',' starts the fraction, and each digit after it weighs a tenth of the one
  // before, so "30.25" gives 30 + 0.2 + 0.05.
  if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
    double scale = 0.1;
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10) value += (text[at] - '0') * scale;
  }
  return true;
}

// "hh:mm[:ss[.fff]]" from `at` to the end or a zone suffix.
bool TimeOfDay(std::string_view text, size_t at, TDateTime& value) {
  Integer hour = 0, minute = 0;
  double second = 0;
  // Hours and minutes need exactly two digits each; seconds are optional and may carry a fraction.
  if (!Digits(text, at, 2, hour) || at >= text.size() || text[at++] != ':' || !Digits(text, at, 2, minute))
    return false;
  if (at < text.size() && text[at] == ':') {
    ++at;
    if (!Decimal(text, at, second)) return false;
  }
  // A zone ("Z", "+01:00") is the writer's: the value is taken as written.
  if (at < text.size() && text[at] != 'Z' && text[at] != '+' && text[at] != '-') return false;
  // These limits let hour 24 and second 60 through.
  if (hour > 24 || minute > 59 || second >= 61) return false;
  // For example, "12:30:00" gives (43200 + 1800) / 86400 = 0.5208.
  value = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  return true;
}

}  // namespace

bool ReadIsoDateTime(std::string_view text, TDateTime& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // A ':' as the third character means a time with no date, such as "08:15".
  if (text.size() >= 3 && text[2] == ':') return TimeOfDay(text, 0, value);
  size_t at = 0;
  Integer year = 0, month = 0, day = 0;
  if (!Digits(text, at, 4, year) || at >= text.size() || text[at++] != '-' || !Digits(text, at, 2, month) ||
      at >= text.size() || text[at++] != '-' || !Digits(text, at, 2, day))
    return false;
  TDateTime date = 0;
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1 ||
      !TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), date))
    return false;
  // For example, 06:00 on 1899-12-29 has date -1 and ends as -1.25 rather than -0.75.
  TDateTime time = 0;
  if (at < text.size()) {
    if (text[at] != 'T' && text[at] != ' ') return false;
    if (!TimeOfDay(text, at + 1, time)) return false;
  }
  // Before 1899-12-30 the whole days count back and the time forward.
  value = date < 0 ? date - time : date + time;
  return true;
}

bool ReadIsoDuration(std::string_view text, TDateTime& value) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && text[at] == '-') negative = true, ++at;
  if (at >= text.size() || text[at++] != 'P') return false;
  double days = 0, seconds = 0;
  bool inTime = false, any = false;
  // Before 'T' only D and W are taken, and after it only H, M and S; a unit given twice adds up.
  // For example, "P1DT12H" gives 1 + 43200/86400 = 1.5.
  while (at < text.size()) {
    if (text[at] == 'T') {
      if (inTime) return false;
      inTime = true;
      ++at;
      continue;
    }
    double n = 0;
    // A number with no unit letter after it fails.
    if (!Decimal(text, at, n) || at >= text.size()) return false;
    const char unit = text[at++];
    if (!inTime && unit == 'D') days += n;
    else if (!inTime && unit == 'W') days += n * 7;
    else if (inTime && unit == 'H') seconds += n * 3600;
    else if (inTime && unit == 'M') seconds += n * 60;
    else if (inTime && unit == 'S') seconds += n;
    else return false;
    any = true;
  }
  // A bare "P" or "PT" has no parts and is rejected.
  if (!any) return false;
  value = (days + seconds / 86400.0) * (negative ? -1 : 1);
  return true;
}
