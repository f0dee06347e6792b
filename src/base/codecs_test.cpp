/*
 * Table-driven tests of the codecs: strict streaming decoding through decoderFor and
 * autoDetectDecoder, charset-name normalisation, switching on an encoding declaration part-way
 * through a stream, charset estimation over plain and wrapped buffers, and the whole-string
 * conversions. Each decoding case reads its input to the end, so a failure anywhere in the bytes
 * shows up as the expected ParseError.
 */
#include "base/codecs.h"

#include <gtest/gtest.h>

#include <optional>

namespace fero {
namespace {

// When error is set, text is not compared, because the decoder throws before readAll returns.
struct DecodeCase {
  const char* charset;  // nullptr: auto-detect
  std::string bytes;
  std::u16string text;    // expected when error is nullptr
  const char16_t* error;  // expected ParseError message
};

// The narrow charset name is widened char by char, which is enough for the ASCII names used here.
std::u16string decodeAll(const DecodeCase& c) {
  MemoryByteSource source(c.bytes);
  auto decoder = c.charset ? decoderFor(std::u16string(c.charset, c.charset + std::char_traits<char>::length(c.charset)), source)
                           : autoDetectDecoder(source);
  return readAll(*decoder);
}

// Each int is narrowed to char, so bytes such as 0xFF and embedded zeros can be written without
// escape sequences.
std::string bytes(std::initializer_list<int> values) {
  std::string result;
  for (int v : values) result += static_cast<char>(v);
  return result;
}

TEST(CodecsTest, DecodesBytesStrictly) {
  // In these cases, UTF-16 and UTF-32 marks are consumed while the UTF-8 mark comes out as U+FEFF.
  // An odd trailing byte, or a lone FE or 00, ends the input inside a character.
  const DecodeCase cases[] = {
      // auto-detection
      {nullptr, "", u"", nullptr},
      {nullptr, "<?xml", u"<?xml", nullptr},
      {nullptr, bytes({0xFF, 0xFE, 0x41, 0x00}), u"A", nullptr},
      {nullptr, bytes({0xFE, 0xFF, 0x00, 0x41}), u"A", nullptr},
      {nullptr, bytes({0x00, 0x41}), u"A", nullptr},
      {nullptr, bytes({0x00, 0x41, 0x00, 0x42}), u"AB", nullptr},
      {nullptr, bytes({0x41, 0x00, 0x42, 0x00}), u"AB", nullptr},
      {nullptr, bytes({0x41, 0x00}), u"A", nullptr},
      {nullptr, bytes({0x41, 0, 0, 0, 0x42, 0, 0, 0}), u"AB", nullptr},
      {nullptr, bytes({0, 0, 0, 0x41, 0, 0, 0, 0x42}), u"AB", nullptr},
      {nullptr, bytes({0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0}), u"A", nullptr},
      {nullptr, bytes({0xEF, 0xBB, 0xBF, 0x41}), u"\uFEFFA", nullptr},
      {nullptr, bytes({0x41, 0xC3, 0xA9}), u"A\u00E9", nullptr},
      {nullptr, bytes({0xC3, 0xA9}), u"\u00E9", nullptr},
      {nullptr, bytes({0xFE, 0x41}), u"", u"Unrecognized byte-order mark"},
      {nullptr, bytes({0xFF, 0x41}), u"", u"Unrecognized byte-order mark"},
      {nullptr, bytes({0xFE}), u"", u"EOF in the middle of a character"},
      {nullptr, bytes({0x00}), u"", u"EOF in the middle of a character"},
      {nullptr, bytes({0x41, 0x00, 0x42}), u"", u"EOF in the middle of a character"},
      // UTF-8
      {"UTF-8", bytes({0xC0, 0x80}), std::u16string(1, u'\0'), nullptr},
      {"UTF-8", bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600", nullptr},
      {"UTF-8", bytes({0xC1, 0x81}), u"", u"Overlong UTF-8 encoding of 65"},
      {"UTF-8", bytes({0xE0, 0x80, 0x80}), u"", u"Overlong UTF-8 encoding of 0"},
      {"UTF-8", bytes({0xF4, 0x90, 0x80, 0x80}), u"", u"Non-unicode codepoint 1114112"},
      {"UTF-8", bytes({0x80}), u"", u"Illegal UTF-8 start 128"},
      {"UTF-8", bytes({0xF8}), u"", u"Illegal UTF-8 start 248"},
      {"UTF-8", bytes({0xC3, 0x41}), u"", u"Illegal UTF-8 continuation 65"},
      {"UTF-8", bytes({0xE2, 0x82}), u"", u"EOF in the middle of an UTF sequence"},
      // single-byte charsets
      {"US-ASCII", "abc", u"abc", nullptr},
      {"US-ASCII", bytes({0x61, 0xE9}), u"", u"Not 7-bit ASCII: 233"},
      {"ISO-8859-1", bytes({0x41, 0xE9, 0xFF}), u"A\u00E9\u00FF", nullptr},
      {"ISO-8859-1", bytes({0x85}), u"", u"Invalid ISO-8859-X byte: 133"},
      {"ISO-8859-2", bytes({0xA1, 0xB9, 0xFF, 0xA0}), u"\u0104\u0161\u02D9\u00A0", nullptr},
      {"ISO-8859-2", bytes({0x9F}), u"", u"Invalid ISO-8859-X byte: 159"},
      // UTF-16 and UTF-32 with fixed or detected byte order
      {"UTF-16LE", bytes({0x3D, 0xD8, 0x00, 0xDE}), u"\U0001F600", nullptr},
      {"UTF-16BE", bytes({0x00, 0x41, 0x00}), u"", u"EOF in the middle of a character"},
      {"UTF-16", bytes({0xFF, 0xFE, 0x41, 0x00}), u"\uFEFFA", nullptr},
      {"UTF-16", bytes({0xFE, 0xFF, 0x00, 0x41}), u"A", nullptr},
      {"UTF-16", bytes({0x00, 0x41}), u"A", nullptr},
      {"UTF-16", bytes({0x41, 0x00}), u"A", nullptr},
      {"UTF-16", bytes({0x41, 0x42}), u"", u"Cannot detect UTF-16 byte order"},
      {"UTF-32", bytes({0, 0, 0, 0x41}), u"A", nullptr},
      {"UTF-32", bytes({0x41, 0, 0, 0}), u"A", nullptr},
      {"UTF-32", bytes({0x41, 0, 1, 0}), u"", u"Cannot detect UTF-32 byte order"},
      {"UTF-32BE", bytes({0, 1, 0xF6, 0}), u"\U0001F600", nullptr},
      {"UTF-32LE", bytes({0, 0, 0x11, 0}), u"", u"Non-unicode codepoint 1114112"},
      {"UTF-32LE", bytes({0x41, 0, 0}), u"", u"EOF in the middle of a character"},
  };
  for (const DecodeCase& c : cases) {
    // The bytes are often unprintable, so the trace names only the charset and the length.
    SCOPED_TRACE(testing::Message() << (c.charset ? c.charset : "auto") << " case of " << c.bytes.size() << " bytes");
    if (c.error == nullptr) {
      EXPECT_EQ(decodeAll(c), c.text);
    } else {
      try {
        decodeAll(c);
        ADD_FAILURE() << "no error";
      } catch (const ParseError& error) {
        // Only ParseError is caught here; any other exception type escapes and fails the test.
        EXPECT_EQ(error.message(), c.error);
      }
    }
  }
}

TEST(CodecsTest, NormalisesCharsetNames) {
  // These cases cover trimming, a charset parameter with quotes and a later parameter, spaces
  // around '=', a quoted empty value that keeps its quotes, a MIME type without a charset, and
  // text without ';' that is read as a bare name.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"  utf_8 \t", u"UTF-8"},
      {u"text/xml; charset=utf_8", u"UTF-8"},
      {u"text/xml; charset=\"iso-8859-1\"; q=1", u"ISO-8859-1"},
      {u"text/xml;CharSet = \"x\"", u"X"},
      {u"a;charset=\"\"", u"\"\""},
      {u"text/xml; format=flowed", u"AUTODETECT"},
      {u"text/xml", u"TEXT/XML"},
  };
  // The failure message narrows each unit to char, which is enough for these ASCII inputs.
  for (const auto& [text, expected] : cases) EXPECT_EQ(charsetName(text), expected) << std::string(text.begin(), text.end());

  MemoryByteSource source("");
  try {
    decoderFor(u"text/xml", source);
    ADD_FAILURE() << "accepted a MIME type without charset";
  } catch (const UnsupportedEncodingError& error) {
    // The error carries the normalised name, not the text as given.
    EXPECT_EQ(error.message(), u"TEXT/XML");
  }
  EXPECT_THROW(decoderFor(u"EBCDIC", source), UnsupportedEncodingError);
}

// An encoding declaration read through the decoder changes how the following bytes decode.
TEST(CodecsTest, SwitchesOnEncodingDeclaration) {
  struct Case {
    std::string bytes;
    std::size_t unitsBefore;  // read before the switch
    const char16_t* declared;
    bool canSwitch;
    std::u16string text;
  };
  // The first case switches after "<?" started a switchable UTF-8 delegate, and the second before
  // any read, while still undecided. In the third, the multi-byte C3 A9 already closed switching.
  // In the fourth, the FF FE mark led to a UTF-16 delegate. In the fifth, declaring UTF-16 first
  // makes 3C 00 read as little-endian.
  const Case cases[] = {
      {bytes({0x3C, 0x3F, 0xE9}), 2, u"ISO-8859-1", true, u"<?\u00E9"},
      {bytes({0x3C, 0x3F, 0xE9}), 0, u"ISO-8859-1", true, u"<?\u00E9"},
      {bytes({0x3C, 0xC3, 0xA9, 0xE9}), 2, u"ISO-8859-1", false, u""},
      {bytes({0xFF, 0xFE, 0x41, 0x00}), 1, u"ISO-8859-1", false, u""},
      {bytes({0x3C, 0x00, 0x3F, 0x00}), 0, u"UTF-16", true, u"<?"},
  };
  for (const Case& c : cases) {
    MemoryByteSource source(c.bytes);
    auto decoder = autoDetectDecoder(source);
    std::u16string text;
    for (std::size_t i = 0; i < c.unitsBefore; ++i) text += static_cast<char16_t>(decoder->read());
    EXPECT_EQ(decoder->canSwitch(), c.canSwitch);
    if (!c.canSwitch) continue;
    // The auto-detecting decoder always keeps itself as the one to read, so nullptr is expected.
    EXPECT_EQ(decoder->switchTo(c.declared), nullptr);
    text += readAll(*decoder);
    EXPECT_EQ(text, c.text);
  }

  // After 'a' the state is kAfterSevenBit with no delegate. The unknown name throws in decoderFor,
  // and the next read still yields 'b'.
  MemoryByteSource source("ab");
  auto decoder = autoDetectDecoder(source);
  decoder->read();
  EXPECT_THROW(decoder->switchTo(u"KOI8-R"), UnsupportedEncodingError);
  EXPECT_EQ(decoder->read(), u'b');
}

TEST(CodecsTest, EstimatesCharset) {
  // E2 82 is truncated, and its 0x82 gives Cp1252. E2 A2 has no byte in 0x80..0x9F and gives
  // 8859_1. F5 starts no sequence.
  const std::pair<std::string, const char16_t*> cases[] = {
      {bytes({0xE2, 0x82, 0xAC}), u"UTF8"},
      {"plain", u"UTF8"},
      {bytes({0x80, 0x41}), u"Cp1252"},
      {bytes({0xE9, 0x41}), u"8859_1"},
      {bytes({0xE2, 0x82}), u"Cp1252"},
      {bytes({0xE2, 0xA2}), u"8859_1"},
      {bytes({0xF5, 0xA0, 0xA0, 0xA0}), u"8859_1"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(estimateCharset(input), expected);

  // The readable bytes of a ring: E2 82 AC starting at index 3 of a 4-byte array.
  const std::uint8_t ring[] = {0x82, 0xAC, 0x00, 0xE2};
  // Indices 3, 0, 1 give E2 82 AC, which is well-formed.
  EXPECT_EQ(estimateCharset(ring, 4, 3, 3), u"UTF8");
  // Indices 0 and 1 give 82 AC: a continuation with no lead byte, and 0x82 is in 0x80..0x9F.
  EXPECT_EQ(estimateCharset(ring, 4, 0, 2), u"Cp1252");
}

TEST(CodecsTest, ConvertsWholeStrings) {
  struct Case {
    const char16_t* charset;
    std::u16string text;
    std::string bytes;
  };
  // Each case is checked in both directions. US-ASCII is not checked for 7-bit values, so U+00E9
  // is kept as its low byte.
  const Case cases[] = {
      {u"UTF-8", u"A\u00E9\U0001F600", bytes({0x41, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80})},
      {u"utf8", u"x", "x"},
      {u"ISO-8859-1", u"A\u00E9", bytes({0x41, 0xE9})},
      {u"8859_1", u"\u00FF", bytes({0xFF})},
      {u"US-ASCII", u"\u00E9", bytes({0xE9})},
      {u"UTF-16LE", u"A\u20AC", bytes({0x41, 0x00, 0xAC, 0x20})},
      {u"UTF-16BE", u"A\u20AC", bytes({0x00, 0x41, 0x20, 0xAC})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode(c.text, c.charset), c.bytes);
    EXPECT_EQ(decode(c.bytes, c.charset), c.text);
  }
  // The encoding is lossy: U+0141 keeps only its low byte, 0x41.
  EXPECT_EQ(encode(u"\u0141", u"ISO-8859-1"), bytes({0x41}));
  // Whole-string UTF-8 decoding tolerates the truncated E2 82 and turns it into one U+FFFD, where
  // the streaming decoder would throw.
  EXPECT_EQ(decode(bytes({0x41, 0xE2, 0x82}), u"UTF-8"), u"A\uFFFD");
  EXPECT_EQ(decode(bytes({0x41, 0x00, 0x42}), u"UTF-16LE"), u"A\uFFFD");
  // Cp1252 is a result of estimateCharset but not a conversion name, and UTF-32 is accepted by
  // decoderFor but not by the whole-string conversions.
  EXPECT_THROW(decode("x", u"Cp1252"), UnsupportedEncodingError);
  EXPECT_THROW(encode(u"x", u"UTF-32"), UnsupportedEncodingError);

  // 7-bit text is copied as is; anything else goes through UTF-8.
  EXPECT_EQ(encodeDefault(u"abc"), "abc");
  EXPECT_EQ(encodeDefault(u"\u00E9"), bytes({0xC3, 0xA9}));
  EXPECT_EQ(decodeDefault(bytes({0xC3, 0xA9})), u"\u00E9");
}

}  // namespace
}  // namespace fero
