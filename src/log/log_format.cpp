/*
 * Builds the text of log records for the console and file sinks. Each formatter appends a record's
 * body to a buffer, runs the decoder over it, then addLinePrefix puts a padded "[group context]  "
 * before every line and may frame the text. The file formatter also writes a header line first and
 * converts line breaks to "\r\n" at the end. Errors become stack traces through appendStackTrace,
 * with the module list fetched anew for each trace.
 */
#include "log/log_format.h"

#include <new>

#include "base/dates.h"
#include "base/error.h"
#include "base/utf8.h"
#include "base/values.h"

namespace fero {

namespace {

constexpr std::u16string_view kFrameText =
    u"*****************\r\n*****************\r\n*****************\r\n*****************\r\n";

// Digits are collected least significant first and appended in reverse; do-while writes "0" for
// zero, and the array holds two digits per byte of the value, e.g. 0x1234 yields "4321" and then
// "1234".
void appendHex(std::u16string& buffer, std::uintptr_t value) {
  static const char16_t digits[] = u"0123456789abcdef";
  char16_t text[2 * sizeof value];
  int length = 0;
  do {
    text[length++] = digits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (length > 0) buffer += text[--length];
}

void appendDecimal(std::u16string& buffer, std::int64_t value) { buffer += fromAscii(std::to_string(value)); }

// The message as text; a failing text form is reported inside the record instead.
void appendObject(std::u16string& buffer, const LogRecord& record, bool trim) {
  if (record.object == nullptr) {
    buffer += trim ? trimControls(record.text) : std::u16string_view(record.text);
    return;
  }
  std::u16string failure;
  try {
    std::u16string text = record.object->logText();
    buffer += trim ? trimControls(text) : std::u16string_view(text);
    return;
  } catch (const std::bad_alloc&) {
    failure = u"OOM";
  } catch (const Error& error) {
    failure = error.text();
  } catch (const std::exception& error) {
    failure = fromUtf8(error.what());
  }
  // No line break is written before the closing stars, so a failure text without its own line feed
  // runs into them ("OOM******").
  buffer += u"\n\n******\nWe got a throwable while logging an object:\n";
  buffer += failure;
  buffer += u"******\n\n";
}

// The insert follows every line feed, including a final one, so a trailing "\n" gets a prefixed
// empty line.
void insertAfterEveryLineFeed(std::u16string& buffer, std::u16string_view insert) {
  std::u16string result;
  result.reserve(buffer.size() + insert.size() * 4);
  for (char16_t c : buffer) {
    result += c;
    if (c == u'\n') result += insert;
  }
  buffer.swap(result);
}

}  // namespace

void appendStackTrace(std::u16string& buffer, const Error& error, const ModuleList& modules) {
  buffer += u"ferovane.NRT";
  appendDecimal(buffer, error.typeNumber());
  std::u16string message = error.text();
  if (!message.empty()) {
    buffer += u": ";
    buffer += message;
  }
  buffer += u"\r\n";
  const StackFrames& frames = error.frames();
  // No frame list prints one note, an empty list another; zero addresses inside a list are
  // skipped.
  if (!frames) {
    buffer += u"\t(No stacktrace available)\r\n";
  } else if (frames->empty()) {
    buffer += u"\t(Empty stacktrace)\r\n";
  } else {
    for (std::uintptr_t address : *frames) {
      if (address == 0) continue;
      buffer += u"\tat ";
      const LoadedModule* owner = nullptr;
      if (modules) {
        for (const LoadedModule& module : *modules) {
          // Written as a difference so base + size cannot overflow; a module is matched when base
          // <= address < base + size.
          if (address >= module.base && address - module.base < module.size) {
            owner = &module;
            break;
          }
        }
      }
      if (owner != nullptr) {
        buffer += owner->program ? std::u16string(u"@") : owner->name;
        buffer += u"+0x";
        appendHex(buffer, address - owner->base);
      } else {
        buffer += u"0x";
        appendHex(buffer, address);
      }
      buffer += u"\r\n";
    }
  }
  buffer += kDeobfuscationLine;
}

void addLinePrefix(std::u16string& buffer, std::u16string_view group, std::u16string_view context, LogLevel level,
                   const LogDecoder& decoder) {
  std::u16string prefix = u"[";
  prefix += group;
  // The decoder runs before padding, so widths count decoded text; longer group or context is
  // never cut.
  decoder.apply(prefix);
  if (prefix.size() < 11) prefix.append(11 - prefix.size(), u' ');
  prefix += context;
  decoder.apply(prefix);
  if (prefix.size() < 16) prefix.append(16 - prefix.size(), u' ');
  prefix += u"]  ";

  // Spaces are inserted before the prefix, so continuation lines read prefix then space, and the
  // first line gets none.
  if ((level & kLogFlagIndent) != 0) insertAfterEveryLineFeed(buffer, u" ");
  insertAfterEveryLineFeed(buffer, prefix);
  buffer.insert(0, prefix);

  if ((level & kLogFlagFramed) != 0) {
    buffer.insert(0, kFrameText);
    if (buffer.back() != u'\n') buffer += u'\n';
    buffer += kFrameText;
    // Dropping the last line feed leaves the sink's own line break to end the closing frame.
    buffer.pop_back();
  }
}

void normaliseLineBreaks(std::u16string& buffer) {
  std::u16string result;
  result.reserve(buffer.size() + 16);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    char16_t c = buffer[i];
    // The check reads the input, so an existing "\r\n" is kept and a lone "\r" stays.
    if (c == u'\n' && (i == 0 || buffer[i - 1] != u'\r')) result += u'\r';
    result += c;
  }
  buffer.swap(result);
}

void LogFormatter::appendTrace(std::u16string& buffer, const Error& error) const {
  // A null lister gives no modules, so frames print as raw addresses.
  ModuleList modules = modules_ != nullptr ? modules_() : std::nullopt;
  appendStackTrace(buffer, error, modules);
}

void ConsoleFormatter::format(const LogDecoder& decoder, std::u16string& buffer, const LogRecord& record,
                              std::int64_t) const {
  // For errors "Desc: " is written even when the description is empty; otherwise a blank
  // description is left out and the body is trimmed.
  if (record.error != nullptr) {
    buffer += u"Desc: ";
    buffer += record.description;
    buffer += u"\n";
    appendTrace(buffer, *record.error);
  } else {
    if (!trimControls(record.description).empty()) {
      buffer += record.description;
      buffer += u":\n";
    }
    appendObject(buffer, record, true);
  }
  decoder.apply(buffer);
  addLinePrefix(buffer, record.group, record.contextName, record.level, decoder);
}

void FileFormatter::format(const LogDecoder& decoder, std::u16string& buffer, const LogRecord& record,
                           std::int64_t offset) const {
  buffer += u"#:";
  appendDecimal(buffer, record.sequence);
  buffer += u" | ";
  // The offset is added before the time is split into date fields.
  formatDate(buffer, dateFields(record.time + offset), kLogTimePattern);
  buffer += u" | Level: ";
  buffer += levelName(record.level);
  buffer += u" | Thread: ";
  buffer += record.threadName;
  buffer += u" | Desc: ";
  buffer += record.description;
  buffer += u"\r\n";
  if (record.error != nullptr) {
    appendTrace(buffer, *record.error);
  } else {
    appendObject(buffer, record, false);
    // This line break produces the empty prefixed line that ends each file record.
    buffer += u"\r\n";
  }
  decoder.apply(buffer);
  addLinePrefix(buffer, record.group, record.contextName, record.level, decoder);
  // Normalising last also turns the line feeds the prefix step followed into "\r\n".
  normaliseLineBreaks(buffer);
}

}  // namespace fero
