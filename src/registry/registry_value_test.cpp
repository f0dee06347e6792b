/*
 * Checks the registry byte encoding against fixed byte sequences. It also checks that storedText
 * inverts textValue, keeps all but one terminator, ignores an odd last byte and rejects a number.
 */
#include "registry/registry_value.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace fero {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RegistryValueTest, TextIsUtf16LittleEndianWithOneTerminator) {
  struct Case {
    std::u16string text;
    Bytes bytes;
  };
  // U+00E9 fits in one byte, so its high byte is 0. U+20AC splits into 0xAC and then 0x20, low
  // byte first.
  const Case cases[] = {
      {u"abc", {0x61, 0, 0x62, 0, 0x63, 0, 0, 0}},
      {u"", {0, 0}},
      {u"\u00e9\u20ac", {0xE9, 0x00, 0xAC, 0x20, 0, 0}},
  };
  for (const Case& c : cases) {
    RegistryValue value = textValue(c.text);
    EXPECT_EQ(value.type, kRegSz);
    EXPECT_EQ(value.data, c.bytes);
    // Reading back each encoded case must return the original text without its terminator.
    EXPECT_EQ(storedText(value), c.text);
  }
}

TEST(RegistryValueTest, NumberIsFourBytesLeastSignificantFirst) {
  EXPECT_EQ(numberValue(1).type, kRegDword);
  EXPECT_EQ(numberValue(1).data, (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(numberValue(0x12345678).data, (Bytes{0x78, 0x56, 0x34, 0x12}));
}

TEST(RegistryValueTest, StoredTextDropsExactlyOneTerminator) {
  struct Case {
    std::uint32_t type;
    Bytes bytes;
    std::u16string text;
  };
  // The cases cover a missing terminator, a doubled one, empty data, a trailing odd byte and
  // REG_EXPAND_SZ, whose %A% stays unexpanded.
  const Case cases[] = {
      {kRegSz, {0x61, 0, 0x62, 0}, u"ab"},                         // stored without terminator
      {kRegSz, {0x61, 0, 0, 0, 0, 0}, std::u16string(u"a\0", 2)},  // two terminators: one stays
      {kRegSz, {}, u""},
      {kRegSz, {0x61, 0, 0x62}, u"a"},  // an odd last byte is no code unit
      {kRegExpandSz, {0x25, 0, 0x41, 0, 0x25, 0, 0, 0}, u"%A%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storedText(RegistryValue{c.type, c.bytes}), c.text);
  }
}

TEST(RegistryValueTest, TextOfANumberIsADataError) {
  // numberValue yields type kRegDword, which storedText refuses with a DataError.
  EXPECT_THROW(storedText(numberValue(1)), DataError);
}

}  // namespace
}  // namespace fero
