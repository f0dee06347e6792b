/*
 * Builds subkey names from a child's position and element name, and parses such names back.
 * Parsing answers nothing for any name that is not two or more index characters, a space, and a
 * valid XML element name.
 */
#include "registry/element_key_name.h"

#include "base/error.h"
#include "base/values.h"
#include "base/xml_node.h"

namespace fero {

std::u16string elementKeyName(std::size_t index, const std::u16string& elementName) {
  // At least two digits: 5 gives "05 x", while 100 keeps all three digits and gives "100 x".
  return concat({padLeft(toDecimal(static_cast<std::int64_t>(index)), 2, u'0'), " ", elementName});
}

std::optional<ElementKeyName> parseElementKeyName(std::u16string_view keyName) {
  const std::size_t space = keyName.find(u' ');
  // space < 2 rejects a one-digit index such as "7 x" as well as a name that starts with a space.
  if (space == std::u16string_view::npos || space < 2) return std::nullopt;
  const std::u16string_view elementName = keyName.substr(space + 1);
  if (!isXmlName(elementName)) return std::nullopt;
  std::int64_t index;
  try {
    index = parsePlainLong(keyName.substr(0, space));
  } catch (const DataError&) {
    return std::nullopt;
  }
  // The index parse may accept a sign, so a negative value is refused here; "-1 x" ends at this
  // check.
  if (index < 0) return std::nullopt;
  return ElementKeyName{index, std::u16string(elementName)};
}

}  // namespace fero
