// A registry value in the byte form the registry stores, independent of Windows so that the
// encoding rules can be checked on any build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fero {

// Registry value types used by the installer (advapi32 values).
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegDword = 4;

struct RegistryValue {
  std::uint32_t type = kRegSz;
  std::vector<std::uint8_t> data;
};

// REG_SZ: UTF-16LE code units followed by one U+0000.
RegistryValue textValue(const std::u16string& text);
// REG_DWORD: four bytes, least significant first.
RegistryValue numberValue(std::uint32_t number);

// The stored text of a REG_SZ or REG_EXPAND_SZ value, without expanding references: the bytes
// read as UTF-16LE (an odd last byte is ignored) minus one trailing U+0000 when there is one.
// Any other type logs "Assertion failed" in group "assert" and raises a DataError.
std::u16string storedText(const RegistryValue& value);

}  // namespace fero
