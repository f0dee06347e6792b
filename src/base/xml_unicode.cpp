#include "base/xml_unicode.h"

#include <algorithm>
#include <iterator>

#include "base/xml_unicode_tables.h"

namespace fero {

namespace {

using xml_unicode_tables::CasePair;
using xml_unicode_tables::CodeRange;

template <std::size_t N>
bool inRanges(const CodeRange (&table)[N], char32_t code) {
  const CodeRange* end = table + N;
  const CodeRange* found =
      std::upper_bound(table, end, code, [](char32_t value, const CodeRange& range) { return value < range.first; });
  return found != table && code <= std::prev(found)->last;
}

template <std::size_t N>
char16_t mapCase(const CasePair (&table)[N], char16_t unit) {
  const CasePair* end = table + N;
  const CasePair* found =
      std::lower_bound(table, end, unit, [](const CasePair& pair, char16_t value) { return pair.from < value; });
  return found != end && found->from == unit ? found->to : unit;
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
  return code <= 0x10FFFF;
}

char16_t toLowerCase(char16_t unit) { return mapCase(xml_unicode_tables::kToLower, unit); }

char16_t toUpperCase(char16_t unit) { return mapCase(xml_unicode_tables::kToUpper, unit); }

}  // namespace fero
