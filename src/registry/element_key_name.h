// Names of the subkeys that hold the child elements of an element stored in the registry:
// the child's position (decimal, at least two digits), a space and the child's element name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fero {

struct ElementKeyName {
  std::int64_t index;
  std::u16string elementName;
};

// "02 item" for the third child named item.
std::u16string elementKeyName(std::size_t index, const std::u16string& elementName);
// The index and element name of a subkey name in that form; none for any other name (a first
// space before position 2, a negative or malformed index, or an invalid element name).
std::optional<ElementKeyName> parseElementKeyName(std::u16string_view keyName);

}  // namespace fero
