// The decoder that maps coded strings in log text back to readable text, from a strings file.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "log/log_format.h"

namespace fero {

class LogDecode : public LogDecoder {
 public:
  // Name of the strings file that belongs to this build, looked up in the working directory.
  static constexpr std::u16string_view kStringsFileName = u"setupwinbase-1010111.strings";
  // Only the first 2 MiB of a strings file are read.
  static constexpr std::size_t kMaxFileBytes = 2097152;

  // Builds the table from the file's UTF-8 text; `sourceName` names the file in positions.
  // Badly formatted lines are logged (PROBLEM, "LogDecode") and skipped; codes of different
  // lengths or without a common prefix raise ParseError.
  LogDecode(std::u16string_view sourceName, std::string_view utf8Text);

  void apply(std::u16string& buffer) const override;

  std::size_t size() const { return table_.size(); }

 private:
  std::map<std::u16string, std::u16string> table_;
  std::size_t codeLength_ = 0;
  std::u16string prefix_;
};

// True when this build's literal strings are stored as they are written ("obar" sits at
// position 2 of "foobar"); only builds whose literals were replaced by codes need a decoder.
bool literalsArePlain();

}  // namespace fero
