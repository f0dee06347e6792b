/*
 * Tests the strings-file decoder through its public behaviour. Log output is captured by
 * installing a handler that records "group|text" for each call. The fixture installs the handler
 * in SetUp and removes it in TearDown, so each test sees only its own messages. Cases cover mixed
 * line endings, escapes, duplicate codes, unknown codes, short tails, bad lines, the three parse
 * errors and prefix shrinking.
 */
#include "log/log_decode.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/error.h"
#include "base/log_entry.h"

namespace fero {
namespace {

std::vector<std::u16string> gLogged;
void keepLog(const LogCall& call) { gLogged.push_back(std::u16string(call.group) + u"|" + std::u16string(call.text)); }

class LogDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLogged.clear();
    setLogHandler(keepLog);
  }
  void TearDown() override { setLogHandler(nullptr); }
};

TEST_F(LogDecodeTest, DecodesKnownCodesAndSkipsUnknownOnes) {
  // Lines end in CRLF, LF and a lone CR. ZQ001 appears twice and the later text wins, so three
  // codes remain with prefix "ZQ00" and length 5.
  LogDecode decode(u"s.strings",
                   "// comment line\r\n"
                   "\"ZQ001\" = \"Eula\";\n"
                   "\"ZQ002\" = \"was \\\"accepted\\\"\\n\";\r"
                   "\"ZQ003\" = \"ZQ001\";\n"
                   "\"ZQ001\" = \"License\";\n");
  EXPECT_EQ(decode.size(), 3u);
  EXPECT_TRUE(gLogged.empty());
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"ZQ001 ZQ002", u"License was \"accepted\"\n"},
      // Not in the table: left alone, the search resumes after it.
      {u"ZQ009ZQ001", u"ZQ009License"},
      // Decoded text is not searched again in the same pass.
      {u"ZQ003!", u"ZQ001!"},
      // Too short to be a code at the end.
      {u"xZQ00", u"xZQ00"},
      {u"ZQ0ZQ002", u"ZQ0was \"accepted\"\n"},
      {u"", u""},
  };
  // Each case decodes a fresh copy, so results do not carry over between cases.
  for (const Case& c : cases) {
    std::u16string buffer = c.in;
    decode.apply(buffer);
    EXPECT_EQ(buffer, c.out);
  }
}

TEST_F(LogDecodeTest, BadLinesAreReportedAndSkipped) {
  LogDecode decode(u"s.strings", "\"AB1\" = \"one\";\nno separator here\n\"AB2\"=\"two\";\n\"AB3\" = \"three\";\n");
  EXPECT_EQ(decode.size(), 2u);
  ASSERT_EQ(gLogged.size(), 2u);
  EXPECT_EQ(gLogged[0], u"LogDecode|s.strings:2: Bad format of line in strings file <no separator here>");
  EXPECT_EQ(gLogged[1], u"LogDecode|s.strings:3: Bad format of line in strings file <\"AB2\"=\"two\";>");
}

TEST_F(LogDecodeTest, RejectsCodesThatCannotBeFound) {
  struct Case {
    const char* file;
    std::u16string error;
  } cases[] = {
      {"\"AB1\" = \"one\";\n\"AB22\" = \"two\";\n", u"s.strings:2: Different lengths of codes"},
      {"\"AB1\" = \"one\";\n\"AC1\" = \"two\";\n\"XB1\" = \"three\";\n", u"s.strings:3: No common prefix for codes"},
      {"\"A\\uZZZZ\" = \"one\";\n", u"s.strings:1: Non-hex-digit 'Z' in \\uXXXX escape"},
  };
  for (const Case& c : cases) {
    try {
      LogDecode decode(u"s.strings", c.file);
      ADD_FAILURE() << c.file;
    } catch (const ParseError& error) {
      EXPECT_EQ(error.text(), c.error);
    }
  }
}

TEST_F(LogDecodeTest, CommonPrefixShrinksToWhatAllCodesShare) {
  // The third code unescapes to "AA" plus a tab, so the common prefix shrinks to "A". "AX9" is not
  // in the table and stays.
  LogDecode decode(u"s.strings", "\"AB1\" = \"one\";\n\"AC2\" = \"two\";\n\"A\\101\\t\" = \"tab\";\n");
  std::u16string buffer = u"AB1 AC2 AA\t AX9";
  decode.apply(buffer);
  EXPECT_EQ(buffer, u"one two tab AX9");
}

TEST_F(LogDecodeTest, EmptyFileDecodesNothing) {
  // A comment-only file leaves the prefix empty, so nothing is replaced.
  LogDecode decode(u"s.strings", "// only a comment\n");
  std::u16string buffer = u"AB1";
  decode.apply(buffer);
  EXPECT_EQ(buffer, u"AB1");
  EXPECT_TRUE(literalsArePlain());
}

}  // namespace
}  // namespace fero
