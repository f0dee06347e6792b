/*
 * Checks that indexes are padded to two digits but never cut, and that parsing accepts only the
 * index, space, XML-name form. A failed parse answers none, and that case skips the index and name
 * checks.
 */
#include "registry/element_key_name.h"

#include <gtest/gtest.h>

namespace fero {
namespace {

TEST(ElementKeyNameTest, IndexIsPaddedToTwoDigits) {
  EXPECT_EQ(elementKeyName(0, u"x"), u"00 x");
  EXPECT_EQ(elementKeyName(2, u"item"), u"02 item");
  EXPECT_EQ(elementKeyName(11, u"x"), u"11 x");
  // Padding only widens, so a three-digit index is written in full.
  EXPECT_EQ(elementKeyName(100, u"x"), u"100 x");
}

TEST(ElementKeyNameTest, OnlyTheIndexFormIsRecognised) {
  struct Case {
    std::u16string name;
    std::optional<std::int64_t> index;
    std::u16string elementName;
  };
  // Each case's index is none where the name must be refused, and then elementName is not checked.
  const Case cases[] = {
      {u"00 x", 0, u"x"},
      {u"12 x", 12, u"x"},
      {u"100 item", 100, u"item"},
      {u"007 a b", std::nullopt, u""},  // the element name "a b" is no XML name
      {u"7 x", std::nullopt, u""},      // a one-digit index
      {u"x", std::nullopt, u""},
      {u"ab x", std::nullopt, u""},
      {u"-1 x", std::nullopt, u""},
      {u"01 ", std::nullopt, u""},
      {u"01 1x", std::nullopt, u""},
      {u"99999999999999999999 x", std::nullopt, u""},
  };
  // ASSERT stops at the first case whose acceptance is wrong, so a refused name is never
  // dereferenced.
  for (const Case& c : cases) {
    const auto parsed = parseElementKeyName(c.name);
    ASSERT_EQ(parsed.has_value(), c.index.has_value()) << std::string(c.name.begin(), c.name.end());
    if (parsed) {
      EXPECT_EQ(parsed->index, *c.index);
      EXPECT_EQ(parsed->elementName, c.elementName);
    }
  }
}

}  // namespace
}  // namespace fero
