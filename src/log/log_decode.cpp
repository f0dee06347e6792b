/*
 * Parses a strings file of lines `"code" = "text";` into a map from code to text. While parsing it
 * tracks the single code length and the longest prefix every code shares. apply uses that prefix
 * to find candidate codes in a buffer and replaces each one found in the map. A later duplicate
 * code overwrites the earlier text.
 */
#include "log/log_decode.h"

#include <vector>

#include "base/error.h"
#include "base/source_position.h"
#include "base/utf8.h"
#include "base/values.h"

namespace fero {

namespace {

constexpr std::u16string_view kSeparator = u"\" = \"";

// CR, LF and CRLF each end a line, and CRLF counts once. A final line without a terminator is
// kept. The views point into `text`, which must outlive them.
std::vector<std::u16string_view> splitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

LogDecode::LogDecode(std::u16string_view sourceName, std::string_view utf8Text) {
  std::u16string text = fromUtf8(utf8Text);
  std::vector<std::u16string_view> lines = splitLines(text);
  bool first = true;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::u16string_view line = lines[n];
    SourcePosition where{std::u16string(sourceName), static_cast<int>(n + 1)};
    std::u16string position = where.text();
    if (startsWith(line, u"//")) continue;
    // The first " = " after the opening quote is taken as the separator.
    std::size_t separator = line.size() > 1 ? line.find(kSeparator, 1) : std::u16string_view::npos;
    // An entry needs an opening quote, a closing `";`, and a separator that ends before that
    // closing pair. For example, `"AB2"="two";` fails because it has no spaces around "=".
    bool entry = line.size() >= 3 && line[0] == u'"' && line.substr(line.size() - 2) == u"\";" &&
                 separator != std::u16string_view::npos && separator + kSeparator.size() <= line.size() - 2;
    if (!entry) {
      log({position, ": Bad format of line in strings file <", line, ">"}, kLogProblem, u"LogDecode");
      continue;
    }
    // Unescaping gets the line's position, so an escape error is raised as a ParseError naming
    // file and line.
    std::u16string code = unescape(where, line.substr(1, separator - 1));
    std::size_t textStart = separator + kSeparator.size();
    std::u16string value = unescape(where, line.substr(textStart, line.size() - 2 - textStart));
    // The first code sets the length and the whole prefix. Each later code must match the length
    // and trims the prefix one character at a time until the code starts with it: AB1 then AC2
    // leaves "A". An empty prefix is an error.
    if (first) {
      codeLength_ = code.size();
      prefix_ = code;
      first = false;
    } else {
      if (code.size() != codeLength_) throw ParseError(u"Different lengths of codes", position);
      while (!startsWith(code, prefix_)) {
        prefix_.pop_back();
        if (prefix_.empty()) throw ParseError(u"No common prefix for codes", position);
      }
    }
    table_[code] = value;
  }
}

void LogDecode::apply(std::u16string& buffer) const {
  // With no entries the prefix is empty, and apply leaves the buffer unchanged.
  if (prefix_.empty()) return;
  std::size_t at = buffer.find(prefix_);
  while (at != std::u16string::npos) {
    // A prefix match too close to the end to hold a full code ends the scan.
    if (buffer.size() - at < codeLength_) return;
    auto found = table_.find(buffer.substr(at, codeLength_));
    std::size_t next;
    if (found != table_.end()) {
      // The scan resumes after the inserted text, so decoded text is not decoded again: "ZQ003!"
      // with ZQ003 mapping to "ZQ001" stays "ZQ001!". An unknown code is skipped whole.
      buffer.replace(at, codeLength_, found->second);
      next = at + found->second.size();
    } else {
      next = at + codeLength_;
    }
    at = buffer.find(prefix_, next);
  }
}

// Returns whether "obar" is found at position 2 of "foobar".
bool literalsArePlain() { return std::u16string_view(u"foobar").find(u"obar") == 2; }

}  // namespace fero
