/*
 * Tests XmlNode both through the parser and by building nodes directly. The areas covered are
 * logged assertions for misuse, attribute lookup and replacement, error and description texts with
 * source positions, selecting children by name, the two text forms and the XML name rules. A log
 * handler records each call as "group|description|text" in gLogged, so logged assertions can be
 * compared as plain strings.
 */
#include "base/xml_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/xml_reader.h"

namespace fero {
namespace {

std::vector<std::string> gLogged;

void recordLog(const LogCall& call) {
  std::string line = toUtf8(call.group) + "|" + toUtf8(call.description) + "|";
  // An attached error's own text is used in place of the plain text, and that is where
  // logAssertion's message is carried.
  line += call.error ? toUtf8(call.error->text()) : toUtf8(call.text);
  gLogged.push_back(line);
}

// Captures what the node logs, and removes its handler afterwards.
class XmlNodeLogging : public ::testing::Test {
 protected:
  void SetUp() override {
    gLogged.clear();
    setLogHandler(recordLog);
  }
  // Removing the handler keeps later tests from writing into gLogged.
  void TearDown() override { setLogHandler(nullptr); }
};

TEST_F(XmlNodeLogging, ReservedNamesAndMissingChildrenAreAssertions) {
  XmlNode node(u"<odd");
  EXPECT_EQ(node.name(), u"<odd");
  // Building a node with a "<" name logs exactly one assertion but still keeps the name.
  ASSERT_EQ(gLogged.size(), 1u);
  EXPECT_EQ(gLogged[0], "assert|Assertion failed|An ordinary XML node cannot have the name <odd:\n");

  EXPECT_THROW(node.addChild(nullptr), DataError);
  // The null child adds a second log line and leaves the child list empty.
  EXPECT_EQ(gLogged.size(), 2u);
  EXPECT_TRUE(node.children().empty());
}

TEST(XmlNode, Attributes) {
  auto node = XmlNode::create(u"e");
  EXPECT_EQ(node->getAttribute(u"a", u"default"), u"default");
  EXPECT_FALSE(node->findAttribute(u"a"));
  node->setAttribute(u"a", u"1");
  // The second set replaces the first value instead of adding an entry, so the count checked below
  // stays 1.
  node->setAttribute(u"a", u"2");
  EXPECT_EQ(node->getAttribute(u"a", u"default"), u"2");
  EXPECT_EQ(node->requireAttribute(u"a"), u"2");
  EXPECT_TRUE(node->hasAttribute(u"a"));
  EXPECT_EQ(node->attributes().size(), 1u);
  EXPECT_TRUE(node->removeAttribute(u"a"));
  EXPECT_FALSE(node->removeAttribute(u"a"));
  EXPECT_FALSE(node->hasAttribute(u"a"));
}

TEST(XmlNode, RequireAttributeShowsTheNode) {
  auto source = textCharacterSource(u"\n<module dstid='m1' x='1'/>");
  XmlNodePtr node = parseXml(SourcePosition{u"module.xml", 1}, *source);
  try {
    node->requireAttribute(u"name");
    FAIL() << "no error";
  } catch (const ParseError& e) {
    // The text is the description as position, then ": ", then the message, then the node's
    // indented form with its attributes in name order.
    EXPECT_EQ(toUtf8(e.text()),
              "<module dstid=\"m1\"> at module.xml:2: \nA 'name' attribute is required in this node:\n"
              "<module dstid=\"m1\" x=\"1\"/>");
  }
}

TEST(XmlNode, Descriptions) {
  auto node = XmlNode::create(u"e");
  EXPECT_EQ(node->description(), u"<e>");
  node->setAttribute(u"dstid", u"7");
  node->setAttribute(u"size", u"12x");
  node->setAttribute(u"long", u"0123456789abcdefg");
  EXPECT_EQ(node->description(), u"<e dstid=\"7\">");
  EXPECT_EQ(node->description(u"size"), u"<e dstid=\"7\" size=\"12x\">");
  EXPECT_EQ(node->description(u"long"), u"<e dstid=\"7\" long=...>");
  EXPECT_EQ(parseXml(u"\n\n<e/>")->description(), u"<e> at Unspecified XML stream:3");
}

TEST(XmlNode, Children) {
  // There are five children: the text run, a, b, a again, and the processing instruction named
  // "?a", which getChild("a") must not return.
  XmlNodePtr root = parseXml(u"<r>text<a n='1'/><b/><a n='2'/><?a x?></r>");
  ASSERT_EQ(root->children().size(), 5u);
  EXPECT_EQ(root->getChild(u"a")->getAttribute(u"n"), u"1");
  EXPECT_EQ(root->getChild(u"missing"), nullptr);
  auto fallback = XmlNode::create(u"fallback");
  EXPECT_EQ(root->getChild(u"missing", fallback), fallback);
  EXPECT_EQ(root->getChild(kXmlTextName), nullptr);  // text nodes never match
  EXPECT_EQ(root->getChildren(u"a").size(), 2u);
  EXPECT_EQ(root->getChildren(u"a")[1]->getAttribute(u"n"), u"2");
  EXPECT_EQ(root->getChildren().size(), 5u);
  EXPECT_TRUE(root->getChildren(kXmlTextName).empty());
  EXPECT_EQ(root->text(), u"text");
}

TEST(XmlNode, TextForms) {
  auto a = XmlNode::create(u"a");
  a->setAttribute(u"x", u"1");
  a->addElement(u"b");
  EXPECT_EQ(a->toString(), u"<a x=\"1\">\n  <b/>\n</a>");
  // The compact form writes the attribute value bare and closes the element with "</>".
  EXPECT_EQ(a->toCompactString(), u"<a x=1><b/></>");
  XmlText text(u"  t  ");
  EXPECT_EQ(text.toString(), u"t");
  EXPECT_EQ(text.name(), kXmlTextName);
}

TEST(XmlNode, RecognisesNames) {
  struct Case {
    std::u16string text;
    bool valid;
  };
  // U+0301 is a combining mark, and U+0663 and U+2160 are a decimal digit and a letter number;
  // each is allowed after the first unit but not as the first. "<pcdata>" is rejected, so the
  // text-node name can never pass as an element name.
  const Case cases[] = {
      {u"a", true},          {u"_a-b.c:d9", true}, {u":x", true},     {u"\u00e9t\u00e9", true},
      {u"a\u0301", true},    {u"x\u0663", true},   {u"x\u2160", true}, {u"", false},
      {u"9a", false},        {u"-a", false},       {u".a", false},    {u"a b", false},
      {u"a=b", false},       {u"\u0301a", false},  {u"a<", false},    {u"<pcdata>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.text));
    EXPECT_EQ(isXmlName(c.text), c.valid);
  }
}

}  // namespace
}  // namespace fero
