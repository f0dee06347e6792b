/*
 * Checks the writer against exact expected text: each option bit, indentation from a given start,
 * attribute wrapping, elision of repeated children, escaping of text, quoting and ordering of
 * attributes, and a round trip through parseXml that compares the tree's toString output.
 */
#include "base/xml_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"
#include "base/xml_reader.h"

namespace fero {
namespace {

// Converts to UTF-8 so expectations can be narrow string literals.
std::string written(const XmlNode& node, unsigned options, int indent = 0) {
  std::u16string buffer;
  write(node, options, indent, buffer);
  return toUtf8(buffer);
}

// One attribute and one empty child, which is enough to show tags, quoting and indentation.
XmlNodePtr sample() {
  auto a = XmlNode::create(u"a");
  a->setAttribute(u"x", u"1");
  a->addElement(u"b");
  return a;
}

TEST(XmlWriter, WritesElementsWithEachOption) {
  auto sorted = XmlNode::create(u"e");
  sorted->setAttribute(u"b", u"2");
  sorted->setAttribute(u"A", u"1");
  sorted->setAttribute(u"_", u"3");

  // "two words" has a space and "" is empty, so both stay quoted. Since the last attribute, z, is
  // quoted, "/>" follows it with no space.
  auto bare = XmlNode::create(u"e");
  bare->setAttribute(u"s", u"two words");
  bare->setAttribute(u"w", u"letters");
  bare->setAttribute(u"v", u"1.2:+-_~");
  bare->setAttribute(u"z", u"");

  // Text before b keeps "<a>hi<b>" on one line, while b's nested c and the following d each start
  // a new line.
  auto mixed = XmlNode::create(u"a");
  mixed->addText(u"hi");
  mixed->addElement(u"b")->addElement(u"c");
  mixed->addElement(u"d")->addText(u"t");

  auto empty = XmlNode::create(u"a");

  struct Case {
    const char* name;
    const XmlNodePtr& node;
    unsigned options;
    const char* text;
  };
  const Case cases[] = {
      {"attributes sorted ignoring case", sorted, 0, "<e _=\"3\" A=\"1\" b=\"2\"/>"},
      {"bare safe values", bare, kXmlBareValues, "<e s=\"two words\" v=1.2:+-_~ w=letters z=\"\"/>"},
      {"log form", sample(), kXmlLogForm, "<a x=1><b/></>"},
      {"indented", mixed, 0, "<a>hi<b>\n    <c/>\n  </b>\n  <d>t</d>\n</a>"},
      {"indented with CR LF", mixed, kXmlCrLf, "<a>hi<b>\r\n    <c/>\r\n  </b>\r\n  <d>t</d>\r\n</a>"},
      {"compact", mixed, kXmlCompact, "<a>hi<b><c/></b><d>t</d></a>"},
      {"short end tags", mixed, kXmlCompact | kXmlShortEndTags, "<a>hi<b><c/></><d>t</></>"},
      {"no empty-element form", empty, kXmlNoEmptyTags, "<a>\n</a>"},
      {"no empty-element form, compact", empty, kXmlNoEmptyTags | kXmlCompact, "<a></a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(*c.node, c.options), c.text);
  }
}

TEST(XmlWriter, IndentsNestedElementsFromTheGivenIndent) {
  // The start tag gets no leading spaces, because the caller places it; the child lands at indent
  // 6 and the end tag at 4.
  EXPECT_EQ(written(*sample(), 0, 4), "<a x=\"1\">\n      <b/>\n    </a>");
}

TEST(XmlWriter, WrapsLongAttributeLines) {
  auto e = XmlNode::create(u"e");
  e->setAttribute(u"a", std::u16string(30, u'x'));
  e->setAttribute(u"b", std::u16string(30, u'y'));
  e->setAttribute(u"c", std::u16string(30, u'z'));
  const std::string a = "a=\"" + std::string(30, 'x') + "\"";
  const std::string b = "b=\"" + std::string(30, 'y') + "\"";
  const std::string c = "c=\"" + std::string(30, 'z') + "\"";
  // Each attribute text is 33 characters: the columns run 35 and 69, then 103 passes 80, so c
  // wraps to indent 2 + 4 = 6.
  EXPECT_EQ(written(*e, 0, 2), "<e " + a + " " + b + "\n      " + c + "/>");
  EXPECT_EQ(written(*e, kXmlCompact, 2), "<e " + a + " " + b + " " + c + "/>");
}

TEST(XmlWriter, LeavesOutLongRunsOfSameNamedChildren) {
  auto a = XmlNode::create(u"a");
  for (int i = 0; i < 5; ++i) a->addElement(u"c");
  a->addElement(u"d");
  for (int i = 0; i < 3; ++i) a->addElement(u"c");
  // Only the first run is cut: after its third c two more follow, while the last run of three has
  // nothing left to count.
  EXPECT_EQ(written(*a, kXmlElideRepeats | kXmlCompact),
            "<a><c/><c/><c/>...2 more nodes with name 'c'...<d/><c/><c/><c/></a>");
  EXPECT_EQ(written(*a, kXmlElideRepeats),
            "<a>\n  <c/>\n  <c/>\n  <c/>\n  ...2 more nodes with name 'c'...\n  <d/>\n  <c/>\n  <c/>\n  <c/>\n</a>");
}

TEST(XmlWriter, EscapesText) {
  struct Case {
    std::u16string text;
    unsigned options;
    const char* written;
  };
  // In text only "&", "<", ">" and "\r" are special, so quotes pass; code 127 to 160, format and
  // private-use characters and unassigned ones become hex references, and a combining mark below
  // 0xF000 stays as it is.
  const Case cases[] = {
      {u"a&b<c>d\"e'f", 0, "a&amp;b&lt;c&gt;d\"e'f"},
      {u"tab\tline\ncr\r", 0, "tab\tline\ncr&#13;"},
      {u"\x01\x1F", 0, "&#1;&#31;"},
      {u"\u00e9\u4e2d", 0, "\xC3\xA9\xE4\xB8\xAD"},
      {u"\u00e9\u4e2d", kXmlAsciiOnly, "&#xe9;&#x4e2d;"},
      {u"\x7F\u0085\u00a0", 0, "&#x7f;&#x85;&#xa0;"},
      {u"\u200b\u2028\ue000\ufff0\u0378", 0, "&#x200b;&#x2028;&#xe000;&#xfff0;&#x378;"},
      {u"\U0001F600", 0, "\xF0\x9F\x98\x80"},
      {u"\U0001F600", kXmlAsciiOnly, "&#x1f600;"},
      {std::u16string(1, u'\xD800') + u"x", 0, "&#xd800;x"},
      {u"e\u0301", 0, "e\xCC\x81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    XmlText text(c.text);
    EXPECT_EQ(written(text, c.options), c.written);
  }
}

TEST(XmlWriter, QuotesAttributeValues) {
  struct Case {
    std::u16string value;
    const char* quoted;
  };
  // A value with both quote kinds falls back to escaping in double quotes; ">" is not in the
  // attribute special set and stays.
  const Case cases[] = {
      {u"plain", "\"plain\""},
      {u"", "\"\""},
      {u"say \"hi\"", "'say \"hi\"'"},
      {u"both \" and '", "\"both &quot; and '\""},
      {u"a<b", "\"a&lt;b\""},
      {u"a&b", "\"a&amp;b\""},
      {u"two\nlines", "\"two&#10;lines\""},
      {u"\u00e9", "\"\xC3\xA9\""},
      {u"a>b", "\"a>b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(toUtf8(quoteAttributeValue(c.value)), c.quoted);
  }
}

TEST(XmlWriter, OrdersAttributeNamesIgnoringCase) {
  EXPECT_TRUE(attributeNameLess(u"A", u"b"));
  EXPECT_TRUE(attributeNameLess(u"a", u"B"));
  EXPECT_TRUE(attributeNameLess(u"ab", u"ABC"));
  EXPECT_FALSE(attributeNameLess(u"ABC", u"ab"));
  EXPECT_FALSE(attributeNameLess(u"Ab", u"aB"));
  // É lowercases to é, so the names tie until "a" sorts before "b".
  EXPECT_TRUE(attributeNameLess(u"\u00c9a", u"\u00e9b"));
}

// Whatever the writer prints reads back as the same tree, in every form.
TEST(XmlWriter, WrittenTextReadsBackTheSame) {
  auto root = XmlNode::create(u"root");
  root->setAttribute(u"quotes", u"\"'");
  root->setAttribute(u"markup", u"<&>\n");
  root->setAttribute(u"bare", u"v1.0");
  root->setAttribute(u"wide", u"\u00e9\U0001F600");
  auto child = root->addElement(u"child");
  child->addText(u"text <&> \u00e9\x01\r");
  // Built directly so the instruction's data can hold "<", which the writer copies raw and the
  // reader must take back unchanged.
  auto pi = std::make_shared<XmlNode>(u"?pi");
  pi->setAttribute(u"data", u"<some #data");
  root->addChild(pi);
  root->addElement(u"empty");
  // Default, log form with bare values and short end tags, and ASCII-only with CR LF and no empty
  // tags.
  for (unsigned options : {0u, unsigned{kXmlLogForm}, kXmlAsciiOnly | kXmlCrLf | kXmlNoEmptyTags}) {
    SCOPED_TRACE(options);
    std::u16string text;
    write(*root, options, 0, text);
    EXPECT_EQ(parseXml(text)->toString(), root->toString());
  }
}

}  // namespace
}  // namespace fero
