// One piece of a message: a UTF-16 text, or an ASCII literal kept in eight bits. Most of the
// program's log and error texts are English literals; kept narrow they take half the room in
// the image and are widened only when the message is put together.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fero {

class TextPart {
 public:
  // Only for literals of plain ASCII: each byte becomes the character of the same code.
  template <std::size_t N>
  constexpr TextPart(const char (&ascii)[N]) noexcept : data_(ascii), size_((N - 1) | kNarrow) {}
  constexpr TextPart(std::u16string_view text) noexcept : data_(text.data()), size_(text.size()) {}
  TextPart(const std::u16string& text) noexcept : data_(text.data()), size_(text.size()) {}
  constexpr TextPart(const char16_t* text) noexcept : TextPart(std::u16string_view(text)) {}

  constexpr std::size_t size() const noexcept { return size_ & ~kNarrow; }
  void appendTo(std::u16string& out) const;

 private:
  // Two words, like the text views the parts were before: the kind rides in the size's top bit
  // (no text comes near that length).
  static constexpr std::size_t kNarrow = ~(~std::size_t{0} >> 1);
  const void* data_;
  std::size_t size_;
};

}  // namespace fero
