/*
 * Answers Unicode property questions by binary search over generated tables. inRanges tests
 * membership in sorted packed ranges, and mapCase applies simple case mappings stored as strided
 * runs; the public predicates add a few literal characters and fixed exclusions around these
 * lookups.
 */
#include "base/xml_unicode.h"

#include <algorithm>
#include <iterator>

#include "base/xml_unicode_tables.h"

namespace fero {

namespace {

using xml_unicode_tables::CaseRun;
using xml_unicode_tables::PackedRange;

// A PackedRange keeps its first code point above these 11 bits and its extra length in them, so
// one entry covers at most 2048 code points and a longer span needs several entries.
constexpr unsigned kLengthBits = 11;

template <std::size_t N>
bool inRanges(const PackedRange (&table)[N], char32_t code) {
  const PackedRange* end = table + N;
  // The last range that starts at or before code.
  const PackedRange* found = std::upper_bound(
      table, end, code, [](char32_t value, PackedRange range) { return value < (range >> kLengthBits); });
  if (found == table) return false;
  PackedRange range = *std::prev(found);
  // The length counts code points after the start, so it is inclusive: start 0x4E00 with length 5
  // covers 0x4E00 to 0x4E05. The subtraction cannot wrap because the chosen range starts at or
  // before code.
  return code - (range >> kLengthBits) <= (range & ((1u << kLengthBits) - 1));
}

template <std::size_t N>
char16_t mapCase(const CaseRun (&table)[N], char16_t unit) {
  const CaseRun* end = table + N;
  // The last run that starts at or before unit.
  const CaseRun* found =
      std::upper_bound(table, end, unit, [](char16_t value, const CaseRun& run) { return value < run.first; });
  if (found == table) return unit;
  const CaseRun& run = *std::prev(found);
  unsigned offset = static_cast<unsigned>(unit - run.first);
  // A run maps every step-th unit from first, count times: with first 0x0100, step 2 and delta 1,
  // 0x0102 has offset 2 and index 1 and becomes 0x0103, while 0x0101 has an odd offset and is
  // returned unchanged.
  if (offset % run.step != 0 || offset / run.step >= run.count) return unit;
  return static_cast<char16_t>(unit + run.delta);
}

}  // namespace

bool isUnicodeLetter(char32_t code) { return inRanges(xml_unicode_tables::kLetters, code); }

bool isUnicodeDigit(char32_t code) { return inRanges(xml_unicode_tables::kDecimalDigits, code); }

bool isXmlNameStart(char32_t code) { return code == U'_' || code == U':' || isUnicodeLetter(code); }

bool isXmlNameChar(char32_t code) {
  return isXmlNameStart(code) || code == U'-' || code == U'.' || inRanges(xml_unicode_tables::kNameExtras, code);
}

bool isPrintable(char32_t code) {
  if (code >= 127 && code <= 160) return false;
  if (code >= 0xFFF0 && code <= 0xFFFF) return false;
  if (inRanges(xml_unicode_tables::kUnprintable, code)) return false;
  // Combining marks in the compatibility area have no glyph of their own in common fonts.
  if (code >= 0xF000 && inRanges(xml_unicode_tables::kNonSpacingMarks, code)) return false;
  // Codes past 0x10FFFF that no table rejects fail here.
  return code <= 0x10FFFF;
}

char16_t toLowerCase(char16_t unit) { return mapCase(xml_unicode_tables::kToLower, unit); }

char16_t toUpperCase(char16_t unit) { return mapCase(xml_unicode_tables::kToUpper, unit); }

}  // namespace fero
