/*
 * Byte decoders pull one byte at a time from a ByteSource and return UTF-16 units, with
 * PendingUnit holding the low surrogate of a code point above U+FFFF until the next read.
 * AutoDetectDecoder looks at the first bytes (byte-order marks, zero bytes, 7-bit bytes), then
 * creates and owns a concrete decoder and forwards every later read to it. While canSwitch is
 * still true, switchTo lets an encoding declaration replace that choice. decoderFor maps a
 * normalised charset name to one of these decoders. Separately, estimateCharset guesses a charset
 * for raw bytes, and encode and decode convert whole strings for a smaller set of names without
 * the streaming classes.
 */
#include "base/codecs.h"

#include <array>
#include <optional>

#include "base/utf8.h"
#include "base/values.h"

namespace fero {

namespace {

// Every decoding failure is a ParseError without position. The numeric form prints the offending
// value in decimal, so byte 0xE9 gives "Not 7-bit ASCII: 233".
[[noreturn]] void fail(TextPart message) { throw ParseError(concat({message})); }
[[noreturn]] void fail(TextPart message, std::uint64_t value) {
  throw ParseError(concat({message, toDecimal(static_cast<std::int64_t>(value))}));
}

// Only ASCII a..z are upper-cased, so charset names compare case-insensitively in ASCII alone.
char16_t upperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// These are the Unicode space separators. Tabs and other controls are not among them and are
// handled by trimControls instead.
bool isSpaceSeparator(char16_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Code points above U+FFFF go out as a surrogate pair: the high unit now, the low one next.
class PendingUnit {
 public:
  // A pending value of 0 means none; that is unambiguous because a low surrogate always lies in
  // 0xDC00..0xDFFF.
  bool has() const { return pending_ != 0; }
  int take() {
    int unit = pending_;
    pending_ = 0;
    return unit;
  }
  // U+1F600 becomes 0xF600 after the subtraction. The high unit is 0xD800 + 0x3D = 0xD83D,
  // returned now, and the low unit is 0xDC00 + 0x200 = 0xDE00, kept for the next read.
  int deliver(std::uint32_t codePoint) {
    if (codePoint < 0x10000) return static_cast<int>(codePoint);
    codePoint -= 0x10000;
    pending_ = static_cast<int>(0xDC00 + (codePoint & 0x3FF));
    return static_cast<int>(0xD800 + (codePoint >> 10));
  }

 private:
  int pending_ = 0;
};

// A byte that must come because a character has begun.
int byteInCharacter(ByteSource& source) {
  // The end of input is only legal between characters. Here a character has started, so it is an
  // error rather than kEndOfInput.
  int b = source.readByte();
  if (b == kEndOfInput) fail("EOF in the middle of a character");
  return b;
}

class AsciiDecoder : public ByteDecoder {
 public:
  explicit AsciiDecoder(ByteSource& source) : source_(source) {}
  int read() override {
    int b = source_.readByte();
    // kEndOfInput (-1) is not above 127, so it passes through as the end of input.
    if (b > 127) fail("Not 7-bit ASCII: ", b);
    return b;
  }

 private:
  ByteSource& source_;
};

// Upper halves (0xA0..0xFF) of the ISO-8859 parts that are supported, indexed by part number.
constexpr std::array<char16_t, 96> kLatin2Upper = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164,
    0x0179, 0x00AD, 0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170,
    0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// The Latin-1 upper half maps each byte to the code point of the same value. It is built once on
// first use, and any part other than 1 or 2 raises UnsupportedEncodingError, e.g. "ISO_8859_5".
const std::array<char16_t, 96>* latinUpperTable(int part) {
  static const std::array<char16_t, 96> latin1 = [] {
    std::array<char16_t, 96> table{};
    for (int i = 0; i < 96; ++i) table[i] = static_cast<char16_t>(0xA0 + i);
    return table;
  }();
  switch (part) {
    case 1:
      return &latin1;
    case 2:
      return &kLatin2Upper;
    default:
      throw UnsupportedEncodingError(concat({"ISO_8859_", toDecimal(part)}));
  }
}

class LatinDecoder : public ByteDecoder {
 public:
  LatinDecoder(ByteSource& source, int part) : source_(source), upper_(*latinUpperTable(part)) {}
  int read() override {
    int b = source_.readByte();
    // Bytes 0x80..0x9F are rejected. 0xA0..0xFF index the table at b - 160, so 0xE9 in part 1
    // gives table[73] = U+00E9. kEndOfInput falls under the first test and is returned as is.
    if (b < 128) return b;
    if (b < 160) fail("Invalid ISO-8859-X byte: ", b);
    return upper_[b - 160];
  }

 private:
  ByteSource& source_;
  const std::array<char16_t, 96>& upper_;
};

class Utf8Decoder : public ByteDecoder {
 public:
  Utf8Decoder(ByteSource& source, bool maySwitch) : source_(source), maySwitch_(maySwitch) {}

  int read() override {
    // A waiting low surrogate must come out before any new byte is read.
    if (pending_.has()) return pending_.take();
    int b = source_.readByte();
    if (b == kEndOfInput) return kEndOfInput;
    return readStartingWith(b);
  }

  // Decodes the character whose first byte has already been taken from the source.
  int readStartingWith(int first) {
    // Lead bytes 0x80..0xBF are continuations, and 0xF8 and above start no sequence. For each
    // length, smallest is the least value that needs that many bytes, so anything below it is
    // overlong.
    if (first < 128) return first;
    int extra;
    std::uint32_t smallest;
    std::uint32_t value;
    if (first < 192) {
      fail("Illegal UTF-8 start ", first);
    } else if (first < 224) {
      extra = 1, smallest = 0x80, value = first & 0x1F;
    } else if (first < 240) {
      extra = 2, smallest = 0x800, value = first & 0x0F;
    } else if (first < 248) {
      extra = 3, smallest = 0x10000, value = first & 0x07;
    } else {
      fail("Illegal UTF-8 start ", first);
    }
    for (int i = 0; i < extra; ++i) {
      int b = source_.readByte();
      if (b == kEndOfInput) fail("EOF in the middle of an UTF sequence");
      if (b < 128 || b > 191) fail("Illegal UTF-8 continuation ", b);
      // Each continuation adds 6 bits. C1 81 gives (0x01 << 6) | 0x01 = 65 < 0x80, and F4 90 80 80
      // gives 0x110000.
      value = (value << 6) | (b & 0x3F);
    }
    // This is cleared once any multi-byte sequence is read, even one that then fails the checks
    // below. From here on an encoding declaration no longer changes the decoding.
    maySwitch_ = false;
    // The two-byte form of 0 is how some writers embed a NUL; it is accepted.
    if (value < smallest && !(extra == 1 && value == 0)) fail("Overlong UTF-8 encoding of ", value);
    // This also catches lead bytes 0xF5..0xF7, whose values can reach 0x1FFFFF.
    if (value > 0x10FFFF) fail("Non-unicode codepoint ", value);
    return pending_.deliver(value);
  }

  bool canSwitch() const override { return maySwitch_; }

  // The new decoder reads the same source from where this one stopped. Bytes already decoded are
  // not reread, and the caller must continue with the returned decoder.
  std::unique_ptr<ByteDecoder> switchTo(std::u16string_view name) override {
    if (!maySwitch_) return nullptr;
    return decoderFor(name, source_);
  }

 private:
  ByteSource& source_;
  bool maySwitch_;
  PendingUnit pending_;
};

class Utf16Decoder : public ByteDecoder {
 public:
  Utf16Decoder(ByteSource& source, bool bigEndian) : source_(source), bigEndian_(bigEndian) {}
  int read() override {
    int first = source_.readByte();
    if (first == kEndOfInput) return kEndOfInput;
    int second = byteInCharacter(source_);
    // Units are returned as read, with no pairing or checking of surrogates, so LE bytes 3D D8 00
    // DE come out as D83D and then DE00.
    return bigEndian_ ? first << 8 | second : second << 8 | first;
  }

 private:
  ByteSource& source_;
  bool bigEndian_;
};

class Utf32Decoder : public ByteDecoder {
 public:
  Utf32Decoder(ByteSource& source, bool bigEndian) : source_(source), bigEndian_(bigEndian) {}
  int read() override {
    if (pending_.has()) return pending_.take();
    int first = source_.readByte();
    if (first == kEndOfInput) return kEndOfInput;
    std::uint32_t bytes[4] = {static_cast<std::uint32_t>(first), 0, 0, 0};
    for (int i = 1; i < 4; ++i) bytes[i] = static_cast<std::uint32_t>(byteInCharacter(source_));
    // LE 00 00 11 00 assembles 0x110000, which deliver rejects.
    std::uint32_t value = bigEndian_ ? bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3]
                                     : bytes[3] << 24 | bytes[2] << 16 | bytes[1] << 8 | bytes[0];
    return deliver(value);
  }

  // Delivers a code point that auto-detection assembled itself.
  int deliver(std::uint32_t value) {
    if (value > 0x10FFFF) fail("Non-unicode codepoint ", value);
    return pending_.deliver(value);
  }

 private:
  ByteSource& source_;
  bool bigEndian_;
  PendingUnit pending_;
};

class AutoDetectDecoder : public ByteDecoder {
 public:
  // The state records what detection already knows when no delegate exists. kAfterSevenBit means
  // one 7-bit byte was seen and the width is still open.
  enum State { kUndecided = 0, kAfterSevenBit = 1, kUtf16 = 3, kUtf32 = 4 };

  AutoDetectDecoder(ByteSource& source, int state) : source_(source), state_(state) {}

  int read() override {
    // Once a delegate exists, state_ is no longer consulted.
    if (delegate_) return delegate_->read();
    switch (state_) {
      case kUndecided:
        return readUndecided();
      case kAfterSevenBit:
        return readAfterSevenBit();
      case kUtf16:
        return readUtf16();
      case kUtf32:
        return readUtf32();
      default:
        throw Error(concat({"Stange autodetector state ", toDecimal(static_cast<std::int64_t>(state_))}));
    }
  }

  // Before a delegate exists, a declaration can still change everything. Afterwards it depends on
  // the delegate: a UTF-8 delegate started after a 7-bit first byte until its first multi-byte
  // sequence, never a UTF-16 or UTF-32 one.
  bool canSwitch() const override { return delegate_ ? delegate_->canSwitch() : true; }

  // The caller keeps reading this object, so nullptr is always returned. A replacement offered by
  // the delegate is installed here, and an unknown name throws from decoderFor before anything
  // changes.
  std::unique_ptr<ByteDecoder> switchTo(std::u16string_view name) override {
    if (delegate_) {
      if (auto replacement = delegate_->switchTo(name)) delegate_ = std::move(replacement);
      return nullptr;
    }
    std::unique_ptr<ByteDecoder> chosen = decoderFor(name, source_);
    // A declaration that itself auto-detects (AUTODETECT, UTF-16, UTF-32) only narrows the state,
    // and only while still undecided. Declaring UTF-16 before any read sets kUtf16, and 3C 00 is
    // then read as little-endian "<".
    if (auto* detector = dynamic_cast<AutoDetectDecoder*>(chosen.get())) {
      if (state_ == kUndecided) state_ = detector->state_;
    } else {
      delegate_ = std::move(chosen);
    }
    return nullptr;
  }

  int state() const { return state_; }

 private:
  // A zero first byte means big-endian: 00 41 picks UTF-16BE and returns 0x41, while 00 00 picks
  // UTF-32BE, with the code point completed from the next two bytes. A 7-bit byte is returned and
  // leaves the width open. FE FF and FF FE are marks that must be complete, and they are consumed,
  // not delivered. Any other byte 0x80 and above starts UTF-8 that can no longer switch, so EF BB
  // BF comes out as U+FEFF.
  int readUndecided() {
    int b = source_.readByte();
    if (b == kEndOfInput) return kEndOfInput;
    if (b == 0) {
      int c = byteInCharacter(source_);
      if (c != 0) {
        delegate_ = std::make_unique<Utf16Decoder>(source_, true);
        return c;
      }
      return startUtf32(true, byteInCharacter(source_) << 8 | byteInCharacter(source_));
    }
    if (b < 128) {
      state_ = kAfterSevenBit;
      return b;
    }
    if (b == 0xFE) {
      if (byteInCharacter(source_) != 0xFF) fail("Unrecognized byte-order mark");
      delegate_ = std::make_unique<Utf16Decoder>(source_, true);
      return delegate_->read();
    }
    if (b == 0xFF) {
      if (byteInCharacter(source_) != 0xFE) fail("Unrecognized byte-order mark");
      return readLittleEndian();
    }
    return startUtf8(false, b);
  }

  // 41 00 means a little-endian wide encoding. Any other byte settles on UTF-8 that may still
  // switch, because everything so far was 7-bit.
  int readAfterSevenBit() {
    int b = source_.readByte();
    if (b == kEndOfInput) return kEndOfInput;
    if (b == 0) return readLittleEndian();
    return startUtf8(true, b);
  }

  // After a little-endian mark, or a 7-bit byte followed by 0: a unit of 0 means UTF-32LE.
  int readLittleEndian() {
    int low = source_.readByte();
    if (low == kEndOfInput) {
      delegate_ = std::make_unique<Utf16Decoder>(source_, false);
      return kEndOfInput;
    }
    int unit = low | byteInCharacter(source_) << 8;
    if (unit != 0) {
      delegate_ = std::make_unique<Utf16Decoder>(source_, false);
      return unit;
    }
    delegate_ = std::make_unique<Utf32Decoder>(source_, false);
    return delegate_->read();
  }

  // The width is fixed at 16 bits, and the first unit decides the order. A leading zero byte means
  // BE. A little-endian unit below 256, or FEFF, means LE, and that unit is delivered (FF FE 41 00
  // gives U+FEFF then "A"). FFFE is a big-endian mark and is consumed. Anything else, e.g. 41 42,
  // cannot be placed.
  int readUtf16() {
    int b = source_.readByte();
    if (b == kEndOfInput) return kEndOfInput;
    int c = byteInCharacter(source_);
    if (b == 0) {
      delegate_ = std::make_unique<Utf16Decoder>(source_, true);
      return c;
    }
    int unit = b | c << 8;
    if (unit < 256 || unit == 0xFEFF) {
      delegate_ = std::make_unique<Utf16Decoder>(source_, false);
      return unit;
    }
    if (unit == 0xFFFE) {
      delegate_ = std::make_unique<Utf16Decoder>(source_, true);
      return delegate_->read();
    }
    fail("Cannot detect UTF-16 byte order");
  }

  // Two leading zero bytes mean BE. Otherwise the last two bytes must be zero for LE: 41 00 01 00
  // fails, and 41 00 00 00 gives "A".
  int readUtf32() {
    int b = source_.readByte();
    if (b == kEndOfInput) return kEndOfInput;
    int c = byteInCharacter(source_);
    if (b == 0 && c == 0) return startUtf32(true, byteInCharacter(source_) << 8 | byteInCharacter(source_));
    int d = byteInCharacter(source_);
    int e = byteInCharacter(source_);
    if (d != 0 || e != 0) fail("Cannot detect UTF-32 byte order");
    return startUtf32(false, b | c << 8);
  }

  // The reference is taken before ownership moves into delegate_, so the concrete deliver can
  // still be called. The decoder stays alive as the delegate.
  int startUtf32(bool bigEndian, int first) {
    auto decoder = std::make_unique<Utf32Decoder>(source_, bigEndian);
    Utf32Decoder& utf32 = *decoder;
    delegate_ = std::move(decoder);
    return utf32.deliver(static_cast<std::uint32_t>(first));
  }

  // The lead byte is already consumed, so decoding resumes through readStartingWith instead of
  // read.
  int startUtf8(bool maySwitch, int first) {
    auto decoder = std::make_unique<Utf8Decoder>(source_, maySwitch);
    Utf8Decoder& utf8 = *decoder;
    delegate_ = std::move(decoder);
    return utf8.readStartingWith(first);
  }

  ByteSource& source_;
  int state_;
  std::unique_ptr<ByteDecoder> delegate_;
};

bool isUtf8Continuation(std::uint8_t b) { return b >= 128 && b <= 191; }

// Names accepted by the whole-string conversions, upper-cased.
enum class WholeCharset { kUtf8, kOneByte, kUtf16Le, kUtf16Be };

// These names are matched after ASCII upper-casing only, with no charsetName step. So "UTF_8" and
// MIME types are rejected here, while "8859_1" is listed as such.
WholeCharset wholeCharset(std::u16string_view name) {
  std::u16string upper(name);
  for (char16_t& c : upper) c = upperAscii(c);
  if (upper == u"UTF-8" || upper == u"UTF8") return WholeCharset::kUtf8;
  if (upper == u"ISO-8859-1" || upper == u"8859_1" || upper == u"ASCII" || upper == u"US-ASCII") {
    return WholeCharset::kOneByte;
  }
  if (upper == u"UTF-16LE") return WholeCharset::kUtf16Le;
  if (upper == u"UTF-16BE") return WholeCharset::kUtf16Be;
  throw UnsupportedEncodingError(std::u16string(name));
}

bool isSevenBit(std::u16string_view text) {
  for (char16_t c : text) {
    if (c >= 128) return false;
  }
  return true;
}

bool isSevenBit(std::string_view bytes) {
  for (char b : bytes) {
    if (static_cast<std::uint8_t>(b) >= 128) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<ByteDecoder> ByteDecoder::switchTo(std::u16string_view) { return nullptr; }

// Text without ';' is a bare name: it is trimmed of controls and upper-cased. Text with ';' is
// treated as a MIME type: all space separators are removed, then the value after ";CHARSET=" is
// taken. For example, "text/xml;CharSet = \"x\"" becomes TEXT/XML;CHARSET="X" and yields X.
std::u16string charsetName(std::u16string_view text) {
  std::u16string name;
  if (text.find(u';') == std::u16string_view::npos) {
    for (char16_t c : trimControls(text)) name += upperAscii(c);
  } else {
    std::u16string squeezed;
    for (char16_t c : text) {
      if (!isSpaceSeparator(c)) squeezed += upperAscii(c);
    }
    static constexpr std::u16string_view kParameter = u";CHARSET=";
    std::size_t found = squeezed.find(kParameter);
    if (found == std::u16string::npos) return u"AUTODETECT";
    std::size_t begin = found + kParameter.size();
    // Without a later ';', end is npos, and substr clamps the length to the rest of the string.
    std::size_t end = squeezed.find(u';', begin);
    std::u16string_view value = trimControls(std::u16string_view(squeezed).substr(begin, end - begin));
    // Quotes are removed only when something lies between them, so a value of two quotes stays as
    // is.
    if (value.size() > 2 && value.front() == u'"' && value.back() == u'"') value = value.substr(1, value.size() - 2);
    name = value;
  }
  // The change from '_' to '-' applies to both forms, so "utf_8" becomes UTF-8.
  for (char16_t& c : name) {
    if (c == u'_') c = u'-';
  }
  return name;
}

// Every name passes through charsetName first. "text/xml" has no ';', so it is a bare name and
// raises UnsupportedEncodingError("TEXT/XML") instead of auto-detecting.
std::unique_ptr<ByteDecoder> decoderFor(std::u16string_view rawName, ByteSource& source) {
  std::u16string name = charsetName(rawName);
  if (name == u"AUTODETECT") return std::make_unique<AutoDetectDecoder>(source, AutoDetectDecoder::kUndecided);
  if (name == u"US-ASCII") return std::make_unique<AsciiDecoder>(source);
  if (name == u"ISO-8859-1") return std::make_unique<LatinDecoder>(source, 1);
  if (name == u"ISO-8859-2") return std::make_unique<LatinDecoder>(source, 2);
  if (name == u"UTF-8" || name == u"UTF8") return std::make_unique<Utf8Decoder>(source, false);
  if (name == u"UTF-16" || name == u"ISO-10646-UCS-2") {
    return std::make_unique<AutoDetectDecoder>(source, AutoDetectDecoder::kUtf16);
  }
  if (name == u"UTF-16LE") return std::make_unique<Utf16Decoder>(source, false);
  if (name == u"UTF-16BE") return std::make_unique<Utf16Decoder>(source, true);
  if (name == u"UTF-32" || name == u"ISO-10646-UCS-4") {
    return std::make_unique<AutoDetectDecoder>(source, AutoDetectDecoder::kUtf32);
  }
  if (name == u"UTF-32BE") return std::make_unique<Utf32Decoder>(source, true);
  if (name == u"UTF-32LE") return std::make_unique<Utf32Decoder>(source, false);
  throw UnsupportedEncodingError(name);
}

std::unique_ptr<ByteDecoder> autoDetectDecoder(ByteSource& source) {
  return std::make_unique<AutoDetectDecoder>(source, AutoDetectDecoder::kUndecided);
}

// A surrogate pair arrives over two reads and is appended unit by unit. A ParseError propagates
// and discards the text read so far.
std::u16string readAll(ByteDecoder& decoder) {
  std::u16string text;
  for (int unit = decoder.read(); unit != kEndOfInput; unit = decoder.read()) text += static_cast<char16_t>(unit);
  return text;
}

// The i-th byte is at (start + i) mod length. With length 4, start 3 and count 3, the indices are
// 3, 0, 1.
std::u16string estimateCharset(const std::uint8_t* bytes, std::size_t length, std::size_t start, std::size_t count) {
  auto at = [&](std::size_t i) { return bytes[(start + i) % length]; };
  bool wellFormed = true;
  bool hasC1 = false;
  std::size_t i = 0;
  while (i < count) {
    std::uint8_t b = at(i++);
    if (b >= 128 && b <= 159) hasC1 = true;
    // After the first malformation only the 0x80..0x9F check continues. For E2 82, the sequence
    // needs 2 more bytes but only 1 remains, so it is malformed; 0x82 then sets hasC1, giving
    // Cp1252. For E2 A2 the result is 8859_1.
    if (!wellFormed || b < 128) continue;
    // Only 0xC0..0xF4 start a sequence here, so a lone continuation byte or F5..FF marks the input
    // as malformed.
    std::size_t extra = b >= 192 && b <= 223 ? 1 : b >= 224 && b <= 239 ? 2 : b >= 240 && b <= 244 ? 3 : 0;
    if (extra == 0 || i + extra > count) {
      wellFormed = false;
      continue;
    }
    for (std::size_t k = 0; k < extra && wellFormed; ++k) {
      if (!isUtf8Continuation(at(i + k))) wellFormed = false;
    }
    if (wellFormed) {
      // Continuation bytes in 0x80..0x9F count as well, which matters only if a malformation
      // follows later.
      for (std::size_t k = 0; k < extra; ++k) hasC1 |= at(i + k) <= 159;
      i += extra;
    }
  }
  if (wellFormed) return u"UTF8";
  return hasC1 ? u"Cp1252" : u"8859_1";
}

std::u16string estimateCharset(std::string_view bytes) {
  return estimateCharset(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0, bytes.size());
}

std::string encode(std::u16string_view text, std::u16string_view name) {
  std::string bytes;
  switch (wholeCharset(name)) {
    case WholeCharset::kUtf8:
      return toUtf8(text);
    case WholeCharset::kOneByte:
      // Only the low 8 bits are kept, with no error: U+0141 becomes 0x41. ASCII is handled the
      // same way, so U+00E9 gives 0xE9.
      for (char16_t c : text) bytes += static_cast<char>(c & 0xFF);
      return bytes;
    case WholeCharset::kUtf16Le:
      // Units are written as they are, so a surrogate pair becomes four bytes in the same order.
      for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
      return bytes;
    case WholeCharset::kUtf16Be:
      for (char16_t c : text) bytes += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
      return bytes;
  }
  return bytes;
}

std::u16string decode(std::string_view bytes, std::u16string_view name) {
  std::u16string text;
  switch (wholeCharset(name)) {
    case WholeCharset::kUtf8:
      return fromUtf8(bytes);
    case WholeCharset::kOneByte:
      for (char b : bytes) text += static_cast<char16_t>(static_cast<std::uint8_t>(b));
      return text;
    case WholeCharset::kUtf16Le:
    case WholeCharset::kUtf16Be: {
      bool bigEndian = wholeCharset(name) == WholeCharset::kUtf16Be;
      // A trailing odd byte is no whole unit; it becomes U+FFFD like a truncated UTF-8 sequence.
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto first = static_cast<std::uint8_t>(bytes[i]);
        auto second = static_cast<std::uint8_t>(bytes[i + 1]);
        text += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
      }
      // 41 00 42 in UTF-16LE gives "A" and then U+FFFD.
      if (bytes.size() % 2 != 0) text += u'\uFFFD';
      return text;
    }
  }
  return text;
}

std::string encodeDefault(std::u16string_view text) {
  // Pure 7-bit text is copied unit by unit, which gives the same bytes as UTF-8.
  if (isSevenBit(text)) return std::string(text.begin(), text.end());
  return encode(text, kDefaultCharset);
}

std::u16string decodeDefault(std::string_view bytes) {
  if (isSevenBit(bytes)) return std::u16string(bytes.begin(), bytes.end());
  return decode(bytes, kDefaultCharset);
}

}  // namespace fero
