/*
 * Unit tests for the value helpers, written as tables of inputs and expected results run in loops.
 * Refusals are checked by their full message, so the tests also pin the wording and the prefix
 * that parseInt and parseLong add. narrow turns each input into plain ASCII for gtest's failure
 * output, and expectParseError fails when a parse returns instead of throwing.
 */
#include "base/values.h"

#include <gtest/gtest.h>

namespace fero {
namespace {

std::string narrow(std::u16string_view text) {
  std::string out;
  // Anything outside ASCII is shown as a question mark so the failure output stays 8-bit text.
  for (char16_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

template <typename Parse>
void expectParseError(Parse parse, const std::u16string& text, const std::u16string& message) {
  try {
    parse(text);
    // Reached only when parse returned, so accepting a bad input counts as a failure.
    ADD_FAILURE() << "accepted " << narrow(text);
  } catch (const ParseError& error) {
    EXPECT_EQ(error.message(), message) << narrow(text);
  }
}

TEST(ValuesTest, ParsesInts) {
  // Accepted ints cover blanks around and after the sign, decimal and binary suffixes, a fraction
  // truncated toward zero (1.25 to 1), apostrophe groups, hexadecimal that wraps into the sign
  // bit, both ends of the int range, and Arabic-Indic digits U+0663 U+0664 read as 34.
  const std::pair<std::u16string, std::int32_t> accepted[] = {
      {u"0", 0},           {u" 42\t", 42},         {u"- 7", -7},           {u"10K", 10000},
      {u"10k", 10000},     {u"4Ki", 4096},         {u"1.5M", 1500000},     {u"1.25", 1},
      {u"2G", 2000000000}, {u"1'000", 1000},       {u"1'234'567", 1234567}, {u"1'234.5K", 1234500},
      {u"0x1F", 31},       {u"0XfF", 255},         {u"0xFFFF'FFFF", -1},   {u"0x80000000", INT32_MIN},
      {u"-2147483648", INT32_MIN}, {u"2147483647", INT32_MAX}, {u"1Gi", 1 << 30}, {u"\u0663\u0664", 34},
  };
  for (const auto& [text, value] : accepted) EXPECT_EQ(parseInt(text), value) << narrow(text);

  // Each refusal shows which step catches it: 3000000000 fits 32 unsigned bits and fails only the
  // signed check, 4294967296 already overflows while accumulating, 3Gi shifts into the sign bit
  // while 4Gi shifts bits out, and 4Xi fails on the X because no suffix letter precedes the i.
  const std::pair<std::u16string, std::u16string> refused[] = {
      {u"", u"Empty string"},
      {u"-", u"Empty string"},
      {u"0x", u"Empty string"},
      {u"2147483648", u"Too large to fit in a signed int"},
      {u"3000000000", u"Too large to fit in a signed int"},
      {u"4294967296", u"Value is too large for an int"},
      {u"99999999999999999999", u"Value is too large for an int"},
      {u"0x100000000", u"Value is too large for an int"},
      {u"-2147483649", u"Too negative to fit in an int"},
      {u"1'00", u"Missing or misplaced apostrophe"},
      {u"12'34", u"Missing or misplaced apostrophe"},
      {u"1234'567", u"Missing or misplaced apostrophe"},
      {u"2Ti", u"Binary suffix too large for an int"},
      {u"4Gi", u"Scaled value is too large for an int"},
      {u"3Gi", u"Too large to fit in a signed int"},
      {u"5G", u"Scaled value is too large for an int"},
      {u"12x", u"'x' is not a valid digit"},
      {u"4Xi", u"'X' is not a valid digit"},
      {u"44i", u"'i' is not a valid digit"},
      {u"0x1K", u"'K' is not a valid digit"},
  };
  for (const auto& [text, reason] : refused) {
    expectParseError(parseInt, text, u"Bad integer '" + text + u"': " + reason);
  }
}

TEST(ValuesTest, ParsesLongs) {
  // 2Ti fits in 64 bits though not in 32; 1.5E has exponent 18 lowered by one for the fraction
  // digit; base-32 texts read their first character as least significant, and thirteen V's wrap to
  // -1.
  const std::pair<std::u16string, std::int64_t> accepted[] = {
      {u"2Ti", 2199023255552LL},
      {u"-9223372036854775808", INT64_MIN},
      {u"9223372036854775807", INT64_MAX},
      {u"0xFFFF'FFFF'FFFF'FFFF", -1},
      {u"1.5E", 1500000000000000000LL},
      {u"0Z0000000000000", 0},
      {u"0z1000000000000", 1},
      {u"0Z0100000000000", 32},
      {u"0ZVVVVVVVVVVVVV", -1},
  };
  for (const auto& [text, value] : accepted) EXPECT_EQ(parseLong(text), value) << narrow(text);

  // 8Ei is 2^63, which passes the unsigned accumulation but not the signed check; the 12-character
  // base-32 text is refused by length before any digit is looked at, while the one ending in w has
  // 13 characters and fails on the w.
  const std::pair<std::u16string, std::u16string> refused[] = {
      {u"18446744073709551616", u"Value is too large for a long"},
      {u"9223372036854775808", u"Too large to fit in a signed long"},
      {u"-9223372036854775809", u"Too negative to fit in a long"},
      {u"1Zi", u"Binary suffix too large for a long"},
      {u"8Ei", u"Too large to fit in a signed long"},
      {u"10Z", u"Scaled value is too large for a long"},
      {u"0Z000000000000", u"base32-encoded long must be exactly 13 characters"},
      {u"0Z000000000000w", u"'w' is not a base32 digit"},
  };
  for (const auto& [text, reason] : refused) {
    expectParseError(parseLong, text, u"\nBad long '" + text + u"': " + reason);
  }
}

TEST(ValuesTest, ParsesPlainValues) {
  // parseIntOr falls back only for an absent text.
  EXPECT_EQ(parseIntOr(std::nullopt, 7), 7);
  EXPECT_EQ(parseIntOr(u"8", 7), 8);
  EXPECT_TRUE(parseBoolean(u"true"));
  EXPECT_FALSE(parseBoolean(u"false"));
  expectParseError(parseBoolean, u"True", u"Boolean value must be true or false, not True");

  // parsePlainLong takes no suffixes and accepts the magnitude 2^63 only with a minus sign;
  // without one it gets its own message, and one more fails for either sign during accumulation.
  EXPECT_EQ(parsePlainLong(u"-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parsePlainLong(u"123"), 123);
  const std::pair<std::u16string, std::u16string> refused[] = {
      {u"", u"Empty string"},
      {u"-", u"No digits"},
      {u"1K", u"'K'"},
      {u"9223372036854775808", u"Too large (2^63)"},
      {u"9223372036854775809", u"Too large"},
      {u"-9223372036854775809", u"Too large"},
  };
  for (const auto& [text, message] : refused) {
    try {
      parsePlainLong(text);
      ADD_FAILURE() << narrow(text);
    } catch (const NumberFormatError& error) {
      EXPECT_EQ(error.message(), message) << narrow(text);
    }
  }
}

TEST(ValuesTest, FormatsNumbers) {
  // Negative values print as two's complement at the width of their type, so -1 gives eight or
  // sixteen f's.
  EXPECT_EQ(toHex(0), u"0");
  EXPECT_EQ(toHex(255), u"ff");
  EXPECT_EQ(toHex(-1), u"ffffffff");
  EXPECT_EQ(toHex(std::int64_t{-1}), u"ffffffffffffffff");
  EXPECT_EQ(toDecimal(-12), u"-12");
  // Four digits stay ungrouped with or without a sign, and an empty text passes through.
  const std::pair<const char16_t*, const char16_t*> grouped[] = {
      {u"9999", u"9999"},     {u"-9999", u"-9999"},   {u"12345", u"12'345"},
      {u"-123456", u"-123'456"}, {u"1234567", u"1'234'567"}, {u"", u""},
  };
  for (const auto& [text, expected] : grouped) EXPECT_EQ(groupThousands(text), expected);
}

TEST(ValuesTest, Unescapes) {
  // Cases include a lone quote kept because stripping needs two, octal escapes held to 255
  // (backslash 477 reads as 39 then 7, backslash 3777 as U+00FF then 7), and unknown escapes
  // standing for the escaped character.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"plain", u"plain"},
      {u"\"quoted\"", u"quoted"},
      {u"\"", u"\""},
      {u"a\\nb\\tc\\r\\b\\f", u"a\nb\tc\r\b\f"},
      {u"\\u00e9\\u20AC", u"\u00e9\u20ac"},
      {u"\\101\\0\\477", std::u16string(u"A") + u'\0' + u"\u0027" + u"7"},
      {u"\\3777", u"\u00ff" u"7"},
      {u"\\q\\\\\\\"", u"q\\\""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(unescape(std::nullopt, text), expected) << narrow(text);

  // Each error must carry the position text of the SourcePosition, which the test expects as file
  // and line joined by a colon.
  const std::pair<std::u16string, std::u16string> refused[] = {
      {u"abc\\", u"String literal ends in mid-escape"},
      {u"\\u12", u"String literal ends in mid-escape"},
      {u"\\u12g4", u"Non-hex-digit 'g' in \\uXXXX escape"},
  };
  for (const auto& [text, message] : refused) {
    try {
      unescape(SourcePosition{u"strings.txt", 3}, text);
      ADD_FAILURE() << narrow(text);
    } catch (const ParseError& error) {
      EXPECT_EQ(error.message(), message);
      EXPECT_EQ(error.position(), std::optional<std::u16string>(u"strings.txt:3"));
    }
  }
}

TEST(ValuesTest, Quotes) {
  struct Case {
    char16_t q;
    std::u16string text;
    bool asciiOnly;
    std::u16string expected;
  };
  // The second case shows a space escaped as unprintable; with asciiOnly a character outside the
  // basic plane becomes two surrogate escapes, and U+F0000, which isPrintable refuses, is escaped
  // as a pair even without asciiOnly.
  const Case cases[] = {
      {u'"', u"a\tb\nc\rd", false, u"\"a\\tb\\nc\\rd\""},
      {u'"', u"say \"x\"\\", false, u"\"say\\u0020\\\"x\\\"\\\\\""},
      {u'\'', u"'", true, u"'\\''"},
      {u'\'', u"\u00e9", true, u"'\\u00e9'"},
      {u'\'', u"\u00e9", false, u"'\u00e9'"},
      {u'\'', u"\u0001\u007f", false, u"'\\u0001\\u007f'"},
      {u'\'', u"\U0001F600", false, u"'\U0001F600'"},
      {u'\'', u"\U0001F600", true, u"'\\ud83d\\ude00'"},
      {u'\'', u"\U000F0000", false, u"'\\udb80\\udc00'"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote(c.q, c.text, c.asciiOnly), c.expected) << narrow(c.text);
}

TEST(ValuesTest, QuotesCommandLineArguments) {
  // These follow the command-line rules: a trailing backslash is doubled only when the argument
  // gets quotes, and a single backslash before a quote becomes three.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"", u"\"\""},
      {u"-silent", u"-silent"},
      {u"C:\\Program Files\\x.exe", u"\"C:\\Program Files\\x.exe\""},
      {u"C:\\A B\\", u"\"C:\\A B\\\\\""},
      {u"C:\\dir\\", u"C:\\dir\\"},
      {u"a\"b", u"\"a\\\"b\""},
      {u"a\\\"b", u"\"a\\\\\\\"b\""},
      {u"tab\there", u"\"tab\there\""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(quoteArgument(text), expected) << narrow(text);
}

TEST(ValuesTest, HandlesTextLists) {
  EXPECT_EQ(join({}, u','), u"");
  EXPECT_EQ(join({u"a"}, u','), u"a");
  EXPECT_EQ(join({u"a", u"", u"b"}, u';'), u"a;;b");
  EXPECT_EQ(concat({}), u"");
  const std::u16string owned = u"bc";
  // The embedded NUL survives because parts carry their length, here the explicit size 3 of the
  // view.
  EXPECT_EQ(concat({u"a", u"", owned, std::u16string_view(u"d\0e", 3), toDecimal(-5)}),
            std::u16string(u"abcd\0e-5", 8));
  // ASCII literals kept in eight bits, beside wide parts, with their whole length.
  EXPECT_EQ(concat({"a", "", owned, "d\0e", u"\u00e9", "~\x7f"}), std::u16string(u"abcd\0e\u00e9~\x7f", 9));
  EXPECT_EQ(concat({"only narrow"}), u"only narrow");
  using Parts = std::vector<std::u16string>;
  // A trailing separator gives a final empty part; an empty text gives one empty part, or none
  // when empties are dropped.
  EXPECT_EQ(split(u"a,,b,", u',', true), (Parts{u"a", u"", u"b", u""}));
  EXPECT_EQ(split(u"a,,b,", u',', false), (Parts{u"a", u"b"}));
  EXPECT_EQ(split(u"", u',', true), (Parts{u""}));
  EXPECT_EQ(split(u"", u',', false), Parts{});
  EXPECT_EQ(padLeft(u"7", 3, u'0'), u"007");
  EXPECT_EQ(padLeft(u"1234", 3, u'0'), u"1234");
  // Matches do not overlap, so aaaa holds two aa's; an empty pattern changes nothing.
  EXPECT_EQ(replaceAll(u"aaaa", u"aa", u"b"), u"bb");
  EXPECT_EQ(replaceAll(u"a.b.c", u".", u"::"), u"a::b::c");
  EXPECT_EQ(replaceAll(u"abc", u"", u"x"), u"abc");
  // DEL (0x7F) still counts as ASCII; the limit is 128.
  EXPECT_TRUE(isAscii(u"abc~\u007f"));
  EXPECT_FALSE(isAscii(u"\u0080"));
  EXPECT_EQ(listText(std::nullopt), u"(null)");
  EXPECT_EQ(listText(Parts{u"a", u"b"}), u"{a,b}");
  EXPECT_EQ(listText(Parts{}), u"{}");
}

TEST(ValuesTest, FormatsSystemErrorTexts) {
  struct Case {
    std::optional<std::u16string> file;
    std::int64_t code;
    std::optional<std::u16string> message;
    std::u16string expected;
  };
  // Covers each combination of file present or absent with message absent, message with code -1,
  // and message with a code to show.
  const Case cases[] = {
      {std::nullopt, 5, std::nullopt, u"Error 5"},
      {std::nullopt, -1, u"Broken", u"Broken"},
      {std::nullopt, 5, u"Access is denied.", u"[5] Access is denied."},
      {u"C:\\x", 2, std::nullopt, u"C:\\x: error 2"},
      {u"C:\\x", -1, u"Broken", u"C:\\x: Broken"},
      {u"C:\\x", 2, u"Not found.", u"C:\\x: [2] Not found."},
  };
  for (const Case& c : cases) EXPECT_EQ(systemErrorText(c.file, c.code, c.message), c.expected);
}

}  // namespace
}  // namespace fero
