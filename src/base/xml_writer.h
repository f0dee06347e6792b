// Prints an element tree as XML text, indented for people or compact for log lines.
#pragma once

#include <string>
#include <string_view>

#include "base/xml_node.h"

namespace fero {

// Options of write(); combine with "|".
inline constexpr unsigned kXmlShortEndTags = 0x01;   // end tags are written as "</>"
inline constexpr unsigned kXmlCompact = 0x02;        // no line breaks, no indentation
inline constexpr unsigned kXmlAsciiOnly = 0x04;      // code 127 and up as numeric references
inline constexpr unsigned kXmlCrLf = 0x08;           // "\r\n" line breaks
inline constexpr unsigned kXmlElideRepeats = 0x10;   // after three same-named children, a count
inline constexpr unsigned kXmlNoEmptyTags = 0x20;    // never "/>"
inline constexpr unsigned kXmlBareValues = 0x40;     // safe attribute values without quotes
// The one-line form used in log lines.
inline constexpr unsigned kXmlLogForm = kXmlShortEndTags | kXmlCompact | kXmlBareValues;

// Appends the node's text to the buffer; indent is the number of spaces before nested lines.
void write(const XmlNode& node, unsigned options, int indent, std::u16string& buffer);

// Appends text with "&" and the characters of the special set as references, and other
// characters that cannot stand as they are (controls; from code 127 up, unprintable ones, or all
// with kXmlAsciiOnly) as numeric references.
void appendEscaped(std::u16string_view text, std::u16string_view special, unsigned options, std::u16string& buffer);

// An attribute value in quotes, escaped where needed.
std::u16string quoteAttributeValue(std::u16string_view value, unsigned options = 0);

// Attribute order of the writer: ignoring case, a prefix before the longer name.
bool attributeNameLess(std::u16string_view a, std::u16string_view b);

}  // namespace fero
