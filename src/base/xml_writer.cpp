/*
 * Turns an XmlNode tree into UTF-16 XML text. write dispatches on the node kind: text is escaped,
 * instructions are copied raw, and elements sort their attributes with attributeNameLess, wrap
 * long attribute lines and recurse into children two spaces deeper. The option bits from the
 * header change line breaks, quoting, end tags and the elision of repeated children, and
 * appendEscaped and quoteAttributeValue carry the escaping rules.
 */
#include "base/xml_writer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "base/values.h"
#include "base/xml_unicode.h"

namespace fero {

namespace {

// Attribute lines are wrapped once they reach past this column.
constexpr int kLineWidth = 80;
// Children of one name shown before the rest are counted instead (kXmlElideRepeats).
constexpr int kShownRepeats = 3;

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void lineBreak(unsigned options, int spaces, std::u16string& buffer) {
  buffer += (options & kXmlCrLf) ? u"\r\n" : u"\n";
  buffer.append(static_cast<std::size_t>(spaces), u' ');
}

// An empty value is never bare, so z="" keeps its quotes. Each UTF-16 unit is checked on its own.
bool isBareValue(std::u16string_view value) {
  if (value.empty()) return false;
  for (char16_t c : value) {
    bool safe = isUnicodeLetter(c) || isUnicodeDigit(c) || std::u16string_view(u".:+-_~").find(c) != std::u16string_view::npos;
    if (!safe) return false;
  }
  return true;
}

// Returns whether the value was written without quotes.
bool appendAttribute(const std::u16string& name, const std::u16string& value, unsigned options, std::u16string& text) {
  // Assigns rather than appends, so the caller can reuse one string for every attribute.
  text = concat({name, "="});
  if ((options & kXmlBareValues) && isBareValue(value)) {
    text += value;
    // The caller needs this result: after an unquoted value a following "/>" would be read as part
    // of the value, so a space is put before it.
    return true;
  }
  text += quoteAttributeValue(value, options);
  return false;
}

// The node name is written right after "<", so for an instruction it carries its own leading "?",
// as in "?pi". The data goes out unescaped.
void writeProcessingInstruction(const XmlNode& node, std::u16string& buffer) {
  // An instruction is kept as the reader found it: its data is raw text, not an attribute.
  buffer += concat({"<", node.name()});
  std::u16string data = node.getAttribute(u"data");
  if (!data.empty()) buffer += concat({" ", data});
  buffer += u"?>";
}

void writeElement(const XmlNode& node, unsigned options, int indent, std::u16string& buffer) {
  const bool compact = (options & kXmlCompact) != 0;
  buffer += concat({"<", node.name()});

  // Pointers into the node's attributes avoid copying them; stable_sort keeps the node's order for
  // names that compare equal, such as "Ab" and "aB".
  std::vector<const std::pair<const std::u16string, std::u16string>*> attributes;
  for (const auto& attribute : node.attributes()) attributes.push_back(&attribute);
  std::stable_sort(attributes.begin(), attributes.end(),
                   [](const auto* a, const auto* b) { return attributeNameLess(a->first, b->first); });

  bool lastBare = false;
  // The column counts from indent only the attribute texts and the spaces between them. With
  // indent 2 and three 33-character attributes it reaches 35, then 69, then 103, so the third
  // attribute goes on a new line at column 6, giving column 39.
  int column = indent;
  bool first = true;
  std::u16string text;
  for (const auto* attribute : attributes) {
    lastBare = appendAttribute(attribute->first, attribute->second, options, text);
    const int length = static_cast<int>(text.size());
    column = first ? indent + length : column + 1 + length;
    first = false;
    // Requiring more than indent + 4 keeps a break from being made when the line would start no
    // further left. Compact output never wraps.
    if (!compact && column > kLineWidth && column > indent + 4) {
      lineBreak(options, indent + 4, buffer);
      column = indent + 4 + length;
    } else {
      buffer += u' ';
    }
    buffer += text;
  }

  const auto& children = node.children();
  // With kXmlNoEmptyTags a childless element gets ">" and, unless compact, a line break before its
  // end tag, giving "<a>\n</a>".
  if (children.empty() && !(options & kXmlNoEmptyTags)) {
    buffer += lastBare ? u" />" : u"/>";
    return;
  }
  buffer += u'>';

  bool lastWasText = false;
  std::size_t i = 0;
  while (i < children.size()) {
    const XmlNode& child = *children[i];
    // No break comes right after a text child, so text and the element after it share a line, as
    // in "<a>hi<b>".
    if (!child.isText() && !compact && !lastWasText) lineBreak(options, indent + 2, buffer);
    write(child, options, indent + 2, buffer);
    lastWasText = child.isText();
    ++i;
    if (!(options & kXmlElideRepeats)) continue;
    // Count the run of equally named children that this one belongs to.
    std::size_t runStart = i - 1;
    while (runStart > 0 && children[runStart - 1]->name() == child.name()) --runStart;
    // Elision starts only once this child is at least the third of its run. Five "c" children give
    // i = 3 after the third, runEnd = 5, and "...2 more nodes..." before i jumps to 5.
    if (i - runStart < static_cast<std::size_t>(kShownRepeats)) continue;
    std::size_t runEnd = i;
    while (runEnd < children.size() && children[runEnd]->name() == child.name()) ++runEnd;
    // Nothing follows in the run, so there is nothing to count.
    if (runEnd == i) continue;
    if (!compact) lineBreak(options, indent + 2, buffer);
    buffer += concat(
        {"...", toDecimal(static_cast<std::int64_t>(runEnd - i)), " more nodes with name '", child.name(), "'..."});
    // Resetting this gives the next element its line break after the count.
    lastWasText = false;
    i = runEnd;
  }
  if (!compact && !lastWasText) lineBreak(options, indent, buffer);
  buffer += (options & kXmlShortEndTags) ? u"</>" : concat({"</", node.name(), ">"});
}

}  // namespace

// Units are compared by lowercase first, then by uppercase for units whose lowercases match.
// Because of lowercasing, "_" (0x5F) sorts before "A", whose lowercase is 0x61. When one name is a
// case-insensitive prefix of the other, the shorter sorts first; names equal this way compare
// false both ways.
bool attributeNameLess(std::u16string_view a, std::u16string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    char16_t lowerA = toLowerCase(a[i]);
    char16_t lowerB = toLowerCase(b[i]);
    if (lowerA != lowerB) return lowerA < lowerB;
    char16_t upperA = toUpperCase(a[i]);
    char16_t upperB = toUpperCase(b[i]);
    if (upperA != upperB) return upperA < upperB;
  }
  return a.size() < b.size();
}

void appendEscaped(std::u16string_view text, std::u16string_view special, unsigned options, std::u16string& buffer) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    std::size_t units = 1;
    if (isHighSurrogate(code) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      // A valid pair becomes one code point: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. A lone surrogate keeps its own value and goes through the checks below.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      units = 2;
    }
    // "&" is escaped whatever the special set holds.
    if (code == u'&') {
      buffer += u"&amp;";
    } else if (code < 127) {
      const bool isSpecial = special.find(static_cast<char16_t>(code)) != std::u16string_view::npos;
      const bool plain = code >= 32 || code == u'\t' || code == u'\n' || code == u'\r';
      if (!isSpecial && plain) {
        buffer += static_cast<char16_t>(code);
      } else if (code == u'"') {
        buffer += u"&quot;";
      } else if (code == u'<') {
        buffer += u"&lt;";
      } else if (code == u'>') {
        buffer += u"&gt;";
      } else {
        buffer += concat({"&#", toDecimal(code), ";"});
      }
    } else if (isPrintable(code) && !(options & kXmlAsciiOnly)) {
      // Copies the original one or two units, so a pair stays a pair.
      buffer.append(text.substr(i, units));
    } else {
      buffer += concat({"&#x", toHex(static_cast<std::int64_t>(code)), ";"});
    }
    // Skips the low surrogate that was consumed with its pair.
    i += units - 1;
  }
}

std::u16string quoteAttributeValue(std::u16string_view value, unsigned options) {
  // A simple value has only ASCII and no "<", "&" or line feed. It is quoted as it stands, in
  // single quotes when it holds a double quote but no single one. Otherwise it is escaped in
  // double quotes, where ">" still passes unchanged.
  const bool simple = std::all_of(value.begin(), value.end(),
                                  [](char16_t c) { return c < 128 && c != u'<' && c != u'&' && c != u'\n'; });
  if (simple && value.find(u'"') == std::u16string_view::npos) return concat({"\"", value, "\""});
  if (simple && value.find(u'\'') == std::u16string_view::npos) return concat({"'", value, "'"});
  std::u16string result = u"\"";
  appendEscaped(value, u"&<\"\n", options, result);
  result += u'"';
  return result;
}

void write(const XmlNode& node, unsigned options, int indent, std::u16string& buffer) {
  if (node.isText()) {
    appendEscaped(node.text(), u"&<>\r", options, buffer);
  } else if (node.isProcessingInstruction()) {
    writeProcessingInstruction(node, buffer);
  } else {
    writeElement(node, options, indent, buffer);
  }
}

}  // namespace fero
