/*
 * Converts milliseconds since 1970 UTC to calendar fields using integer arithmetic only. It then
 * prints them through one of three snprintf formats: one for log records, one for log file names
 * and one for build times.
 */
#include "log/log_time.h"

#include <cstdio>

#include "base/utf8.h"

namespace fero {

namespace {

struct UtcFields {
  std::int64_t year;
  int month, day, hour, minute, second, millisecond;
};

// Division rounded toward minus infinity: floorDiv(-1, 86400000) is -1, not 0, so a time one
// millisecond before 1970 gets ofDay 86399999 instead of a negative time of day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Gregorian calendar from days since 1970-01-01, counted in 400-year eras.
UtcFields utcFields(std::int64_t millis) {
  std::int64_t days = floorDiv(millis, 86400000);
  std::int64_t ofDay = millis - days * 86400000;
  // Day 0 is shifted to a March 1, so each era's leap day falls at the end of its year, and mp
  // counts months from March. Millis 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp
  // 10. That makes month 1, day 1 and year 369 + 1600 + 1 = 1970.
  std::int64_t z = days + 719468;
  std::int64_t era = floorDiv(z, 146097);
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  UtcFields f;
  f.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  f.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  f.year = yoe + era * 400 + (f.month <= 2 ? 1 : 0);
  f.hour = static_cast<int>(ofDay / 3600000);
  f.minute = static_cast<int>(ofDay / 60000 % 60);
  f.second = static_cast<int>(ofDay / 1000 % 60);
  f.millisecond = static_cast<int>(ofDay % 1000);
  return f;
}

std::u16string printed(const char* format, const UtcFields& f) {
  char text[64];
  // The file-name format has only six conversions, so the millisecond argument is evaluated and
  // ignored, which snprintf allows.
  std::snprintf(text, sizeof text, format, static_cast<long long>(f.year), f.month, f.day, f.hour, f.minute,
                f.second, f.millisecond);
  return fromAscii(text);
}

}  // namespace

std::u16string logTimeText(std::int64_t millis) {
  return printed("%04lld-%02d-%02d %02d:%02d:%02d.%03d", utcFields(millis));
}

std::u16string logFileDateText(std::int64_t millis) {
  return printed("_%04lld%02d%02d_%02d%02d%02d_", utcFields(millis));
}

std::u16string buildTimeText(std::int64_t millis) {
  return printed("%04lld-%02d-%02d %02d:%02d:%02d GMT", utcFields(millis));
}

}  // namespace fero
