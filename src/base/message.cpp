/*
 * Builds shown texts for messages: LocalizedMessage looks its key up in a MessageTable and fills
 * the found format through formatMessage, falling back to a key-and-arguments text when the key is
 * absent, while FixedMessage returns its text as is. formatMessage does the %-substitution and
 * logs, without throwing, on malformed formats.
 */
#include "base/message.h"

#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"

namespace fero {

namespace {

// The level number stays 10; bit 7, above the level bits, is set as a flag.
constexpr LogLevel kFlaggedWarning = kLogWarning | 0x80;

// Joins with commas and no spaces: {"a","b"} gives "a,b", and an empty list gives an empty string.
std::u16string joined(const std::vector<std::u16string>& parts) {
  std::u16string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += u',';
    result += parts[i];
  }
  return result;
}

}  // namespace

LocalizedMessage::LocalizedMessage(TextPart key, std::optional<std::vector<std::u16string>> arguments)
    : key_(concat({key})), arguments_(std::move(arguments)) {}

LocalizedMessage::LocalizedMessage(TextPart key, std::u16string argument)
    : LocalizedMessage(key, std::vector<std::u16string>{std::move(argument)}) {}

LocalizedMessage::LocalizedMessage(TextPart key, std::u16string first, std::u16string second)
    : LocalizedMessage(key, std::vector<std::u16string>{std::move(first), std::move(second)}) {}

FixedMessage::FixedMessage(const char* asciiText) : text_(fromAscii(asciiText)) {}

std::u16string LocalizedMessage::describe() const {
  if (!arguments_) return key_;
  // Example: key "k" with arguments {"x","y"} gives "k x,y"; with a present but empty list it
  // gives "k " with a trailing space.
  return concat({key_, " ", joined(*arguments_)});
}

std::u16string LocalizedMessage::text(const MessageTable& table) const {
  auto found = table.find(key_);
  if (found == table.end()) {
    log({"Missing translation for ", key_}, kLogError, u"");
    return describe();
  }
  // A message made without arguments is formatted with none, so any %1 in the translation logs a
  // warning and adds nothing.
  return formatMessage(found->second, arguments_ ? *arguments_ : std::vector<std::u16string>{});
}

std::u16string formatMessage(const std::u16string& format, const std::vector<std::u16string>& arguments) {
  std::vector<std::optional<std::u16string>> present(arguments.begin(), arguments.end());
  return formatMessage(format, present);
}

std::u16string formatMessage(const std::u16string& format,
                             const std::vector<std::optional<std::u16string>>& arguments) {
  // Index 0 is the format itself; 1.. are the arguments.
  const std::size_t entries = arguments.size() + 1;
  std::u16string result;
  std::size_t highest = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    char16_t c = format[i];
    if (c != u'%') {
      result += c;
      continue;
    }
    // A lone trailing % is logged and dropped: "50%" gives "50".
    if (i + 1 == format.size()) {
      log({"Format ", format, " ends with a single %"}, kFlaggedWarning, u"StringMisc");
      break;
    }
    char16_t next = format[++i];
    std::size_t index;
    if (next == u'%') {
      result += u'%';
      continue;
    } else if (next >= u'0' && next <= u'9') {
      index = next - u'0';
    } else if (next >= u'a' && next <= u'z') {
      // Letters map to 10..35 in either case: %b and %B both take argument 11, the eleventh.
      index = 10 + (next - u'a');
    } else if (next >= u'A' && next <= u'Z') {
      index = 10 + (next - u'A');
    } else {
      // Any other character after % is skipped together with the %: "%-x" gives "x".
      continue;
    }
    if (index < entries) {
      if (index == 0) {
        result += format;
      } else {
        const auto& argument = arguments[index - 1];
        result += argument ? *argument : u"null";
      }
      if (index > highest) highest = index;
    } else {
      log({"Format ", format, " refer to argument larger than given."}, kFlaggedWarning, u"StringMisc");
    }
  }
  // Only the highest index used is compared: with arguments {"a","b"}, "%1" leaves highest at 1,
  // below 2, so the unused-arguments warning is logged.
  if (highest < arguments.size()) {
    log({"Too many (unused) arguments to format string: ", format}, kLogWarning, u"StringMisc");
  }
  return result;
}

}  // namespace fero
