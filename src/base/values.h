// The installer's own rules for reading numbers, booleans and escaped strings from text, and for
// writing numbers, quoted strings and command-line arguments.
//
// Numbers accept size suffixes ("10M" = 10'000'000, "4Ki" = 4096), apostrophes between groups of
// digits ("1'000'000"), fractions scaled by a suffix ("1.5G"), hexadecimal ("0xFFFF'FFFF") and,
// for 64-bit values, a 13-character base-32 form after "0Z".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/source_position.h"
#include "base/text_part.h"

namespace fero {

// A malformed plain number (parsePlainLong); carries no position.
class NumberFormatError : public DataError {
 public:
  using DataError::DataError;
};

// Signed 32-bit; ParseError "Bad integer '<text>': <reason>".
std::int32_t parseInt(std::u16string_view text);
// Signed 64-bit, also "0Z" + base 32; ParseError "\nBad long '<text>': <reason>".
std::int64_t parseLong(std::u16string_view text);
// The default when the text is absent.
std::int32_t parseIntOr(const std::optional<std::u16string>& text, std::int32_t defaultValue);
// "true" or "false" exactly.
bool parseBoolean(std::u16string_view text);
// Decimal digits with an optional "-" only; NumberFormatError.
std::int64_t parsePlainLong(std::u16string_view text);
// Exactly 13 base-32 digits (0-9, a-v), least significant first.
std::int64_t decodeBase32Long(std::u16string_view text);

// Lower-case hexadecimal without leading zeros; negative values as two's complement.
std::u16string toHex(std::int32_t value);
std::u16string toHex(std::int64_t value);
std::u16string toDecimal(std::int64_t value);
// "12345" -> "12'345", "-1234567" -> "-1'234'567"; -9999..9999 stay as they are.
std::u16string groupThousands(std::u16string_view decimal);

// Removes enclosing double quotes and replaces backslash escapes (\n, \t, \uXXXX, octal, and a
// backslash before any other character); ParseError at `position` for a bad escape.
std::u16string unescape(const std::optional<SourcePosition>& position, std::u16string_view text);
// The text between `quoteChar`s with escapes for controls, the quote, backslashes and
// unprintable characters (with `asciiOnly` also everything above "~").
std::u16string quote(char16_t quoteChar, std::u16string_view text, bool asciiOnly);
// One command-line element as CommandLineToArgvW reads it back.
std::u16string quoteArgument(std::u16string_view text);

// The parts one after another. Messages are built with it rather than with chains of `+`, whose
// temporaries and their cleanups would be compiled into every place that builds one.
std::u16string concat(std::initializer_list<TextPart> parts);
std::u16string join(const std::vector<std::u16string>& texts, char16_t separator);
std::vector<std::u16string> split(std::u16string_view text, char16_t separator, bool keepEmpty);
std::u16string padLeft(std::u16string_view text, std::size_t width, char16_t pad);
std::u16string replaceAll(std::u16string_view text, std::u16string_view find, std::u16string_view replacement);
bool isAscii(std::u16string_view text);
// The text without leading and trailing characters of code 32 or below.
std::u16string_view trimControls(std::u16string_view text);
// Case-sensitive comparisons of the start and the end of a text.
bool startsWith(std::u16string_view text, std::u16string_view prefix);
bool endsWith(std::u16string_view text, std::u16string_view suffix);
// "{a,b}" for logging argument lists; "(null)" for an absent list.
std::u16string listText(const std::optional<std::vector<std::u16string>>& items);
// "path: [5] Access is denied." and its variants without path, code (-1) or text.
std::u16string systemErrorText(const std::optional<std::u16string>& file, std::int64_t code,
                               const std::optional<std::u16string>& message);

}  // namespace fero
