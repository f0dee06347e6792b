// A log capture for tests: every log call made while it lives, as text, level and group.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/log_entry.h"

namespace fero::test {

struct CapturedLine {
  std::u16string text;  // the message, or for an error: description + " | " + the error's text
  LogLevel level;
  std::u16string group;
};

// Installs itself as the log handler and removes it again; one capture at a time.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    setLogHandler(&LogCapture::handle);
  }
  ~LogCapture() { setLogHandler(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<CapturedLine>& all() const { return lines(); }
  std::vector<std::u16string> texts() const {
    std::vector<std::u16string> result;
    for (const CapturedLine& line : lines()) result.push_back(line.text);
    return result;
  }
  // The lines whose text starts with the prefix.
  std::vector<std::u16string> startingWith(const std::u16string& prefix) const {
    std::vector<std::u16string> result;
    for (const CapturedLine& line : lines()) {
      if (line.text.compare(0, prefix.size(), prefix) == 0) result.push_back(line.text);
    }
    return result;
  }
  int count(const std::u16string& prefix) const { return static_cast<int>(startingWith(prefix).size()); }
  bool has(const std::u16string& prefix) const { return count(prefix) > 0; }
  void clear() { lines().clear(); }

 private:
  static std::vector<CapturedLine>& lines() {
    static std::vector<CapturedLine> captured;
    return captured;
  }
  static void handle(const LogCall& call) {
    std::u16string text(call.hasText ? call.text : call.description);
    if (!call.hasText && call.error != nullptr) text += u" | " + call.error->text();
    lines().push_back({std::move(text), call.level, std::u16string(call.group)});
  }
};

}  // namespace fero::test
