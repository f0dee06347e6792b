/*
 * Turns millisecond instants into proleptic Gregorian calendar fields and renders them through a
 * pattern language. dateFields adds the zone offset, splits local time into a day number and a
 * time of day, and converts the day number to year, month and day with 400-year era arithmetic.
 * formatDate scans the pattern in runs of equal characters and passes each field run to
 * appendField. dateText and durationText pick the shortest pattern that drops no nonzero field,
 * and durationText reads a duration as an instant after 1970-01-01.
 */
#include "base/dates.h"

#include <string>

#include "base/values.h"

namespace fero {

namespace {

constexpr std::int64_t kDayMs = 86400000;

const char16_t* const kMonths[] = {u"M00",  u"January", u"February",  u"March",   u"April",    u"May",     u"June",
                                   u"July", u"August",  u"September", u"October", u"November", u"December"};
// Day number 0 (1970-01-01) was a Thursday.
const char16_t* const kWeekdays[] = {u"Thursday", u"Friday",  u"Saturday", u"Sunday",
                                     u"Monday",   u"Tuesday", u"Wednesday"};

struct Zone {
  const char16_t* name;
  int hours;
};
// For an offset the first name listed wins.
constexpr Zone kZones[] = {{u"UTC", 0},  {u"GMT", 0},  {u"CET", 1},  {u"CEST", 2}, {u"AST", -4},
                           {u"ADT", -3}, {u"EST", -5}, {u"EDT", -4}, {u"CST", -6}, {u"CDT", -5},
                           {u"MST", -7}, {u"MDT", -6}, {u"PST", -8}, {u"PDT", -7}, {u"HST", -10}};

// Division rounding toward negative infinity, so instants before 1970 land on the earlier day:
// floorDiv(-1, 86400000) gives 0 minus 1, that is -1, where plain division gives 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Pads with zeros after the sign up to minDigits: 8 with 3 gives "008", -5 with 2 gives "-05". The
// magnitude is negated in unsigned arithmetic so INT64_MIN prints without overflow.
void appendNumber(std::u16string& out, std::int64_t value, std::size_t minDigits) {
  std::string digits = std::to_string(value < 0 ? -static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
  if (value < 0) out += u'-';
  for (std::size_t i = digits.size(); i < minDigits; ++i) out += u'0';
  out.append(digits.begin(), digits.end());
}

void appendName(std::u16string& out, std::u16string_view name, std::size_t letters) {
  out += name.substr(0, letters);
}

// Sign, hours and minutes of an offset; `separator` goes between hours and minutes.
void appendOffset(std::u16string& out, std::int64_t offset, std::u16string_view separator) {
  out += offset < 0 ? u'-' : u'+';
  std::int64_t minutes = (offset < 0 ? -offset : offset) / 60000;
  appendNumber(out, minutes / 60, 2);
  out += separator;
  appendNumber(out, minutes % 60, 2);
}

// Only whole-hour offsets listed in kZones get a name: 3600000 gives CET, -14400000 gives AST. A
// half-hour offset gives nullptr, and the caller falls back to the numeric form.
const char16_t* zoneName(std::int64_t offset) {
  if (offset % 3600000 != 0) return nullptr;
  for (const Zone& zone : kZones) {
    if (zone.hours == offset / 3600000) return zone.name;
  }
  return nullptr;
}

// Appends one field for a run of n equal letters; numbers are padded to a width taken from n. For
// month 3, "M" gives "3", "MMM" gives "Mar" and "MMMM" gives "March".
void appendField(std::u16string& out, const DateFields& f, char16_t letter, std::size_t n) {
  switch (letter) {
    case u'y':
      // Years up to 0 print as BC counted from 1: year 0 gives "1BC" and -1 gives "2BC". A
      // two-letter run keeps the last two digits, so 2011 gives "11".
      if (f.year <= 0) {
        appendNumber(out, 1 - f.year, 1);
        out += u"BC";
      } else if (n == 2) {
        appendNumber(out, f.year % 100, 2);
      } else {
        appendNumber(out, f.year, 1);
      }
      return;
    case u'M':
      if (n <= 2) {
        appendNumber(out, f.month, n);
      } else {
        appendName(out, kMonths[f.month], n == 3 ? 3 : std::u16string_view::npos);
      }
      return;
    case u'd':
      return appendNumber(out, f.day, n >= 2 ? 2 : 1);
    case u'H':
      return appendNumber(out, f.hour, n >= 2 ? 2 : 1);
    case u'm':
      return appendNumber(out, f.minute, n >= 2 ? 2 : 1);
    case u's':
      return appendNumber(out, f.second, n >= 2 ? 2 : 1);
    case u'S':
      // The millisecond count padded to the run length, at most 3, and not scaled as a fraction: 8
      // gives "8", "08" and "008" for S, SS and SSS.
      return appendNumber(out, f.millisecond, n < 3 ? n : 3);
    case u'E':
      // The floored remainder of the day number by 7 indexes kWeekdays, so day -1 gives 6,
      // Wednesday. A run of up to three letters keeps that many letters; longer runs keep the
      // whole name.
      return appendName(out, kWeekdays[f.dayNumber - floorDiv(f.dayNumber, 7) * 7], n <= 3 ? n : std::u16string_view::npos);
    case u'D': {
      std::u16string digits;
      appendNumber(digits, f.dayNumber, 1);
      out += groupThousands(digits);
      return;
    }
    case u'u':
      return appendNumber(out, f.instant / 1000, 1);
    case u'z':
      // A zero offset always prints "GMT". A name needs exactly "zzz" and a whole-hour offset
      // found in kZones; otherwise "GMT" is followed by the signed hours and minutes, so -5400000
      // gives "GMT-01:30".
      if (f.zoneOffset == 0) {
        out += u"GMT";
      } else if (const char16_t* name = n == 3 ? zoneName(f.zoneOffset) : nullptr) {
        out += name;
      } else {
        out += u"GMT";
        appendOffset(out, f.zoneOffset, u":");
      }
      return;
    case u'Z':
      if (n == 1 && f.zoneOffset == 0) {
        out += u'Z';
      } else {
        appendOffset(out, f.zoneOffset, u"");
      }
      return;
    default:
      out.append(n, letter);
  }
}

bool isFieldLetter(char16_t c) { return std::u16string_view(u"yMdHmsSEDuzZ").find(c) != std::u16string_view::npos; }

}  // namespace

DateFields dateFields(std::int64_t instant, std::int64_t zoneOffset) {
  DateFields f;
  f.instant = instant;
  f.zoneOffset = zoneOffset;
  std::int64_t local;
  // Outside the range only the infinite flag and an extreme day number are set; formatDate reads
  // just the sign of that day number.
  if (__builtin_add_overflow(instant, zoneOffset, &local) || local >= kInfiniteInstant || local <= -kInfiniteInstant) {
    f.infinite = true;
    f.dayNumber = local < 0 ? INT64_MIN : INT64_MAX;
    return f;
  }
  f.dayNumber = floorDiv(local, kDayMs);
  std::int64_t timeOfDay = local - f.dayNumber * kDayMs;
  f.hour = static_cast<int>(timeOfDay / 3600000);
  f.minute = static_cast<int>(timeOfDay / 60000 % 60);
  f.second = static_cast<int>(timeOfDay / 1000 % 60);
  f.millisecond = static_cast<int>(timeOfDay % 1000);

  // Days to civil date, counting 400-year eras of 146097 days from 0000-03-01.
  std::int64_t z = f.dayNumber + 719468;
  // Worked for day 0: z is 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and
  // shiftedMonth 10. That gives day 1, month 1 and year 369 + 1600 + 1 = 1970, the 1 because
  // January and February count in the era year that began the previous March.
  std::int64_t era = floorDiv(z, 146097);
  std::int64_t dayOfEra = z - era * 146097;
  std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  f.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  f.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  f.year = yearOfEra + era * 400 + (f.month <= 2 ? 1 : 0);
  return f;
}

void formatDate(std::u16string& out, const DateFields& fields, std::u16string_view pattern) {
  if (fields.infinite) {
    out += fields.dayNumber < 0 ? u"-INFINITY" : u"+INFINITY";
    if (fields.zoneOffset != 0) appendOffset(out, fields.zoneOffset, u"");
    return;
  }
  std::size_t i = 0;
  while (i < pattern.size()) {
    char16_t c = pattern[i];
    std::size_t n = 1;
    while (i + n < pattern.size() && pattern[i + n] == c) ++n;
    // A run of two or more quotes prints one quote fewer than its length. A lone quote starts
    // literal text ending at the next quote, and a lone quote that is never closed is printed as
    // it stands.
    if (c == u'\'') {
      if (n >= 2) {
        out.append(n - 1, u'\'');
        i += n;
        continue;
      }
      std::size_t close = pattern.find(u'\'', i + 1);
      if (close == std::u16string_view::npos) {
        out += u'\'';
        i += 1;
      } else {
        out += pattern.substr(i + 1, close - i - 1);
        i = close + 1;
      }
      continue;
    }
    if (isFieldLetter(c)) {
      appendField(out, fields, c, n);
    } else {
      out.append(n, c);
    }
    i += n;
  }
}

std::u16string formatDate(const DateFields& fields, std::u16string_view pattern) {
  std::u16string out;
  formatDate(out, fields, pattern);
  return out;
}

std::u16string formatDate(std::int64_t instant, std::u16string_view pattern) {
  return formatDate(dateFields(instant, 0), pattern);
}

std::u16string dateText(std::int64_t instant) {
  DateFields f = dateFields(instant, 0);
  const char16_t* pattern = f.millisecond != 0                ? u"yyyy-MM-dd'T'HH:mm:ss.SSS"
                            : f.second != 0                   ? u"yyyy-MM-dd'T'HH:mm:ss"
                            : f.hour != 0 || f.minute != 0    ? u"yyyy-MM-dd'T'HH:mm"
                                                              : u"yyyy-MM-dd";
  return formatDate(f, pattern);
}

std::u16string durationText(std::int64_t ms) {
  // Magnitudes at or past kInfiniteInstant format as infinite instants, giving "+INFINITY" or
  // "-INFINITY". This test comes before the negation below, so INT64_MIN is never negated.
  if (ms >= kInfiniteInstant || ms <= -kInfiniteInstant) return formatDate(ms, kZonedTimePattern);
  std::u16string out;
  if (ms < 0) {
    out += u'-';
    ms = -ms;
  }
  if (ms == 0) return u"0 s";
  DateFields f = dateFields(ms, 0);
  const char16_t* pattern;
  if (f.dayNumber != 0) {
    pattern = f.millisecond != 0 ? u"D'd' HH:mm:ss.SSS"
              : f.second != 0    ? u"D'd' HH:mm:ss"
              : f.minute != 0    ? u"D'd' HH:mm"
              : f.hour != 0      ? u"D'd' H'h'"
                                 : u"D 'd'";
  } else if (f.hour != 0) {
    pattern = f.millisecond != 0 ? u"H:mm:ss.SSS" : f.second != 0 ? u"H:mm:ss" : f.minute != 0 ? u"H:mm" : u"H 'h'";
  } else if (f.minute != 0) {
    pattern = f.millisecond != 0 ? u"m'm' s.SSS's'" : f.second != 0 ? u"m'm' s's'" : u"m 'm'";
  } else if (f.millisecond != 0) {
    // Under a minute with a millisecond part, durations from 10 s print as "12.500 s". From 1 s
    // the seconds and the padded milliseconds run together, so 1500 gives "1" and "500", that is
    // "1500 ms". Under 1 s the unpadded count prints, as in "5 ms".
    pattern = f.second >= 10 ? u"s.SSS 's'" : f.second >= 1 ? u"sSSS 'ms'" : u"S 'ms'";
  } else {
    pattern = u"s 's'";
  }
  formatDate(out, f, pattern);
  return out;
}

}  // namespace fero
