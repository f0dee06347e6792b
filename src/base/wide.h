// The program's text is UTF-16 (char16_t); Windows takes wchar_t, which is the same width there.
#pragma once

#include <string>
#include <string_view>

namespace fero {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows builds only");

inline const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline std::u16string fromWide(const wchar_t* text) {
  return text == nullptr ? std::u16string() : std::u16string(reinterpret_cast<const char16_t*>(text));
}
inline std::u16string fromWide(const wchar_t* text, std::size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

}  // namespace fero
