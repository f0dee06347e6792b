/*
 * Checks the date code against hand-computed values: calendar fields at the epoch, on a leap day,
 * before 1970 and around year 1; pattern output with quotes, zones and BC years; the shortest ISO
 * form; duration texts; and the edges of the infinite range.
 */
#include "base/dates.h"

#include <gtest/gtest.h>

namespace fero {
namespace {

// Keeps only the low eight bits of each code unit and serves only to label failing cases.
std::string narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// 2011-03-04 05:06:07.008 UTC, a Friday.
constexpr std::int64_t kSample = 1299215167008;

TEST(DatesTest, ComputesCalendarFields) {
  struct Case {
    std::int64_t instant;
    std::int64_t dayNumber;
    std::int64_t year;
    int month, day, hour, minute, second, millisecond;
  };
  // Day -719163 is 0000-12-31, the day before 0001-01-01, so year 0 exists in these fields.
  const Case cases[] = {
      {0, 0, 1970, 1, 1, 0, 0, 0, 0},
      {-1, -1, 1969, 12, 31, 23, 59, 59, 999},
      {kSample, 15037, 2011, 3, 4, 5, 6, 7, 8},
      {951782400000, 11016, 2000, 2, 29, 0, 0, 0, 0},
      {-2203891200000, -25508, 1900, 3, 1, 0, 0, 0, 0},
      {-62135596800000, -719162, 1, 1, 1, 0, 0, 0, 0},
      {-62135596800001, -719163, 0, 12, 31, 23, 59, 59, 999},
  };
  for (const Case& c : cases) {
    DateFields f = dateFields(c.instant);
    SCOPED_TRACE(c.instant);
    EXPECT_FALSE(f.infinite);
    EXPECT_EQ(f.dayNumber, c.dayNumber);
    EXPECT_EQ(f.year, c.year);
    EXPECT_EQ(f.month, c.month);
    EXPECT_EQ(f.day, c.day);
    EXPECT_EQ(f.hour, c.hour);
    EXPECT_EQ(f.minute, c.minute);
    EXPECT_EQ(f.second, c.second);
    EXPECT_EQ(f.millisecond, c.millisecond);
  }
  // The finite range ends just below kInfiniteInstant. INT64_MAX with offset 1 exercises the
  // overflow test of the addition.
  EXPECT_TRUE(dateFields(kInfiniteInstant).infinite);
  EXPECT_TRUE(dateFields(INT64_MIN).infinite);
  EXPECT_TRUE(dateFields(INT64_MAX, 1).infinite);
  EXPECT_FALSE(dateFields(kInfiniteInstant - 1).infinite);
}

TEST(DatesTest, FormatsPatterns) {
  struct Case {
    std::int64_t instant;
    std::int64_t offset;
    const char16_t* pattern;
    const char16_t* expected;
  };
  // "'o''clock'" gives "oclock" because the second quote closes the first literal and the third
  // opens another, while "dd'" shows an unclosed quote printed as itself.
  const Case cases[] = {
      {0, 0, kLogTimePattern, u"1970-01-01 00:00:00.000"},
      {kSample, 0, kLogTimePattern, u"2011-03-04 05:06:07.008"},
      {kSample, 0, kZonedTimePattern, u"2011-03-04 05:06:07 GMT"},
      {kSample, 0, u"_yyyyMMdd_HHmmss_", u"_20110304_050607_"},
      {kSample, 0, u"yy M MMM MMMM d H m s S SS", u"11 3 Mar March 4 5 6 7 8 08"},
      {kSample, 0, u"E EEE EEEE", u"F Fri Friday"},
      {0, 0, u"EEEE", u"Thursday"},
      {-86400000, 0, u"EEEE", u"Wednesday"},
      {kSample, 0, u"D u", u"15'037 1299215167"},
      {kSample, 0, u"'at' HH 'o''clock' '' x", u"at 05 oclock ' x"},
      {kSample, 0, u"dd'", u"04'"},
      {kSample, 0, u"Z ZZ z", u"Z +0000 GMT"},
      {kSample, 3600000, u"HH z zzz ZZ", u"06 GMT+01:00 CET +0100"},
      {kSample, -4 * 3600000, u"zzz", u"AST"},
      {kSample, -5400000, u"zzz Z", u"GMT-01:30 -0130"},
      {-62135596800001, 0, u"yyyy", u"1BC"},
      {-62198755200000, 0, u"yyyy", u"2BC"},
      {kInfiniteInstant, 0, kLogTimePattern, u"+INFINITY"},
      {-kInfiniteInstant, 0, kLogTimePattern, u"-INFINITY"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatDate(dateFields(c.instant, c.offset), c.pattern), c.expected) << narrow(c.pattern);
  }
}

TEST(DatesTest, PrintsShortestDateText) {
  // Each case drops one more nonzero field: kSample less 5 hours and 367008 ms is midnight, so
  // only the date remains.
  const std::pair<std::int64_t, const char16_t*> cases[] = {
      {0, u"1970-01-01"},
      {kSample, u"2011-03-04T05:06:07.008"},
      {kSample - 8, u"2011-03-04T05:06:07"},
      {kSample - 7008, u"2011-03-04T05:06"},
      {kSample - 5 * 3600000 - 367008, u"2011-03-04"},
      {-1, u"1969-12-31T23:59:59.999"},
  };
  for (const auto& [instant, expected] : cases) EXPECT_EQ(dateText(instant), expected) << instant;
}

TEST(DatesTest, PrintsDurations) {
  // 1500 ms stays in milliseconds, while 12500 switches to seconds because it is at least 10 s.
  // INT64_MIN must print "-INFINITY" without being negated.
  const std::pair<std::int64_t, const char16_t*> cases[] = {
      {0, u"0 s"},
      {5, u"5 ms"},
      {500, u"500 ms"},
      {1500, u"1500 ms"},
      {12500, u"12.500 s"},
      {7000, u"7 s"},
      {61000, u"1m 1s"},
      {61001, u"1m 1.001s"},
      {120000, u"2 m"},
      {7200000, u"2 h"},
      {3720000, u"1:02"},
      {3723000, u"1:02:03"},
      {3723004, u"1:02:03.004"},
      {90061001, u"1d 01:01:01.001"},
      {90061000, u"1d 01:01:01"},
      {90060000, u"1d 01:01"},
      {90000000, u"1d 1h"},
      {86400000, u"1 d"},
      {86400000LL * 12345, u"12'345 d"},
      {2 * 86400000LL + 3 * 3600000 + 4 * 60000 + 5000, u"2d 03:04:05"},
      {-61000, u"-1m 1s"},
      {INT64_MIN, u"-INFINITY"},
      {-kInfiniteInstant, u"-INFINITY"},
      {kInfiniteInstant, u"+INFINITY"},
  };
  for (const auto& [ms, expected] : cases) EXPECT_EQ(durationText(ms), expected) << ms;
}

}  // namespace
}  // namespace fero
