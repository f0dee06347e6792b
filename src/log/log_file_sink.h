// The log file sink: one UTF-8 file per run and kind in the working directory (or a configured
// one), rotated by size, with the oldest files of the same base name deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/recursive_lock.h"
#include "log/console_sink.h"
#include "log/log_format.h"
#include "log/log_sink.h"

namespace fero {

struct FileSinkSettings {
  bool noDate = false;
  std::int64_t rotationSize = 536870912;  // characters; 0 or less: never rotate
  int rotationCount = 10;                 // files of one base name; 0 or less: never delete
  std::optional<std::u16string> logPath;  // directory; "\" is appended
};

// An open log file: buffers UTF-8 text and raises IoError when writing fails.
class LogFileWriter {
 public:
  virtual ~LogFileWriter() = default;
  virtual void write(std::u16string_view text) = 0;
  virtual void flush() = 0;
};

// The file system and clock the sink works with.
class LogFileSystem {
 public:
  virtual ~LogFileSystem() = default;
  // Creates (truncate) or appends to the file; raises IoError when it cannot be opened.
  virtual std::unique_ptr<LogFileWriter> open(const std::u16string& path, bool truncate) = 0;
  // Names (not paths) in the directory ("" is the working directory) that begin with prefix.
  virtual std::vector<std::u16string> list(const std::u16string& directory, std::u16string_view prefix) = 0;
  // False when the name could not be deleted.
  virtual bool remove(const std::u16string& path) = 0;
  // Raises IoError when the directory cannot be made.
  virtual void createDirectory(const std::u16string& directory) = 0;
  virtual std::u16string absolutePath(const std::u16string& directory) = 0;
  // Wall clock, milliseconds since 1970.
  virtual std::int64_t now() = 0;
};

// "a".."z", "aa".."zz", "aaa"...: sorts like the index when names are compared by segments.
std::u16string letterIndex(std::uint64_t index);
// "log_" + kind name + "_" + build name.
std::u16string logBaseName(LogKind kind, std::u16string_view buildName);
// Directory + base name + date part + index part + ".txt".
std::u16string logFileName(const FileSinkSettings& settings, LogKind kind, std::u16string_view buildName,
                           std::int64_t startTime, std::int64_t creationTime, std::uint64_t index);
// Names split at "_", compared segment by segment: shorter segments first, then code units.
bool logNameLess(std::u16string_view a, std::u16string_view b);

class LogFileSnd : public LogSink {
 public:
  // Opens the first file at once (truncating an existing file of that name).
  LogFileSnd(LogSinkHost& host, LogFileSystem& files, LogKind kind, std::int64_t startTime,
             std::int64_t creationTime, std::u16string buildName, std::unique_ptr<LogFormatter> formatter,
             FileSinkSettings settings, DecoderLoader loader, std::int64_t timeOffset = 0);
  ~LogFileSnd() override;

  void write(const LogRecord& record) override;
  void close() override;

  const std::u16string& currentFileName() const { return fileName_; }

 private:
  bool open(bool first);
  void deleteOldFiles();
  void closeFile();
  std::u16string directory() const;

  LogSinkHost& host_;
  LogFileSystem& files_;
  LogKind kind_;
  std::int64_t startTime_;
  std::int64_t creationTime_;
  std::u16string buildName_;
  std::unique_ptr<LogFormatter> formatter_;
  FileSinkSettings settings_;
  DecoderLoader loader_;
  std::int64_t timeOffset_;

  bool active_ = true;
  std::u16string buffer_;
  std::unique_ptr<LogDecoder> decoder_;
  bool decoderTried_;
  std::unique_ptr<LogFileWriter> writer_;
  std::u16string fileName_;
  std::uint64_t fileIndex_ = 0;
  std::int64_t charactersWritten_ = 0;
  std::optional<std::int64_t> lastOpening_;
  std::int64_t lastFlush_ = 0;
  RecursiveLock lock_;
};

}  // namespace fero
