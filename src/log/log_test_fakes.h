// In-memory console, file system and clock for the logger's portable tests.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "log/logger.h"

namespace fero::testing {

struct FakeConsole : ConsoleStreams {
  // The events record order, so a test can check whether a flush came before or after a write.
  std::u16string out, err, events;  // events: "o" write out, "e" write err, "O"/"E" flushes
  void writeOut(std::u16string_view text) override { out += text; events += u'o'; }
  void writeErr(std::u16string_view text) override { err += text; events += u'e'; }
  void flushOut() override { events += u'O'; }
  void flushErr() override { events += u'E'; }
};

struct FakeFiles : LogFileSystem {
  std::map<std::u16string, std::u16string> contents;  // path -> text written (flushed or not)
  // The empty directory is known from the start, so paths without a backslash can be opened.
  std::set<std::u16string> directories{u""};
  std::vector<std::u16string> opened;                 // "+path" truncating, ">path" appending
  std::set<std::u16string> undeletable;
  // Both the fixture's wall clock and now() read this value; a test may change it to move time.
  std::int64_t clock = 1298970902048;
  std::set<std::u16string> uncreatable;
  // Each counted write throws IoError 112 and marks its writer failed; nothing of that write is
  // stored.
  int failingWrites = 0;     // the next writes that fail
  int useAfterFailure = 0;   // writes or flushes that reached a writer after it had failed
  int flushes = 0;

  // Holds a reference to the fake, which must outlive every writer it opens.
  struct Writer : LogFileWriter {
    FakeFiles& files;
    std::u16string path;
    Writer(FakeFiles& f, std::u16string p) : files(f), path(std::move(p)) {}
    bool failed = false;
    void write(std::u16string_view text) override {
      if (failed) ++files.useAfterFailure;
      if (files.failingWrites > 0) {
        --files.failingWrites;
        failed = true;
        throw IoError(112, u"There is not enough space on the disk.", path);
      }
      files.contents[path] += text;
    }
    void flush() override {
      if (failed) ++files.useAfterFailure;
      ++files.flushes;
    }
  };

  static std::u16string directoryOf(const std::u16string& path) {
    std::size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? u"" : path.substr(0, slash);
  }
  std::unique_ptr<LogFileWriter> open(const std::u16string& path, bool truncate) override {
    // The directory is everything before the last backslash, and it must be in directories.
    if (directories.count(directoryOf(path)) == 0) throw IoError(3, u"The system cannot find the path specified.", path);
    opened.push_back((truncate ? u"+" : u">") + path);
    if (truncate) contents[path].clear();
    else contents[path];
    return std::make_unique<Writer>(*this, path);
  }
  std::vector<std::u16string> list(const std::u16string& directory, std::u16string_view prefix) override {
    std::vector<std::u16string> names;
    for (const auto& [path, text] : contents) {
      // The name is the path after the directory, kept only when it has no backslash left and
      // starts with the prefix. So the directory must be empty or end in a backslash: with "logs",
      // the remainder of logs\a.txt still starts with one. min() keeps substr in range for paths
      // shorter than the directory.
      std::u16string name = directory.empty() ? path : path.substr(std::min(path.size(), directory.size()));
      if (path.compare(0, directory.size(), directory) == 0 && name.find(u'\\') == std::u16string::npos &&
          name.compare(0, prefix.size(), prefix) == 0)
        names.push_back(name);
    }
    return names;
  }
  bool remove(const std::u16string& path) override {
    // An undeletable path reports failure and keeps its text.
    if (undeletable.count(path) != 0) return false;
    return contents.erase(path) != 0;
  }
  void createDirectory(const std::u16string& directory) override {
    if (uncreatable.count(directory) != 0) throw IoError(5, u"Access is denied.", directory);
    directories.insert(directory);
  }
  std::u16string absolutePath(const std::u16string& directory) override { return u"C:\\work\\" + directory; }
  std::int64_t now() override { return clock; }
};

// A logger over the fakes whose clock is the file system's clock.
struct LoggerFixture {
  // LoggerServices takes plain function pointers, so the capture-free lambdas reach the fake clock
  // through this static. For that reason only one fixture may exist at a time.
  static inline FakeFiles* current = nullptr;
  FakeConsole console;
  FakeFiles files;
  std::unique_ptr<Logger> logger;

  explicit LoggerFixture(std::u16string programName = u"") {
    current = &files;
    LoggerServices services;
    services.wallClock = [] { return current->clock; };
    services.threadName = [] { return std::u16string(u"Main"); };
    services.contextName = [] { return std::u16string(u"defbr"); };
    services.systemVersion = [] { return std::u16string(u"6.1.7601.2.Service Pack 1"); };
    services.processId = []() -> std::uint32_t { return 4242; };
    services.console = &console;
    services.files = &files;
    // The program's start time equals the fake clock, so file names use its value.
    services.startTime = files.clock;
    services.programName = std::move(programName);
    logger = std::make_unique<Logger>(services);
  }
  ~LoggerFixture() { current = nullptr; }
};

}  // namespace fero::testing
