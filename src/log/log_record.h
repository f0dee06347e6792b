// One diagnostic as the sinks receive it, with the names of its level word and log kind.
#pragma once

#include <cstdint>
#include <string>

#include "base/log_entry.h"

namespace fero {

class Error;

// Flag bits of the level word that the sinks interpret.
inline constexpr LogLevel kLogLevelMask = 0x7F;
inline constexpr LogLevel kLogFlagMarked = 0x80;       // set on some warnings; no effect on output
inline constexpr LogLevel kLogFlagToStderr = 0x400;    // console: standard error although no error
inline constexpr LogLevel kLogFlagFramed = 0x800;      // framed by lines of asterisks
inline constexpr LogLevel kLogFlagClockJump = 0x1000;  // clock-jump warnings; no effect on output
inline constexpr LogLevel kLogFlagIndent = 0x10000;    // continuation lines get one more space

// "ERROR", "WARNING", ... from bits 0-6; "UNDEFINED(<whole word>)" for other numbers.
std::u16string levelName(LogLevel level);

// Kind of a log instance; it appears in log file names. The installer's logger is NORMAL.
using LogKind = std::uint16_t;
inline constexpr LogKind kLogKindNormal = 1;
inline constexpr LogKind kLogKindStatistic = 3;
inline constexpr LogKind kLogKindSessionStat = 4;
std::u16string kindName(LogKind kind);

// Built once per call and only read afterwards. The pointers refer to the caller's objects,
// which outlive the record because a record is delivered before the log call returns.
struct LogRecord {
  std::int64_t sequence = 0;
  std::int64_t time = 0;  // milliseconds since 1970-01-01 00:00 UTC
  LogLevel level = kLogInfo;
  std::u16string threadName;
  std::u16string contextName;
  std::u16string group;
  std::u16string description;
  // The message: text ("(null)" when the caller passed none), or an object, or an error.
  std::u16string text;
  const LogObject* object = nullptr;
  const Error* error = nullptr;
};

}  // namespace fero
