// The few Unicode properties that XML names, printing and attribute ordering need, from tables
// generated out of the Unicode database (xml_unicode_gen.py).
#pragma once

namespace fero {

// Letters: categories Lu, Ll, Lt, Lm, Lo.
bool isUnicodeLetter(char32_t code);
// Decimal digits: category Nd.
bool isUnicodeDigit(char32_t code);
// A character that may start an XML name: a letter, "_" or ":".
bool isXmlNameStart(char32_t code);
// A character that may continue an XML name: a name start, a mark, a decimal digit, a letter
// number, "-" or ".".
bool isXmlNameChar(char32_t code);
// Whether the writer may put the character into text as it is instead of a numeric reference.
bool isPrintable(char32_t code);
// Simple one-to-one case mappings of the Basic Multilingual Plane.
char16_t toLowerCase(char16_t unit);
char16_t toUpperCase(char16_t unit);

}  // namespace fero
