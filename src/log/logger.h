// The process-wide logger: numbers every call, builds a LogRecord and hands it to the console
// sink and the log file sink. Silent until configured.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/log_entry.h"
#include "base/recursive_lock.h"
#include "base/xml_node.h"
#include "log/console_sink.h"
#include "log/log_file_sink.h"
#include "log/log_format.h"
#include "log/log_record.h"
#include "log/log_sink.h"

namespace fero {

// What the logger takes from the platform.
struct LoggerServices {
  // Wall clock, milliseconds since 1970.
  std::int64_t (*wallClock)() = nullptr;
  // Thread name ("Main" for the main thread, "" for unregistered threads) and context name.
  std::u16string (*threadName)() = nullptr;
  std::u16string (*contextName)() = nullptr;
  ModuleLister modules = nullptr;
  // The five values of the first start-up line: "major.minor.build.platform.servicepack".
  std::u16string (*systemVersion)() = nullptr;
  std::uint32_t (*processId)() = nullptr;
  DecoderLoader decoderLoader = nullptr;
  ConsoleStreams* console = nullptr;
  LogFileSystem* files = nullptr;
  // The program's start time, for file names.
  std::int64_t startTime = 0;
  // The program's name in its log files' names; empty: the installer's build name. A program
  // that the installer starts logs into the same folder, so its files must not pass for the
  // installer's.
  std::u16string programName;
};

// The settings of the logging configuration element.
struct LogConfig {
  bool consoleEnabled = false;
  bool fileEnabled = false;
  FileSinkSettings file;
};

class Logger : public LogSinkHost {
 public:
  static constexpr std::u16string_view kBuildName = u"setupwinbase";
  static constexpr std::int64_t kBuildTime = 1286803542762;

  Logger(LoggerServices services, LogKind kind = kLogKindNormal);
  ~Logger() override;

  // The one entry point; every form of fero::log() ends here.
  void log(const LogCall& call);
  void log(std::u16string_view message, LogLevel level, std::u16string_view group) override;

  // The element's "log" child: "console" and "file" with "enabled", the file's "nodate",
  // "rotationsize", "rotationcount" and "logpath". Without a "log" child nothing changes.
  // A value that does not parse raises ParseError.
  void configure(const XmlNodePtr& element);
  void configure(const LogConfig& config);
  // Builds the installer's element <e><log><console enabled=.../><file enabled=.../></log></e>.
  void configure(bool fileEnabled, bool consoleEnabled);
  void writeStartupLines() override;
  // Stops both sinks; later calls still take sequence numbers but write nothing.
  void shutdown();

  void setConsoleNoStdout(bool noStdout) { console_.setNoStdout(noStdout); }
  std::int64_t creationTime() const { return creationTime_; }
  // The current log file's name, "" without a file sink.
  std::u16string currentFileName();

 private:
  LoggerServices services_;
  LogKind kind_;
  std::int64_t creationTime_;
  std::int64_t sequence_ = 0;
  bool enabled_ = false;
  std::atomic<bool> consoleEnabled_{true};
  std::atomic<bool> fileEnabled_{false};
  ConsoleSnd console_;
  std::unique_ptr<LogFileSnd> file_;
  RecursiveLock stateLock_;
  RecursiveLock dispatchLock_;
};

}  // namespace fero
