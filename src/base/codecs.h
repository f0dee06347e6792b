// Text codecs: strict byte decoders that deliver UTF-16 units one at a time (the XML reader reads
// through them), an auto-detecting decoder for UTF-8/16/32, charset names, a charset estimate for
// raw bytes, and whole-string conversions between text and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fero {

// Returned by ByteSource::readByte and ByteDecoder::read at the end of the input.
inline constexpr int kEndOfInput = -1;

// Delivers one byte (0..255) per call, or kEndOfInput once exhausted.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int readByte() = 0;
};

// A byte source over bytes owned by the caller, which must outlive it.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
  int readByte() override {
    return next_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[next_++]) : kEndOfInput;
  }

 private:
  std::string_view bytes_;
  std::size_t next_ = 0;
};

// A charset name that no decoder or conversion supports; the message is the name.
class UnsupportedEncodingError : public Error {
 public:
  using Error::Error;
};

// Reads bytes from a source (which must outlive it) and delivers UTF-16 code units. A code point
// above U+FFFF comes as a high surrogate and, on the next read, the low surrogate.
// Malformed bytes, and the end of input inside a character, raise ParseError without position.
class ByteDecoder {
 public:
  virtual ~ByteDecoder() = default;

  // The next UTF-16 unit, or kEndOfInput when the input ends between characters.
  virtual int read() = 0;

  // Whether an encoding declaration found in the text may still change the decoding: true for an
  // auto-detecting decoder that has not yet chosen, or that chose UTF-8 after 7-bit bytes only
  // and has not yet met a multi-byte sequence.
  virtual bool canSwitch() const { return false; }

  // Applies an encoding declaration. Returns the decoder that must be read from now on, or
  // nullptr when this decoder stays in use (an auto-detecting decoder replaces its delegate
  // itself). Raises UnsupportedEncodingError for an unknown name.
  virtual std::unique_ptr<ByteDecoder> switchTo(std::u16string_view name);
};

// Normalises a charset name ("utf_8" -> "UTF-8") or takes the charset parameter of a MIME type
// ("text/xml; charset=utf-8" -> "UTF-8"; a MIME type without one gives "AUTODETECT").
std::u16string charsetName(std::u16string_view text);

// A decoder for the named charset (normalised by charsetName first): "AUTODETECT", "US-ASCII",
// "ISO-8859-1", "ISO-8859-2", "UTF-8", "UTF8", "UTF-16", "ISO-10646-UCS-2", "UTF-16LE",
// "UTF-16BE", "UTF-32", "ISO-10646-UCS-4", "UTF-32BE", "UTF-32LE". Anything else raises
// UnsupportedEncodingError carrying the normalised name.
std::unique_ptr<ByteDecoder> decoderFor(std::u16string_view name, ByteSource& source);
// The auto-detecting decoder: byte-order marks and zero bytes pick UTF-8, UTF-16 or UTF-32.
std::unique_ptr<ByteDecoder> autoDetectDecoder(ByteSource& source);

// Reads a decoder to the end of its input.
std::u16string readAll(ByteDecoder& decoder);

// Estimates the charset of raw bytes: "UTF8" when they are well-formed UTF-8, else "Cp1252" when
// a byte lies in 0x80..0x9F, else "8859_1". The `count` bytes start at `start` and wrap around
// the end of the `length`-byte array (a ring buffer's readable bytes).
std::u16string estimateCharset(const std::uint8_t* bytes, std::size_t length, std::size_t start, std::size_t count);
std::u16string estimateCharset(std::string_view bytes);

// Whole-string conversions for "UTF-8", "UTF8", "ISO-8859-1", "8859_1", "ASCII", "US-ASCII",
// "UTF-16LE" and "UTF-16BE" (any case). UTF-8 decoding is tolerant: malformed sequences become
// U+FFFD. One-byte charsets keep the low 8 bits of each unit when encoding. Other names raise
// UnsupportedEncodingError.
std::string encode(std::u16string_view text, std::u16string_view name);
std::u16string decode(std::string_view bytes, std::u16string_view name);

// The charset of encodeDefault/decodeDefault for text that is not pure 7-bit.
inline constexpr char16_t kDefaultCharset[] = u"UTF8";
std::string encodeDefault(std::u16string_view text);
std::u16string decodeDefault(std::string_view bytes);

}  // namespace fero
