// What a sink needs: the interface the logger delivers records through, and the way back into
// the logger for the sink's own reports.
#pragma once

#include <string_view>

#include "log/log_record.h"

namespace fero {

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogRecord& record) = 0;
  virtual void close() = 0;
};

// The logger as seen from a sink. Records logged here come back into the sink on the same
// thread while it still holds its lock.
class LogSinkHost {
 public:
  virtual ~LogSinkHost() = default;
  virtual void log(std::u16string_view message, LogLevel level, std::u16string_view group) = 0;
  virtual void writeStartupLines() = 0;
};

}  // namespace fero
