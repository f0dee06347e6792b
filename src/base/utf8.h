// Minimal UTF-8 <-> UTF-16 conversion used everywhere text meets bytes. The full codec set
// (other encodings, detection, strict decoding) lives in codecs.h.
#pragma once

#include <string>
#include <string_view>

namespace fero {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::u16string fromUtf8(std::string_view bytes);
// Widens 7-bit text (literals, numbers) without decoding.
std::u16string fromAscii(std::string_view ascii);

}  // namespace fero
