// A place in a text source: the source's name and a 1-based line number. Used by the XML reader,
// the strings-file decoder and string unescaping to say where malformed input was found.
#pragma once

#include <string>

namespace fero {

struct SourcePosition {
  std::u16string name;
  int line = 1;

  // Text form: name + ":" + line.
  std::u16string text() const {
    std::u16string result = name;
    result += u':';
    for (char c : std::to_string(line)) result += static_cast<char16_t>(c);
    return result;
  }

  bool operator==(const SourcePosition& other) const { return line == other.line && name == other.name; }
  bool operator!=(const SourcePosition& other) const { return !(*this == other); }
};

}  // namespace fero
