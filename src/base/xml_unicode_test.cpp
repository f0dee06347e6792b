#include "base/xml_unicode.h"

#include <gtest/gtest.h>

namespace fero {
namespace {

TEST(XmlUnicodeTest, CharacterClasses) {
  struct Case {
    char32_t code;
    bool letter, digit, nameStart, nameChar, printable;
  } cases[] = {
      {U'A', true, false, true, true, true},
      {U'_', false, false, true, true, true},
      {U'-', false, false, false, true, true},
      {U'7', false, true, false, true, true},
      {U' ', false, false, false, false, false},
      {0x00A0, false, false, false, false, false},   // no-break space
      {0x00C0, true, false, true, true, true},       // first of a range of letters
      {0x00D7, false, false, false, false, true},    // multiplication sign between two ranges
      {0x0301, false, false, false, true, true},     // combining mark
      {0x0663, false, true, false, true, true},      // Arabic-Indic digit three
      {0x4E00, true, false, true, true, true},       // start of the unified ideographs
      {0x9FFF, true, false, true, true, true},       // their end, more than 2048 code points on
      {0xD800, false, false, false, false, false},   // surrogate
      {0xE000, false, false, false, false, false},   // private use
      {0xFE20, false, false, false, true, false},    // combining mark in the compatibility area
      {0x10400, true, false, true, true, true},      // Deseret capital letter
      {0x1D7CE, false, true, false, true, true},     // mathematical bold digit zero
      {0x50000, false, false, false, false, false},  // unassigned, deep in a long range
      {0x10FFFF, false, false, false, false, false},
      {0x110000, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.code));
    EXPECT_EQ(isUnicodeLetter(c.code), c.letter);
    EXPECT_EQ(isUnicodeDigit(c.code), c.digit);
    EXPECT_EQ(isXmlNameStart(c.code), c.nameStart);
    EXPECT_EQ(isXmlNameChar(c.code), c.nameChar);
    EXPECT_EQ(isPrintable(c.code), c.printable);
  }
}

TEST(XmlUnicodeTest, SimpleCaseMappings) {
  struct Case {
    char16_t unit, lower, upper;
  } cases[] = {
      {u'A', u'a', u'A'},
      {u'z', u'z', u'Z'},
      {u'1', u'1', u'1'},
      {0x00C0, 0x00E0, 0x00C0},  // À
      {0x00D7, 0x00D7, 0x00D7},  // × inside the run of Latin-1 capitals
      {0x00FF, 0x00FF, 0x0178},  // ÿ maps far back
      {0x0100, 0x0101, 0x0100},  // Latin Extended-A: capitals and small letters alternate
      {0x0101, 0x0101, 0x0100},
      {0x0130, 0x0130, 0x0130},  // İ lowers to two characters: no simple mapping
      {0x0218, 0x0219, 0x0218},  // Ș
      {0x0219, 0x0219, 0x0218},  // ș
      {0x0399, 0x03B9, 0x0399},  // Greek capital iota
      {0x1E9E, 0x00DF, 0x1E9E},  // capital sharp s
      {0x2C62, 0x026B, 0x2C62},  // a capital whose small letter lies below it
      {0xFF21, 0xFF41, 0xFF21},  // fullwidth A
      {0xFFFF, 0xFFFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.unit));
    EXPECT_EQ(toLowerCase(c.unit), c.lower);
    EXPECT_EQ(toUpperCase(c.unit), c.upper);
  }
}

}  // namespace
}  // namespace fero
