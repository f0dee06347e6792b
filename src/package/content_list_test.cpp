/*
 * Checks parseContentList on CR LF lines, empty text, a lone header, and names with commas or
 * backslashes.
 */
#include "package/content_list.h"

#include <gtest/gtest.h>

namespace fero {
namespace {

TEST(ContentList, NamesAfterTheHeader) {
  struct Case {
    const char16_t* text;
    std::vector<std::u16string> names;
  };
  const Case cases[] = {
      {u"header\r\n\r\na.dll,123\r\nb.txt\r\n", {u"a.dll", u"b.txt"}},
      {u"header only", {}},
      {u"", {}},
      {u"\n\nheader\n,starts with a comma\nx,,y\n", {u"", u"x"}},
      {u"h\nsub\\c.dat,1,2", {u"sub\\c.dat"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseContentList(c.text), c.names);
}

}  // namespace
}  // namespace fero
