/*
 * Turns the text of a content list into the file names it lists.
 */
#include "package/content_list.h"

#include "base/values.h"

namespace fero {

std::vector<std::u16string> parseContentList(std::u16string_view text) {
  std::u16string lines = replaceAll(text, u"\r", u"");
  std::vector<std::u16string> names;
  std::vector<std::u16string> pieces = split(lines, u'\n', false);
  // Starts at 1 to pass the header. Each name is the text before the first comma, and is empty
  // when the line starts with one.
  for (std::size_t i = 1; i < pieces.size(); ++i) names.push_back(split(pieces[i], u',', true).at(0));
  return names;
}

}  // namespace fero
