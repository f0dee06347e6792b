// Decodes arbitrary bytes with the auto-detecting decoder (and, chosen by the first byte, a
// declared charset switched to partway), and with the tolerant whole-string conversions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/codecs.h"

namespace {

const char16_t* const kCharsets[] = {u"UTF-8",    u"UTF-16",     u"UTF-32",     u"ISO-8859-1", u"ISO-8859-2",
                                     u"US-ASCII", u"UTF-16LE",   u"UTF-16BE",   u"UTF-32LE",   u"UTF-32BE",
                                     u"AUTODETECT", u"ISO-10646-UCS-4", u"nonsense"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  fero::MemoryByteSource source(bytes);
  auto decoder = fero::autoDetectDecoder(source);
  std::size_t switchAfter = control >> 4;
  const char16_t* declared = kCharsets[(control & 0x0F) % (sizeof kCharsets / sizeof kCharsets[0])];
  try {
    for (std::size_t units = 0;; ++units) {
      if (units == switchAfter && decoder->canSwitch()) {
        try {
          if (auto replacement = decoder->switchTo(declared)) decoder = std::move(replacement);
        } catch (const fero::UnsupportedEncodingError&) {
        }
      }
      int unit = decoder->read();
      if (unit == fero::kEndOfInput) break;
      if (unit < 0 || unit > 0xFFFF) std::abort();
    }
  } catch (const fero::ParseError&) {
  }

  std::u16string text = fero::decode(bytes, u"UTF-8");
  // Text decoded from UTF-8 encodes back to bytes that decode to the same text.
  if (fero::decode(fero::encode(text, u"UTF-8"), u"UTF-8") != text) std::abort();
  fero::estimateCharset(bytes);
  std::size_t middle = bytes.size() / 2;
  std::string ring = std::string(bytes.substr(middle)) + std::string(bytes.substr(0, middle));
  // The estimate over a ring's readable bytes equals the estimate over the same bytes in order.
  if (!ring.empty() &&
      fero::estimateCharset(reinterpret_cast<const std::uint8_t*>(ring.data()), ring.size(), ring.size() - middle,
                            bytes.size()) != fero::estimateCharset(bytes)) {
    std::abort();
  }
  fero::charsetName(std::u16string(bytes.begin(), bytes.end()));
  return 0;
}
