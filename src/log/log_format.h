// Turning a LogRecord into text: the console and file formatters, the line prefix that starts
// every line, the optional frame, and the stack trace text of an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_record.h"

namespace fero {

class Error;

// Rewrites coded strings inside log text in place.
class LogDecoder {
 public:
  virtual ~LogDecoder() = default;
  virtual void apply(std::u16string& buffer) const = 0;
};

// The decoder of builds whose strings are stored in plain form.
class NoopDecoder : public LogDecoder {
 public:
  void apply(std::u16string&) const override {}
};

// A module loaded in the process; the program's own module prints as "@".
struct LoadedModule {
  std::uintptr_t base = 0;
  std::uintptr_t size = 0;
  std::u16string name;
  bool program = false;
};
// Absent when the modules could not be listed; frames then print without module names.
using ModuleList = std::optional<std::vector<LoadedModule>>;
using ModuleLister = ModuleList (*)();

inline constexpr std::u16string_view kPlatformName = u"win32_i386_ansi";
inline constexpr std::u16string_view kDeobfuscationLine =
    u"(Deobfuscation file: win32_i386_ansi:setupwinbase-1010111.nrtmap)\r\n";

// Type line, one "\tat ..." line per frame, then the deobfuscation-file line.
void appendStackTrace(std::u16string& buffer, const Error& error, const ModuleList& modules);

// Inserts "[group     context]  " before every line; frames the text for flag 0x800.
void addLinePrefix(std::u16string& buffer, std::u16string_view group, std::u16string_view context, LogLevel level,
                   const LogDecoder& decoder);

// Every "\r\n" and lone "\n" becomes "\r\n"; a lone "\r" stays.
void normaliseLineBreaks(std::u16string& buffer);

class LogFormatter {
 public:
  // `modules` is asked once per stack trace; nullptr prints frames without module names.
  explicit LogFormatter(ModuleLister modules) : modules_(modules) {}
  virtual ~LogFormatter() = default;
  // Appends the record's text; `offset` milliseconds are added to the record time.
  virtual void format(const LogDecoder& decoder, std::u16string& buffer, const LogRecord& record,
                      std::int64_t offset) const = 0;

 protected:
  void appendTrace(std::u16string& buffer, const Error& error) const;

 private:
  ModuleLister modules_;
};

// Message (or description and stack trace) with the line prefix; no header.
class ConsoleFormatter : public LogFormatter {
 public:
  using LogFormatter::LogFormatter;
  void format(const LogDecoder& decoder, std::u16string& buffer, const LogRecord& record,
              std::int64_t offset) const override;
};

// Header line with sequence, time, level, thread and description, then the message.
class FileFormatter : public LogFormatter {
 public:
  using LogFormatter::LogFormatter;
  void format(const LogDecoder& decoder, std::u16string& buffer, const LogRecord& record,
              std::int64_t offset) const override;
};

}  // namespace fero
