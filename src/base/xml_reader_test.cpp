/*
 * Tests for the XML reader, mostly tables of inputs each run through parseXml and checked against
 * either the compact tree or the ParseError's message or full text. The helpers convert between
 * UTF-8 test literals and the reader's UTF-16 strings. Include tests use an in-memory
 * XmlIncludeLoader, so file names, directories and load counts can be checked without touching the
 * disk. The bounds tests build documents that grow exponentially, recurse or nest deeply, and
 * check that each stops at the XmlLimits bound it crosses.
 */
#include "base/xml_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/utf8.h"
#include "base/xml_writer.h"

namespace fero {
namespace {

// Compact form as the tables write it: a closing tag shows as "</>" and empty elements as "<a/>".
std::string compact(const XmlNodePtr& node) { return toUtf8(node->toCompactString()); }

// The ParseError's full text, or "no error".
template <typename Parse>
std::string parseErrorText(Parse parse) {
  // Only ParseError is caught; any other exception escapes and fails the test on its own, while a
  // parse that throws nothing yields "no error" and so shows up as a mismatch.
  try {
    parse();
  } catch (const ParseError& e) {
    // The text carries the place (character, source, line and column) ahead of the message.
    return toUtf8(e.text());
  }
  return "no error";
}

// Like parseErrorText, but returns the message alone, so the tables need not spell out positions.
std::string parseErrorMessage(const std::u16string& text) {
  try {
    parseXml(text);
  } catch (const ParseError& e) {
    return toUtf8(e.message());
  }
  return "no error";
}

TEST(XmlReader, BuildsTheTree) {
  struct Case {
    const char* input;
    const char* tree;  // compact form of the top-level element
  };
  // Runs of blanks between elements leave no text node, while text beside other content keeps its
  // blanks. "</>" closes any open element. A later entity definition replaces an earlier one.
  // Character references in an entity value are resolved when it is defined, so '&#38;#38;'
  // becomes '&#38;' there and '&' on use. Line ends are normalised to "\n", and an XML declaration
  // inside an element leaves nothing.
  const Case cases[] = {
      {"<a>  hi  </a>", "<a>  hi  </>"},
      {"<a>\n  <b/>\n</a>", "<a><b/></>"},
      {"<a x=1 y='2'/>", "<a x=1 y=2 />"},
      {"<a x = \"1 2\" # note\n y=z/>", "<a x=\"1 2\" y=z />"},
      {"<a x=<!-- c -->1/>", "<a x=1 />"},
      {"<a></>", "<a/>"},
      {"<a><b><c/></></a >", "<a><b><c/></></>"},
      {"<!DOCTYPE a [<!ENTITY foo 'bar'>]><a>&foo;</a>", "<a>bar</>"},
      {"<a><![CDATA[x]]]></a>", "<a>x]</>"},
      {"<a><![CDATA[<&>]]></a>", "<a>&lt;&amp;&gt;</>"},
      {"<a>&lt;&gt;&amp;&apos;&quot;</a>", "<a>&lt;&gt;&amp;'\"</>"},
      {"<a>&#65;&#x42;&#x1F600;</a>", "<a>AB\xF0\x9F\x98\x80</>"},
      {"<a>1<!-- c - d -->2</a>", "<a>12</>"},
      {"<a>x\r\ny\rz</a>", "<a>x\ny\nz</>"},
      {"<a> x <![CDATA[y]]> z </a>", "<a> x y z </>"},
      {"<a><?pi  some data ?></a>", "<a><?pi some data?></>"},
      {"<?xml version='1.0'?>\n<!-- before -->\n<a/>\n<!-- after -->\n", "<a/>"},
      {"<a><?xml version='1.0'?></a>", "<a/>"},
      {"<a x='&lt;&#38;' y=\"'\"/>", "<a x=\"&lt;&amp;\" y=\"'\"/>"},
      {"<!DOCTYPE a [\n  # a note\n  <!-- a comment -->\n  <!ENTITY e 'v&#38;#38;w&amp;'>\n]><a x='&e;'/>",
       "<a x=\"v&amp;w&amp;\"/>"},
      {"<!DOCTYPE a [<!ENTITY e '<b>&f;</b>'><!ENTITY f 'in'>]><a>&e;&e;</a>", "<a><b>in</><b>in</></>"},
      {"<!DOCTYPE a [<!ENTITY e 'one'><!ENTITY e 'two'>]><a>&e;</a>", "<a>two</>"},
      {"<!DOCTYPE a [<!ENTITY e 'x&f;'><!ENTITY f 'y'>]><a v='&e;'/>", "<a v=xy />"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // Inputs are UTF-8 literals converted to UTF-16, so this exercises the text overload, not byte
    // decoding.
    EXPECT_EQ(compact(parseXml(fromUtf8(c.input))), c.tree);
  }
}

TEST(XmlReader, TextNodesKeepTheirBlanksAndBlankRunsVanish) {
  // Checks the node kinds that the compact strings in the first table cannot show apart.
  XmlNodePtr a = parseXml(u"<a>  hi  </a>");
  ASSERT_EQ(a->children().size(), 1u);
  EXPECT_TRUE(a->children()[0]->isText());
  EXPECT_EQ(a->children()[0]->text(), u"  hi  ");

  XmlNodePtr b = parseXml(u"<a>\n  <b/>\n</a>");
  ASSERT_EQ(b->children().size(), 1u);
  EXPECT_EQ(b->children()[0]->name(), u"b");

  // A CDATA section becomes its own text node, not part of the text around it.
  XmlNodePtr mixed = parseXml(u"<a> x <![CDATA[y]]> z </a>");
  ASSERT_EQ(mixed->children().size(), 3u);
  EXPECT_EQ(mixed->children()[0]->text(), u" x ");
  EXPECT_EQ(mixed->children()[1]->text(), u"y");
  EXPECT_EQ(mixed->children()[2]->text(), u" z ");
}

TEST(XmlReader, ProcessingInstructionsAndDeclaration) {
  // The instruction's target keeps a leading '?' in its name, and the text after the target,
  // without its surrounding blanks, is the "data" attribute.
  XmlNodePtr a = parseXml(u"<a><?pi  some data ?><?pi #1?><?pi <x?></a>");
  ASSERT_EQ(a->children().size(), 3u);
  EXPECT_EQ(a->children()[0]->name(), u"?pi");
  EXPECT_EQ(a->children()[0]->getAttribute(u"data"), u"some data");
  // An instruction's text is raw even where a tag would take it for a comment.
  EXPECT_EQ(a->children()[1]->getAttribute(u"data"), u"#1");
  EXPECT_EQ(a->children()[2]->getAttribute(u"data"), u"<x");

  // Only parseXmlDocument exposes the XML declaration, whose pseudo-attributes land in a map by
  // name.
  auto source = textCharacterSource(u"<?xml version=\"1.0\" standalone='yes'?><a/>");
  XmlDocument document = parseXmlDocument(SourcePosition{u"doc", 1}, *source);
  EXPECT_EQ(document.declaration.size(), 2u);
  EXPECT_EQ(document.declaration[u"version"], u"1.0");
  EXPECT_EQ(document.declaration[u"standalone"], u"yes");
  ASSERT_EQ(document.nodes.size(), 1u);
}

TEST(XmlReader, RecordsPositions) {
  auto source = textCharacterSource(u"<a>\n\n  <b/>  text\n<c/></a>");
  XmlNodePtr a = parseXml(SourcePosition{u"C:\\x\\m.xml", 1}, *source);
  ASSERT_EQ(a->children().size(), 3u);
  EXPECT_EQ(a->position()->text(), u"C:\\x\\m.xml:1");
  EXPECT_EQ(a->children()[0]->position()->text(), u"C:\\x\\m.xml:3");
  EXPECT_EQ(a->children()[1]->position()->line, 3);  // the text starts at its first non-blank
  EXPECT_EQ(a->children()[2]->position()->line, 4);
  // A node built in code rather than parsed has no position at all.
  EXPECT_FALSE(XmlNode(u"built").position());
}

TEST(XmlReader, RejectsMalformedDocuments) {
  struct Case {
    const char* input;
    const char* message;
  };
  // Top-level text and processing instructions count toward the element total, so a document
  // passes only when one element stands alone. Some messages start with a literal "\n", which is
  // part of the expected text. The character-reference cases cover an uppercase 'X', a missing
  // ';', values above U+10FFFF and a value too large for any integer type.
  const Case cases[] = {
      {"<a x=>", "String expected"},
      {"<a x='1' x='2'/>", "\nx attribute multiply defined"},
      {"<a></b>", "\n</b> found where </a> was expected"},
      {"</a>", "\n</a> found where EOF was expected"},
      {"<a>&foo;</a>", "Unknown entity reference &foo;"},
      {"<a/><b/>", "XML file has 2 elements"},
      {"<a></a>junk", "XML file has 2 elements"},
      {"<?pi x?><a/>", "XML file has 2 elements"},
      {"", "XML file has 0 elements"},
      {"  <!-- only a comment -->  ", "XML file has 0 elements"},
      {"text", "XML file has 1 elements"},
      {"<?pi x?>", "XML file has 1 elements"},
      {"<a>", "EOF with missing </a>"},
      {"<a><!-- x", "XML comment does not termintate until EOF"},
      {"<a><!-- x -- y --></a>", "Expected '>' after <!--...--"},
      {"<a><!- x --></a>", "Expected '-' after <!-"},
      {"<a><![CDATA[x</a>", "CDATA does not termintate until EOF"},
      {"<a><![FOO[x]]></a>", "<![FOO[...]]> sections are not supported"},
      {"<a><![CDATA x]]></a>", "Expected '[' after <![CDATA"},
      {"<a><!DOCTYPE a [ ]></a>", "<!DOCTYPE...> not allowed inside <a>"},
      {"<!ELEMENT a><a/>", "<!ELEMENT...> cannot be parsed"},
      {"<!DOCTYPE a SYSTEM 'x'><a/>", "External entities are not supported"},
      {"<!DOCTYPE a [<!ELEMENT a ANY>]><a/>", "<!ELEMENT...> is not supported."},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM 'x'>]><a/>", "External entities are not supported"},
      {"<!DOCTYPE a [<!ENTITY e 'x'>", "Internal DTD fragment does not termintate until EOF"},
      {"<!DOCTYPE a [<!ENTITY e 'x'>] ><a/>", "Expected '>' after <!DOCTYPE..."},
      {"<!DOCTYPE a [<!ENTITY e 'x' junk>]><a/>", "Expected '>' after <!ENTITY..."},
      {"<!DOCTYPE a [<!ENTITY e 'x>]><a/>", "'-delimited string does not termintate until EOF"},
      {"<a><?pi x", "Processing instruction does not termintate until EOF"},
      {"<a><?include x.xml?></a>", "Included files are not supported in non-file-based XML"},
      {"<a x='<'/>", "< must be escaped as &lt; in attribute strings"},
      {"<a x=1<2/>", "< must be escaped as &lt; in attribute strings"},
      {"<a x='&foo;'/>", "External entities not allowed in attributes"},
      {"<!DOCTYPE a [<!ENTITY e '<'>]><a x='&e;'/>", "< must be escaped as &lt; in attribute strings"},
      {"<a x='1/>", "'-delimited string does not termintate until EOF"},
      {"<a x=\"1/>", "\"-delimited string does not termintate until EOF"},
      {"<a>&#;</a>", "Expected 'x' after &#"},
      {"<a>&#65</a>", "Expected ';' after &#xxx"},
      {"<a>&amp x</a>", "Expected ';' after &amp"},
      {"<a>&#X43;</a>", "Expected 'x' after &#"},
      {"<a>& b</a>", "An XML name was expected here"},
      {"<a>&#x110000;</a>", "Character reference &#x110000; is not a Unicode code point"},
      {"<a>&#99999999999999999999;</a>", "Character reference &#99999999999999999999; is not a Unicode code point"},
      {"<1/>", "An XML name was expected here"},
      {"<a x/>", "Expected '=' after attribute name"},
      {"<a/ >", "Expected '>' after <a.../"},
      {"<a x=1", "Expected '>' after <a..."},
      {"<a b='1' <c>", "Expected '!' after <...<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parseErrorMessage(fromUtf8(c.input)), c.message);
  }
}

TEST(XmlReader, ErrorsNameTheirPlace) {
  struct Case {
    const char* input;
    const char* text;
  };
  // An error tied to a character shows that character and its line:column, and a tab counts as one
  // column: in "<a>\t&#;" the ';' is column 7. Errors spanning a construct carry only the line,
  // and an empty document carries no place.
  const Case cases[] = {
      {"<a x=>", "'=' at Unspecified XML stream:1:5: String expected"},
      {"<a>\n</b>", "'b' at Unspecified XML stream:2:4: \n</b> found where </a> was expected"},
      {"<a>", "'>' at Unspecified XML stream:1:3: EOF with missing </a>"},
      {"<a", "<EOF> at Unspecified XML stream:1:2: Expected '>' after <a..."},
      {"<a>\t&#;</a>", "';' at Unspecified XML stream:1:7: Expected 'x' after &#"},
      {"<a>\n<!-- x", "Unspecified XML stream:2: XML comment does not termintate until EOF"},
      {"<a x='1'\n x='2'/>", "Unspecified XML stream:2: \nx attribute multiply defined"},
      {"\n<a/><b/>", "Unspecified XML stream:2: XML file has 2 elements"},
      {"", "XML file has 0 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parseErrorText([&] { parseXml(fromUtf8(c.input)); }), c.text);
  }
}

TEST(XmlReader, DecodesBytes) {
  struct Case {
    std::string bytes;
    const char* text;  // of the element
  };
  // The cases cover the detection rules the header describes and a declared encoding. An unknown
  // encoding name does not fail the parse; the bytes stay decoded as UTF-8.
  const Case cases[] = {
      {"<a>\xC3\xA9</a>", "\xC3\xA9"},
      {std::string("\xFF\xFE<\0a\0>\0x\0<\0/\0a\0>\0", 18), "x"},
      {std::string("\0<\0a\0>\0x\0<\0/\0a\0>", 16), "x"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>", "\xC3\xA9"},
      {"<?xml version='1.0' encoding='x-unknown'?><a>\xC3\xA9</a>", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(toUtf8(parseXml(std::string_view(c.bytes))->text()), c.text);
  }
  // A malformed UTF-8 sequence fails with a position, here that of the last character read before
  // it.
  EXPECT_EQ(parseErrorText([] { parseXml(std::string_view("<a>\xC1\x81</a>")); }),
            "'>' at Unspecified XML stream:1:3: Overlong UTF-8 encoding of 65");
}

// Include files kept in memory, named "directory/name".
class MemoryLoader : public XmlIncludeLoader {
 public:
  // Keyed by the full "directory/name" path that load builds.
  std::map<std::u16string, std::string> files;
  int loads = 0;

  XmlIncludedFile load(const std::u16string& directory, const std::u16string& fileName) override {
    ++loads;
    // A name starting with '/' is used as it stands; any other is joined to the including file's
    // directory.
    std::u16string path = fileName.find(u'/') == 0 ? fileName : directory + u"/" + fileName;
    auto found = files.find(path);
    // The reader is expected to wrap this IoError in a ParseError that names the including file
    // and line.
    if (found == files.end()) throw IoError(2, u"The system cannot find the file specified.", path);
    // The returned directory is the found path without its last component, so "sub/b.xml"
    // including "c.xml" resolves to "/d/sub/c.xml".
    return {path, path.substr(0, path.rfind(u'/')), found->second};
  }
};

TEST(XmlReader, IncludesFilesThroughTheLoader) {
  MemoryLoader loader;
  loader.files[u"/d/main.xml"] = "<a>\n<?include sub/b.xml ?><z/></a>";
  loader.files[u"/d/sub/b.xml"] = "<b/>text<?include c.xml?>";
  // The included file is in a different encoding from the main file, so every include is decoded
  // on its own.
  loader.files[u"/d/sub/c.xml"] = std::string("\xFF\xFE<\0c\0/\0>\0", 10);
  XmlNodePtr a = parseXmlFile(loader, u"/d", u"main.xml");
  // Included nodes take the place of the instruction among the parent's children, and blanks
  // before an include vanish like any blank run.
  EXPECT_EQ(compact(a), "<a><b/>text<c/><z/></>");
  EXPECT_EQ(a->children()[0]->position()->text(), u"/d/sub/b.xml:1");
  EXPECT_EQ(a->children()[2]->position()->text(), u"/d/sub/c.xml:1");
}

TEST(XmlReader, IncludeOfAMissingFileCarriesTheInputOutputError) {
  MemoryLoader loader;
  loader.files[u"/d/main.xml"] = "<a>\n<?include missing.xml?></a>";
  try {
    parseXmlFile(loader, u"/d", u"main.xml");
    FAIL() << "no error";
  } catch (const ParseError& e) {
    EXPECT_EQ(toUtf8(e.text()), "/d/main.xml:2: Cannot read included file missing.xml");
    // The IoError from the loader survives as the cause of the ParseError.
    const Error* cause = errorOf(e.cause());
    ASSERT_NE(cause, nullptr);
    EXPECT_NE(dynamic_cast<const IoError*>(cause), nullptr);
  }
}

// Documents that would expand without end, or recurse until the stack overflows, each fail at
// one of the reader's bounds.
TEST(XmlReader, BoundsExpansionIncludesAndNesting) {
  // l0 is 3 characters and each level holds ten references to the one below, so &l9; would expand
  // to 3 × 10^9 characters, far beyond the 1,000,000 default.
  std::string laughs = "<!DOCTYPE a [<!ENTITY l0 'lol'>";
  for (int i = 1; i <= 9; ++i) {
    std::string previous = "&l" + std::to_string(i - 1) + ";";
    laughs += "<!ENTITY l" + std::to_string(i) + " '";
    for (int j = 0; j < 10; ++j) laughs += previous;
    laughs += "'>";
  }
  laughs += "]>";
  std::string tooDeep;
  for (int i = 0; i < 257; ++i) tooDeep += "<a>";

  struct Case {
    std::string input;
    const char* message;
  };
  const Case cases[] = {
      {laughs + "<a>&l9;</a>", "XML entity expansion exceeds 1000000 characters"},
      {"<!DOCTYPE a [<!ENTITY e '&e;'>]><a>&e;</a>", "XML entity references nest deeper than 32 levels"},
      {"<!DOCTYPE a [<!ENTITY e 'x&e;'>]><a x='&e;'/>", "XML entity references nest deeper than 32 levels"},
      {"<!DOCTYPE a [<!ENTITY e '<b>&e;</b>'>]><a>&e;</a>", "XML entity references nest deeper than 32 levels"},
      {tooDeep, "XML elements nest deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 60));
    EXPECT_EQ(parseErrorMessage(fromUtf8(c.input)), c.message);
  }

  // The same bound holds inside attribute values (a lower one keeps this case short).
  XmlParseSettings settings;
  settings.limits.maxEntityCharacters = 10'000;
  auto attribute = textCharacterSource(fromUtf8(laughs + "<a x='&l9;'/>"));
  EXPECT_EQ(parseErrorText([&] { parseXml(SourcePosition{u"a", 1}, *attribute, settings); }),
            "'&' at a:1:16: XML entity expansion exceeds 10000 characters");

  std::string deepest;
  for (int i = 0; i < 256; ++i) deepest += "<a>";
  for (int i = 0; i < 256; ++i) deepest += "</a>";
  EXPECT_NO_THROW(parseXml(fromUtf8(deepest)));
}

TEST(XmlReader, BoundsIncludes) {
  MemoryLoader loader;
  loader.files[u"/d/self.xml"] = "<a><?include self.xml?></a>";
  EXPECT_EQ(parseErrorText([&] { parseXmlFile(loader, u"/d", u"self.xml"); }),
            "'>' at /d/self.xml:1:23: XML includes nest deeper than 16 levels");
  // The loader is called 17 times, the top file counted with the includes, before the depth bound
  // stops the chain.
  EXPECT_EQ(loader.loads, 17);

  // Ten includes of itself per level would need 10^16 loads without a bound on their total size.
  loader.files[u"/d/wide.xml"] = "<a>" + std::string(2000, ' ') + [] {
    std::string includes;
    for (int i = 0; i < 10; ++i) includes += "<?include wide.xml?>";
    return includes;
  }() + "</a>";
  XmlLimits limits;
  limits.maxIncludedCharacters = 10'000;
  try {
    parseXmlFile(loader, u"/d", u"wide.xml", limits);
    FAIL() << "no error";
  } catch (const ParseError& e) {
    EXPECT_EQ(toUtf8(e.message()), "XML includes exceed 10000 characters");
  }
}

}  // namespace
}  // namespace fero
