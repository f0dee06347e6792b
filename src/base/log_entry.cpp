/*
 * Keeps one process-wide handler pointer and turns each log overload's arguments into a LogCall
 * passed to it; with no handler set, every overload returns at once and builds nothing.
 */
#include "base/log_entry.h"

#include "base/values.h"

namespace fero {

namespace {
LogHandler gHandler = nullptr;
}

void setLogHandler(LogHandler handler) { gHandler = handler; }

void log(std::u16string_view message, LogLevel level, std::u16string_view group) {
  if (gHandler == nullptr) return;
  LogCall call;
  // hasText marks this as a text message, so an empty message stays distinct from a call carrying
  // nothing.
  call.hasText = true;
  call.text = message;
  call.level = level;
  call.group = group;
  gHandler(call);
}

void log(std::initializer_list<TextPart> parts, LogLevel level, std::u16string_view group) {
  if (gHandler == nullptr) return;
  // Checking first means concat never joins parts that would be dropped.
  log(concat(parts), level, group);
}

void log(const Error& error, std::u16string_view description, LogLevel level, std::u16string_view group) {
  if (gHandler == nullptr) return;
  LogCall call;
  call.error = &error;
  call.description = description;
  call.level = level;
  call.group = group;
  gHandler(call);
}

void log(const LogObject& object, LogLevel level, std::u16string_view group) {
  if (gHandler == nullptr) return;
  LogCall call;
  call.object = &object;
  call.level = level;
  call.group = group;
  gHandler(call);
}

}  // namespace fero
