// The logging entry that every component calls. The logger proper (log/) installs itself
// as the handler at start-up; until then, and in programs without a logger, records are dropped.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/text_part.h"

namespace fero {

class Error;

// Level word: bits 0-6 hold the level number, higher bits are flags.
using LogLevel = std::uint32_t;
inline constexpr LogLevel kLogError = 5;
inline constexpr LogLevel kLogWarning = 10;
inline constexpr LogLevel kLogProblem = 12;
inline constexpr LogLevel kLogInfo = 15;
inline constexpr LogLevel kLogDebug = 20;
inline constexpr LogLevel kLogUnimportant = 100;

// A message object whose text is produced only when a record is written; producing it may
// fail, and the logger then writes a note about the failure instead.
class LogObject {
 public:
  virtual ~LogObject() = default;
  virtual std::u16string logText() const = 0;
};

// One call's content: a text message, an error object, another object, or none of them
// (printed as "(null)").
struct LogCall {
  bool hasText = false;
  std::u16string_view text;
  const Error* error = nullptr;
  const LogObject* object = nullptr;
  std::u16string_view description;
  LogLevel level = kLogInfo;
  std::u16string_view group;
};

using LogHandler = void (*)(const LogCall& call);
void setLogHandler(LogHandler handler);

void log(std::u16string_view message, LogLevel level = kLogInfo, std::u16string_view group = u"");
// A message given in parts, joined only when there is a handler to take it: one call at each
// place that logs instead of a message built there.
void log(std::initializer_list<TextPart> parts, LogLevel level, std::u16string_view group);
// A message that is one ASCII literal.
template <std::size_t N>
void log(const char (&message)[N], LogLevel level = kLogInfo, std::u16string_view group = u"") {
  log({TextPart(message)}, level, group);
}
// An error with a description; its stack trace is printed by the logger.
void log(const Error& error, std::u16string_view description, LogLevel level, std::u16string_view group);
void log(const LogObject& object, LogLevel level = kLogInfo, std::u16string_view group = u"");

}  // namespace fero
