/*
 * Formats the emergency crash report piece by piece, handing each fragment straight to the output
 * callback with its context rather than building a string. Numbers are formatted into the writer's
 * digits_ buffer and then emitted. That buffer is shared scratch space, so each number call
 * finishes its output before it returns. The line methods combine text, the number forms and
 * lineBreak into fixed report lines. moduleLine instead starts with its line break, so a module
 * list ends only when the caller adds one. Strings that come from outside, such as the collector's
 * message and module names, are read only up to a fixed cap.
 */
#include "log/crash_report.h"

namespace fero {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// Counts bytes up to the terminator by hand, so the text must be terminated.
std::size_t lengthOf(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

}  // namespace

void CrashReportWriter::text(const char* text) { this->text(text, lengthOf(text)); }

void CrashReportWriter::text(const char* text, std::size_t length) {
  // Zero-length pieces are dropped, so the output callback never receives an empty write.
  if (length > 0) output_(context_, text, length);
}

// Fills from the last position backwards, taking the low nibble each step, so digits above
// `digits` are cut off: hexFixed(0x12345, 4) writes "2345" and hexFixed(0x2A, 8) writes
// "0000002A". `digits` must fit in the 24-character buffer.
void CrashReportWriter::hexFixed(std::uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    digits_[i] = kHexDigits[value & 0xF];
    value >>= 4;
  }
  text(digits_, static_cast<std::size_t>(digits));
}

// The do-while emits at least one digit, so zero prints "0". Trailing zeros are kept: 0xABC0
// collects "0CBA" in reverse, which is then copied out as "ABC0". Sixteen slots hold any 64-bit
// value.
void CrashReportWriter::hexShort(std::uint64_t value) {
  int length = 0;
  char reversed[16];
  do {
    reversed[length++] = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int i = 0; i < length; ++i) digits_[i] = reversed[length - 1 - i];
  text(digits_, static_cast<std::size_t>(length));
}

void CrashReportWriter::decimal(std::int64_t value) {
  // Negates in unsigned arithmetic, so the most negative value still gets its magnitude of 2^63.
  // Twenty reversed digits plus the sign fit in the 24-character buffer.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char reversed[20];
  int length = 0;
  do {
    reversed[length++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int at = 0;
  if (value < 0) digits_[at++] = '-';
  while (length > 0) digits_[at++] = reversed[--length];
  text(digits_, static_cast<std::size_t>(at));
}

void CrashReportWriter::utf8(const char16_t* message, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t c = message[i];
    // A high surrogate followed by a low surrogate is combined, consuming both: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && message[i + 1] >= 0xDC00 && message[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (message[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    char bytes[4];
    std::size_t count;
    // Picks one to four bytes by code point range; U+00FC gives 0xC0|0x03 = C3 and 0x80|0x3C = BC.
    if (c < 0x80) {
      bytes[0] = static_cast<char>(c);
      count = 1;
    } else if (c < 0x800) {
      bytes[0] = static_cast<char>(0xC0 | (c >> 6));
      bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
      count = 2;
    } else if (c < 0x10000) {
      bytes[0] = static_cast<char>(0xE0 | (c >> 12));
      bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
      count = 3;
    } else {
      bytes[0] = static_cast<char>(0xF0 | (c >> 18));
      bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
      count = 4;
    }
    text(bytes, count);
  }
}

void CrashReportWriter::header() {
  text("FeroNRT emergency dump from setupwinbase (noHttpLog) 1010111\r\n");
  text("======================\r\n");
}

void CrashReportWriter::threadLine(std::uint32_t threadId) {
  text("In thread: ");
  hexFixed(threadId, 8);
  lineBreak();
}

void CrashReportWriter::exceptionCodeLine(std::uint32_t code) {
  text("Exception code: ");
  hexFixed(code, 8);
  lineBreak();
}

void CrashReportWriter::parameterLine(std::uintptr_t value) {
  text("Exception parameter: ");
  hexFixed(value, kAddressDigits);
  lineBreak();
}

// Both arrays hold exactly four entries. Pairs are separated by two spaces, and the line ends
// after the last pair.
void CrashReportWriter::registerLine(const char* const names[4], const std::uintptr_t values[4]) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text("  ");
    text(names[i]);
    text(" = ");
    hexFixed(values[i], kAddressDigits);
  }
  lineBreak();
}

void CrashReportWriter::frameLine(std::uintptr_t address, std::uintptr_t programBase, std::uintptr_t programSize) {
  // Checking by subtraction avoids overflow in base + size. The image's end is exclusive: with
  // base 0x400000 and size 0x10000, address 0x410000 prints as an absolute address.
  if (address >= programBase && address - programBase < programSize) {
    text("  at @+0x");
    hexShort(address - programBase);
  } else {
    text("  at 0x");
    hexFixed(address, kAddressDigits);
  }
  lineBreak();
}

void CrashReportWriter::deobfuscationLine() {
  text("(Deobfuscation file: win32_i386_ansi:setupwinbase-1010111.nrtmap)\r\n");
}

void CrashReportWriter::errorLines(int typeNumber, const char16_t* message, std::size_t length, bool outOfMemory) {
  text("ferovane.NRT");
  decimal(typeNumber);
  lineBreak();
  // For out-of-memory errors only the type line is written, and the message is never read, so it
  // may be null with length 0.
  if (outOfMemory) return;
  utf8(message, length);
  lineBreak();
}

void CrashReportWriter::gcPanicLines(std::uint32_t lastError, const char* message) {
  text("Last error code: ");
  hexFixed(lastError, 8);
  lineBreak();
  text("GC panic: ");
  std::size_t length = 0;
  while (length < kMaxGcMessage && message[length] != '\0') ++length;
  text(message, length);
  lineBreak();
}

void CrashReportWriter::moduleLine(std::uintptr_t base, std::uintptr_t size, const char* name, bool program,
                                   std::uintptr_t faultAddress) {
  // The line break comes first, which is why the list header has none of its own; the last module
  // line is ended by the caller.
  text("\r\n  ");
  hexFixed(base, kAddressDigits);
  text("..");
  // The end shown is inclusive: base 0x7C800000 with size 0x1000 prints 7C800FFF.
  hexFixed(base + size - 1, kAddressDigits);
  text(": ");
  std::size_t length = 0;
  while (length < kMaxModuleName && name[length] != '\0') ++length;
  text(name, length);
  // The program's own image gets only the "= @" marker, even when the fault address lies inside
  // it.
  if (program) {
    text(" = @");
  } else if (faultAddress >= base && faultAddress - base < size) {
    text(" <- here is ");
    hexFixed(faultAddress, kAddressDigits);
  }
}

}  // namespace fero
