// Parses arbitrary text as numbers and escaped strings. Values that parse print back as decimal
// text that parses to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two bytes per unit so that every UTF-16 unit (digits of other scripts, surrogates) is reachable;
  // an odd first byte selects one byte per unit, which finds the ASCII forms faster.
  std::u16string text;
  if (size > 0 && (data[0] & 1)) {
    for (std::size_t i = 1; i < size; ++i) text += static_cast<char16_t>(data[i]);
  } else {
    for (std::size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] << 8 | data[i + 1]);
  }
  try {
    std::int32_t value = fero::parseInt(text);
    if (fero::parseInt(fero::toDecimal(value)) != value) std::abort();
    if (fero::parseLong(fero::toDecimal(value)) != value) std::abort();
  } catch (const fero::ParseError&) {
  }
  try {
    std::int64_t value = fero::parseLong(text);
    if (fero::parseLong(fero::toDecimal(value)) != value) std::abort();
    if (fero::parsePlainLong(fero::toDecimal(value)) != value) std::abort();
  } catch (const fero::ParseError&) {
  }
  try {
    fero::parsePlainLong(text);
  } catch (const fero::NumberFormatError&) {
  }
  try {
    fero::unescape(fero::SourcePosition{u"fuzz", 1}, text);
  } catch (const fero::ParseError&) {
  }
  // Quoting for the XML reader's positions escapes everything outside printable ASCII.
  std::u16string quoted = fero::quote(u'\'', text, true);
  for (char16_t c : quoted) {
    if (c < 0x20 || c > u'~') std::abort();
  }
  fero::quoteArgument(text);
  return 0;
}
