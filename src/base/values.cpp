/*
 * Parses and formats the installer's text values. Numbers go through two stages. prepareNumber
 * strips the sign, the hexadecimal prefix and size suffixes, turns a decimal point into an
 * apostrophe while lowering the decimal exponent, and checks where apostrophes stand, throwing
 * NumberProblem with a bare reason. convertNumber then accumulates the digits with overflow
 * checks, applies the binary shift and the decimal exponent, and fits the sign. parseInt and
 * parseLong catch NumberProblem and rethrow it as ParseError carrying the whole input, while the
 * remaining functions are independent escaping, quoting and string helpers built on concat and
 * TextPart.
 */
#include "base/values.h"

#include <limits>

#include "base/utf8.h"
#include "base/xml_unicode.h"

namespace fero {

// Anything at code 32 or below counts, so spaces, tabs, line breaks and NULs are all trimmed; an
// all-blank text comes back empty.
std::u16string_view trimControls(std::u16string_view text) {
  while (!text.empty() && text.front() <= 32) text.remove_prefix(1);
  while (!text.empty() && text.back() <= 32) text.remove_suffix(1);
  return text;
}

namespace {

// Size-suffix weights: K and k are both kilo.
int suffixWeight(char16_t c) {
  // The index in this list is the power of a thousand, except that lower-case k at index 1 is
  // folded onto K: M gives 2, G 3, up to Y at 8, and 0 means the character is no suffix.
  static constexpr std::u16string_view kLetters = u"KkMGTPEZY";
  std::size_t found = kLetters.find(c);
  if (found == std::u16string_view::npos) return 0;
  return found == 0 ? 1 : static_cast<int>(found);
}

// Decimal digit value of any Unicode decimal digit: digits come in runs of ten from zero.
int decimalDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (!isUnicodeDigit(c)) return -1;
  // Counts how many code units right below c are also digits, stopping at 1000; within a run of
  // ten that starts at zero, that count mod 10 is the digit's value, so for U+0664 the four digits
  // below it give 4.
  int before = 0;
  while (before < 1000 && isUnicodeDigit(static_cast<char32_t>(c - before - 1))) ++before;
  return before % 10;
}

// Decimal digits of any script count in every radix; a-f and A-F count only for radix 16, so a
// letter in decimal text returns -1 and is reported as an invalid digit.
int digitValue(char16_t c, int radix) {
  int value = decimalDigitValue(c);
  if (value >= 0) return value;
  if (radix == 16) {
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  }
  return -1;
}

// A number text taken apart: digits (with apostrophes), radix and scaling.
struct NumberText {
  // Apostrophes here, including the one that replaced a decimal point, are skipped by
  // convertNumber.
  std::u16string digits;
  int radix = 10;
  // Power of ten to scale by: 3 per step of a decimal suffix, minus one for each digit after the
  // decimal point; a negative value divides.
  int exponent = 0;
  // Left shift from a binary suffix: Ki gives 10, Gi 30.
  int shift = 0;
  bool negative = false;
};

// Throws the inner reason; the caller wraps it with the whole text.
struct NumberProblem {
  std::u16string reason;
};

// Only the reason is thrown; parseInt and parseLong put the input text around it.
[[noreturn]] void problem(TextPart reason) { throw NumberProblem{concat({reason})}; }

NumberText prepareNumber(std::u16string_view input) {
  NumberText number;
  std::u16string_view text = trimControls(input);
  // The minus may be followed by blanks, so "- 7" reads as -7, and it is stripped before the 0x
  // check, so "-0x1" is hexadecimal too.
  if (!text.empty() && text.front() == u'-') {
    number.negative = true;
    text = trimControls(text.substr(1));
  }
  // Searched in the whole input, so the placement check below runs whenever any apostrophe
  // appears.
  bool hasApostrophe = input.find(u'\'') != std::u16string_view::npos;
  // Period of the apostrophe pattern: three digits plus the apostrophe in decimal, four digits
  // plus it in hexadecimal.
  std::size_t group = 4;
  std::size_t decimalPoint = std::u16string::npos;
  // Hexadecimal takes no suffix or decimal point, so in "0x1K" the K reaches convertNumber as a
  // bad digit.
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    number.radix = 16;
    group = 5;
    text.remove_prefix(2);
    // "0x" alone is no number.
    if (text.empty()) problem("Empty string");
    number.digits = text;
  } else {
    if (text.empty()) problem("Empty string");
    if (text.size() >= 2) {
      int weight;
      // A binary suffix needs a letter and at least one character before the i; if the letter
      // before the i is no suffix, the i stays and is refused as a digit ("44i"), and the
      // decimal-suffix branch is not tried.
      if (text.back() == u'i' && text.size() >= 3) {
        if ((weight = suffixWeight(text[text.size() - 2])) >= 1) {
          // Ki, Mi and Gi become shifts of 10, 20 and 30 bits; 2Ti gives 40.
          number.shift = 10 * weight;
          text = trimControls(text.substr(0, text.size() - 2));
        }
      } else if ((weight = suffixWeight(text.back())) >= 1) {
        // Decimal suffixes scale by powers of ten: K by 3, M by 6, G by 9.
        number.exponent = 3 * weight;
        text = trimControls(text.substr(0, text.size() - 1));
      }
      number.digits = text;
      decimalPoint = number.digits.find(u'.');
      if (decimalPoint != std::u16string::npos) {
        // Each decimal digit after the point lowers the exponent by one, so "1.5M" ends with
        // digits 15 and exponent 5, giving 1500000, and "1.25" with exponent -2, which truncates
        // 125 to 1.
        for (std::size_t i = decimalPoint + 1; i < number.digits.size(); ++i) {
          if (decimalDigitValue(number.digits[i]) >= 0) --number.exponent;
        }
        // The point becomes an apostrophe, so convertNumber skips it and the placement check
        // requires a separator exactly there (distance 0).
        number.digits[decimalPoint] = u'\'';
      }
    } else {
      // A single character takes neither a suffix nor a decimal point.
      number.digits = text;
    }
  }
  if (hasApostrophe) {
    // Apostrophes stand exactly every `group` places left and right of the decimal point.
    const std::u16string& d = number.digits;
    // Distances count from the decimal point, or from just past the last digit, so groups run from
    // the right; "1234'567" fails because index 0 is eight places from the end, a multiple of
    // four, yet holds a digit.
    std::size_t reference = decimalPoint != std::u16string::npos ? decimalPoint : d.size();
    for (std::size_t i = 0; i < d.size(); ++i) {
      std::size_t distance = i > reference ? i - reference : reference - i;
      if ((d[i] == u'\'') != (distance % group == 0)) problem("Missing or misplaced apostrophe");
    }
  }
  return number;
}

struct Limits {
  const char16_t* typeName;  // "int" or "long"
  const char16_t* withArticle;  // "an int" or "a long"
  // Once the value exceeds this bound, the next multiplication by ten is refused; for int, "5G"
  // reaches 500000000 after eight steps, above 306783378, so the ninth fails.
  std::uint64_t multiplyGuard;
};

template <typename Unsigned, typename Signed>
Signed convertNumber(const NumberText& number, const Limits& limits) {
  const std::u16string_view article = limits.withArticle;
  constexpr Unsigned kMax = std::numeric_limits<Unsigned>::max();
  constexpr int kBits = std::numeric_limits<Unsigned>::digits;
  const Unsigned radix = static_cast<Unsigned>(number.radix);
  Unsigned value = 0;
  for (char16_t c : number.digits) {
    if (c == u'\'') continue;
    int digit = digitValue(c, number.radix);
    if (digit < 0) problem(concat({"'", std::u16string_view(&c, 1), "' is not a valid digit"}));
    // Checked before multiplying, so the unsigned value never wraps; the full unsigned range
    // passes here and the signed range is checked at the end, so "4294967296" fails here and
    // "3000000000" only later.
    if (value > (kMax - static_cast<Unsigned>(digit)) / radix) problem(concat({"Value is too large for ", article}));
    value = value * radix + static_cast<Unsigned>(digit);
  }
  if (number.shift > 0) {
    // A shift of the full width or more is refused before shifting: 2Ti (40) is too much for an
    // int, 1Zi (70) for a long.
    if (number.shift > kBits - 1) problem(concat({"Binary suffix too large for ", article}));
    // Shifting back must restore the value, otherwise bits were pushed out; 4Gi shifts 4 by 30 to
    // 2^32, which is 0 in 32 bits.
    if (static_cast<Unsigned>(value << number.shift) >> number.shift != value) {
      problem(concat({"Scaled value is too large for ", article}));
    }
    value = static_cast<Unsigned>(value << number.shift);
  }
  for (int e = number.exponent; e > 0; --e) {
    if (value > limits.multiplyGuard) problem(concat({"Scaled value is too large for ", article}));
    value *= 10;
  }
  // A negative exponent divides and truncates, stopping early once the value is zero.
  for (int e = number.exponent; e < 0 && value != 0; ++e) value /= 10;
  const Unsigned signBit = static_cast<Unsigned>(Unsigned{1} << (kBits - 1));
  if (number.negative) {
    // Negation in unsigned arithmetic: a valid negative result has its sign bit set, zero
    // excepted; -2147483648 negates 0x80000000 to itself and passes, while -2147483649 gives
    // 0x7FFFFFFF and fails.
    Unsigned negated = static_cast<Unsigned>(Unsigned{0} - value);
    if (negated != 0 && (negated & signBit) == 0) problem(concat({"Too negative to fit in ", article}));
    return static_cast<Signed>(negated);
  }
  // Only decimal text is held to the signed range; hexadecimal uses the full unsigned width and
  // wraps, so 0xFFFFFFFF reads as -1 and 0x80000000 as INT32_MIN.
  if ((value & signBit) != 0 && number.radix == 10)
    problem(concat({"Too large to fit in a signed ", std::u16string_view(limits.typeName)}));
  return static_cast<Signed>(value);
}

}  // namespace

std::int32_t parseInt(std::u16string_view text) {
  try {
    return convertNumber<std::uint32_t, std::int32_t>(prepareNumber(text), {u"int", u"an int", 306783378});
  } catch (const NumberProblem& p) {
    throw ParseError(concat({"Bad integer '", text, "': ", p.reason}));
  }
}

std::int64_t parseLong(std::u16string_view text) {
  try {
    std::u16string_view trimmed = trimControls(text);
    // The base-32 form is recognised on the trimmed text before any other parsing, so it takes no
    // sign, suffix or apostrophes; decodeBase32Long's ParseError is caught below and gets the same
    // prefix.
    if (trimmed.size() >= 2 && trimmed[0] == u'0' && (trimmed[1] == u'Z' || trimmed[1] == u'z')) {
      return decodeBase32Long(trimmed.substr(2));
    }
    return convertNumber<std::uint64_t, std::int64_t>(prepareNumber(text), {u"long", u"a long", 0x1249249249249249});
  } catch (const NumberProblem& p) {
    throw ParseError(concat({"\nBad long '", text, "': ", p.reason}));
  } catch (const ParseError& e) {
    throw ParseError(concat({"\nBad long '", text, "': ", e.message()}));
  }
}

// A present but malformed text still throws; only an absent one gives the default.
std::int32_t parseIntOr(const std::optional<std::u16string>& text, std::int32_t defaultValue) {
  return text ? parseInt(*text) : defaultValue;
}

// Case-sensitive and not trimmed, so "True" and " true" are refused.
bool parseBoolean(std::u16string_view text) {
  if (text == u"true") return true;
  if (text == u"false") return false;
  throw ParseError(concat({"Boolean value must be true or false, not ", text}));
}

std::int64_t parsePlainLong(std::u16string_view text) {
  if (text.empty()) throw NumberFormatError("Empty string");
  bool negative = text.front() == u'-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) throw NumberFormatError("No digits");
  // The magnitude may reach 2^63 exactly, as -2^63 is a valid long; only the positive case refuses
  // it afterwards.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') throw NumberFormatError(concat({"'", std::u16string_view(&c, 1), "'"}));
    std::uint64_t digit = c - u'0';
    // For magnitude 922337203685477580, digit 8 still fits (giving 2^63) while digit 9 passes the
    // limit.
    if (magnitude > (kLimit - digit) / 10) throw NumberFormatError("Too large");
    magnitude = magnitude * 10 + digit;
  }
  // Negating in unsigned arithmetic turns 2^63 into INT64_MIN without signed overflow.
  if (negative) return static_cast<std::int64_t>(std::uint64_t{0} - magnitude);
  if (magnitude == kLimit) throw NumberFormatError("Too large (2^63)");
  return static_cast<std::int64_t>(magnitude);
}

std::int64_t decodeBase32Long(std::u16string_view text) {
  if (text.size() != 13) throw ParseError(u"base32-encoded long must be exactly 13 characters");
  std::uint64_t value = 0;
  // Walks from the last character to the first, so the first character ends up least significant:
  // "1000000000000" is 1 and "0100000000000" is 32. Thirteen digits hold 65 bits and the unsigned
  // arithmetic wraps modulo 2^64, so thirteen V's give -1.
  for (std::size_t i = text.size(); i-- > 0;) {
    char16_t c = text[i];
    // Upper and lower case letters are both accepted.
    int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                : c >= u'a' && c <= u'v' ? c - u'a' + 10
                : c >= u'A' && c <= u'V' ? c - u'A' + 10
                                         : -1;
    if (digit < 0) throw ParseError(concat({"'", std::u16string_view(&c, 1), "' is not a base32 digit"}));
    value = value * 32 + static_cast<std::uint64_t>(digit);
  }
  return static_cast<std::int64_t>(value);
}

namespace {

std::u16string hexOf(std::uint64_t value) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string text;
  // Builds from the lowest nibble upwards; the do-while yields "0" for zero.
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

}  // namespace

// Converted to the unsigned type of the same width, so -1 prints as eight f's for an int and
// sixteen for a long.
std::u16string toHex(std::int32_t value) { return hexOf(static_cast<std::uint32_t>(value)); }
std::u16string toHex(std::int64_t value) { return hexOf(static_cast<std::uint64_t>(value)); }
std::u16string toDecimal(std::int64_t value) { return fromAscii(std::to_string(value)); }

std::u16string groupThousands(std::u16string_view decimal) {
  std::size_t sign = !decimal.empty() && decimal.front() == u'-' ? 1 : 0;
  std::size_t digits = decimal.size() - sign;
  // Up to four digits stay ungrouped, so 9999 stays while 12345 becomes 12'345; an empty text
  // comes back as it is.
  if (digits <= 4) return std::u16string(decimal);
  std::u16string text(decimal.substr(0, sign));
  for (std::size_t i = 0; i < digits; ++i) {
    // An apostrophe goes before each digit whose remaining count, itself included, is a multiple
    // of three: for 1234567, before the 2 (six left) and the 5 (three left).
    if (i > 0 && (digits - i) % 3 == 0) text += u'\'';
    text += decimal[sign + i];
  }
  return text;
}

std::u16string unescape(const std::optional<SourcePosition>& position, std::u16string_view text) {
  // Quotes are stripped only when there are two at the ends; a lone double quote stays.
  if (text.size() > 1 && text.front() == u'"' && text.back() == u'"') text = text.substr(1, text.size() - 2);
  if (text.find(u'\\') == std::u16string_view::npos) return std::u16string(text);
  auto fail = [&](TextPart message) -> ParseError {
    return ParseError(concat({message}), position ? std::optional<std::u16string>(position->text()) : std::nullopt);
  };
  auto octal = [](char16_t c) { return c >= u'0' && c <= u'7'; };
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c != u'\\') {
      out += c;
      continue;
    }
    if (++i == text.size()) throw fail("String literal ends in mid-escape");
    c = text[i];
    switch (c) {
      case u'b': out += u'\b'; break;
      case u'f': out += u'\f'; break;
      case u'n': out += u'\n'; break;
      case u'r': out += u'\r'; break;
      case u't': out += u'\t'; break;
      case u'u': {
        char16_t unit = 0;
        for (int k = 0; k < 4; ++k) {
          if (++i == text.size()) throw fail("String literal ends in mid-escape");
          // Characters above f are refused before digitValue, so decimal digits of other scripts,
          // which digitValue would accept, cannot form the four-digit u escape.
          int digit = text[i] <= u'9' ? digitValue(text[i], 16) : text[i] <= u'f' ? digitValue(text[i], 16) : -1;
          if (digit < 0) {
            throw fail(concat({"Non-hex-digit '", text.substr(i, 1), u"' in \\uXXXX escape"}));
          }
          unit = static_cast<char16_t>(unit << 4 | digit);
        }
        out += unit;
        break;
      }
      default:
        if (octal(c)) {
          int value = c - u'0';
          // The first digit decides how many more may follow, two for 0-3 and one for 4-7, so the
          // value never passes 255; "\477" reads as \47 (an apostrophe) followed by 7.
          int more = c <= u'3' ? 2 : 1;
          while (more-- > 0 && i + 1 < text.size() && octal(text[i + 1])) value = value * 8 + (text[++i] - u'0');
          out += static_cast<char16_t>(value);
        } else {
          // Any other escaped character stands for itself: a backslash before a quote gives the
          // quote, a doubled backslash gives one backslash.
          out += c;
        }
    }
  }
  return out;
}

std::u16string quote(char16_t quoteChar, std::u16string_view text, bool asciiOnly) {
  std::u16string out(1, quoteChar);
  // hexOf of a 16-bit unit has at most four digits, so the padding count never goes negative; 0xE9
  // becomes 00e9.
  auto escapeUnit = [&](char16_t unit) {
    std::u16string hex = hexOf(unit);
    out += u"\\u";
    out.append(4 - hex.size(), u'0');
    out += hex;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\t') {
      out += u"\\t";
    } else if (c == u'\n') {
      out += u"\\n";
    } else if (c == u'\r') {
      out += u"\\r";
    } else if (c == quoteChar || c == u'\\') {
      out += u'\\';
      out += c;
    } else if (asciiOnly && c > u'~') {
      escapeUnit(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // For example U+1F600 arrives as D83D DE00: (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
      char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      if (isPrintable(code)) {
        out += c;
        out += text[i + 1];
      } else {
        escapeUnit(c);
        escapeUnit(text[i + 1]);
      }
      ++i;
    } else if (!isPrintable(c)) {
      escapeUnit(c);
    } else {
      out += c;
    }
  }
  out += quoteChar;
  return out;
}

std::u16string quoteArgument(std::u16string_view text) {
  // An empty argument must still take a place on the command line, so it becomes two quotes.
  if (text.empty()) return u"\"\"";
  bool hasQuote = text.find(u'"') != std::u16string_view::npos;
  bool hasBlankOrControl = false;
  for (char16_t c : text) hasBlankOrControl |= c <= 0x20;
  // Without quotes or blanks the text goes out as it is, trailing backslashes included, since
  // backslashes are literal when no quote follows them.
  if (!hasQuote && !hasBlankOrControl) return std::u16string(text);
  // Blanks but no quote and no trailing backslash: wrapping in quotes is enough, as no backslash
  // ends up before a quote.
  if (!hasQuote && text.back() != u'\\') return concat({"\"", text, "\""});
  // Backslashes count only before a quote, including the closing one.
  std::u16string out(1, u'"');
  std::size_t backslashes = 0;
  for (char16_t c : text) {
    if (c == u'\\') {
      ++backslashes;
    } else if (c == u'"') {
      // The backslashes were already copied as they were met; n of them before a quote get n+1
      // more, making 2n+1 so the quote is read as a literal character.
      out.append(backslashes + 1, u'\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out += c;
  }
  out.append(backslashes, u'\\');
  out += u'"';
  return out;
}

void TextPart::appendTo(std::u16string& out) const {
  // The narrow flag is clear here, so size_ is the plain length.
  if ((size_ & kNarrow) == 0) {
    out.append(static_cast<const char16_t*>(data_), size_);
    return;
  }
  const char* narrow = static_cast<const char*>(data_);
  // Going through unsigned char maps each byte to a code from 0 to 255 instead of sign-extending a
  // negative char.
  for (std::size_t i = 0; i < size(); ++i) out.push_back(static_cast<unsigned char>(narrow[i]));
}

std::u16string concat(std::initializer_list<TextPart> parts) {
  std::size_t size = 0;
  // Sizes are summed first so the result is allocated once.
  for (const TextPart& part : parts) size += part.size();
  std::u16string out;
  out.reserve(size);
  for (const TextPart& part : parts) part.appendTo(out);
  return out;
}

std::u16string join(const std::vector<std::u16string>& texts, char16_t separator) {
  std::u16string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

std::vector<std::u16string> split(std::u16string_view text, char16_t separator, bool keepEmpty) {
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    // The piece after the last separator is always taken, so a trailing separator yields a final
    // empty part and an empty text one empty part; keepEmpty false drops both.
    std::u16string_view part = text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    if (keepEmpty || !part.empty()) parts.emplace_back(part);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::u16string padLeft(std::u16string_view text, std::size_t width, char16_t pad) {
  // Never truncates a text that is already as wide or wider.
  if (text.size() >= width) return std::u16string(text);
  return std::u16string(width - text.size(), pad) + std::u16string(text);
}

std::u16string replaceAll(std::u16string_view text, std::u16string_view find, std::u16string_view replacement) {
  // An empty pattern would match at the same place forever, so the text is returned unchanged.
  if (find.empty()) return std::u16string(text);
  std::u16string out;
  std::size_t start = 0;
  // The search resumes after each replaced match, so matches never overlap: aaaa with aa gives bb.
  for (std::size_t at; (at = text.find(find, start)) != std::u16string_view::npos; start = at + find.size()) {
    out += text.substr(start, at - start);
    out += replacement;
  }
  out += text.substr(start);
  return out;
}

bool isAscii(std::u16string_view text) {
  for (char16_t c : text) {
    if (c >= 128) return false;
  }
  return true;
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::u16string listText(const std::optional<std::vector<std::u16string>>& items) {
  if (!items) return u"(null)";
  return concat({"{", join(*items, u','), "}"});
}

std::u16string systemErrorText(const std::optional<std::u16string>& file, std::int64_t code,
                               const std::optional<std::u16string>& message) {
  std::u16string number = toDecimal(code);
  if (!message) return file ? concat({*file, ": error ", number}) : concat({"Error ", number});
  // Code -1 marks a message that has no number to show.
  std::u16string body = code == -1 ? *message : concat({"[", number, "] ", *message});
  return file ? concat({*file, ": ", body}) : body;
}

}  // namespace fero
