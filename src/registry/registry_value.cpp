/*
 * Builds registry values as raw little-endian bytes and reads text back from them, so a value made
 * by textValue comes back unchanged through storedText.
 */
#include "registry/registry_value.h"

#include "base/error.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"

namespace fero {

RegistryValue textValue(const std::u16string& text) {
  RegistryValue value;
  value.type = kRegSz;
  // Each UTF-16 code unit takes two bytes, and the terminator takes two more, so "ab" reserves 6
  // bytes.
  value.data.reserve((text.size() + 1) * 2);
  for (char16_t unit : text) {
    value.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    value.data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  value.data.push_back(0);
  value.data.push_back(0);
  return value;
}

RegistryValue numberValue(std::uint32_t number) {
  RegistryValue value;
  value.type = kRegDword;
  // Shifts of 0, 8, 16 and 24 emit the lowest byte first, so 0x12345678 gives the bytes 78 56 34
  // 12.
  for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<std::uint8_t>(number >> shift));
  return value;
}

std::u16string storedText(const RegistryValue& value) {
  if (value.type != kRegSz && value.type != kRegExpandSz) {
    DataError failure(concat({"Registry value of type ", fromAscii(std::to_string(value.type)), " is not text"}));
    log(failure, u"Assertion failed", kLogError, u"assert");
    throw failure;
  }
  std::u16string text;
  text.reserve(value.data.size() / 2);
  for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
    text.push_back(static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8)));
  }
  // Only one terminator is dropped, so text stored with two keeps one U+0000.
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

}  // namespace fero
