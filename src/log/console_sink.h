// The console sink: records as short prefixed lines on standard output, errors (and records
// flagged 0x400) on standard error.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/recursive_lock.h"
#include "log/log_format.h"
#include "log/log_sink.h"

namespace fero {

// Standard output and standard error of the process.
class ConsoleStreams {
 public:
  virtual ~ConsoleStreams() = default;
  virtual void writeOut(std::u16string_view text) = 0;
  virtual void writeErr(std::u16string_view text) = 0;
  virtual void flushOut() = 0;
  virtual void flushErr() = 0;
};

// Loads the decoder of a build whose strings are coded. Raises an Error when the strings file
// is missing or malformed.
using DecoderLoader = std::unique_ptr<LogDecoder> (*)();

class ConsoleSnd : public LogSink {
 public:
  ConsoleSnd(LogSinkHost& host, ConsoleStreams& streams, ModuleLister modules, DecoderLoader loader,
             bool noStdout = false);

  void write(const LogRecord& record) override;
  void close() override {}

  void setNoStdout(bool noStdout) { noStdout_ = noStdout; }

 private:
  LogSinkHost& host_;
  ConsoleStreams& streams_;
  ConsoleFormatter formatter_;
  DecoderLoader loader_;
  std::unique_ptr<LogDecoder> decoder_;
  bool decoderTried_;
  bool noStdout_;
  std::u16string buffer_;
  RecursiveLock lock_;
};

// Shared by both sinks: the decoder once per sink, a failure reported in the sink's group.
std::unique_ptr<LogDecoder> loadDecoderOnce(bool& tried, DecoderLoader loader, LogSinkHost& host,
                                            std::u16string_view group);

}  // namespace fero
