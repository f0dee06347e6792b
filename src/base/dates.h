// Instants (milliseconds since 1970-01-01 00:00 UTC) formatted with the installer's own pattern
// language, and durations as short readable texts. Everything is printed in UTC.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fero {

// Calendar fields of an instant in the proleptic Gregorian calendar.
struct DateFields {
  std::int64_t instant = 0;
  // Added to the instant before the fields are computed (0 everywhere in the installer).
  std::int64_t zoneOffset = 0;
  // Whole days since 1970-01-01, negative before it.
  std::int64_t dayNumber = 0;
  std::int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  // Set for instants whose fields leave the supported range (|instant| >= kInfiniteInstant);
  // the calendar fields are then meaningless and formatDate prints "+INFINITY" or "-INFINITY".
  bool infinite = false;
};

// Instants at or beyond this magnitude have no calendar fields.
inline constexpr std::int64_t kInfiniteInstant = 0x7EB6690000000000;

DateFields dateFields(std::int64_t instant, std::int64_t zoneOffset = 0);

// Appends the text of `pattern` for the fields: runs of y M d H m s S E D u z Z are fields,
// text in single quotes is literal ("''" is one quote), any other character is copied.
void formatDate(std::u16string& out, const DateFields& fields, std::u16string_view pattern);
std::u16string formatDate(const DateFields& fields, std::u16string_view pattern);
std::u16string formatDate(std::int64_t instant, std::u16string_view pattern);

// The shortest ISO form that loses nothing: "2011-03-04T05:06:07.008" down to "2011-03-04".
std::u16string dateText(std::int64_t instant);
// "2d 03:04:05", "1500 ms", "12.500 s", "2 h", "-1m 1s"...
std::u16string durationText(std::int64_t milliseconds);

inline constexpr char16_t kLogTimePattern[] = u"yyyy-MM-dd HH:mm:ss.SSS";
inline constexpr char16_t kZonedTimePattern[] = u"yyyy-MM-dd HH:mm:ss z";

}  // namespace fero
