#include "log/log_decode.h"

#include <vector>

#include "base/error.h"
#include "base/utf8.h"

namespace fero {

namespace {

constexpr std::u16string_view kSeparator = u"\" = \"";

bool isOctal(char16_t c) { return c >= u'0' && c <= u'7'; }

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Backslash escapes of string literals: \b \f \n \r \t, \uXXXX, octal, and \x for any other x.
std::u16string unescapeLiteral(const std::u16string& position, std::u16string_view text) {
  if (text.find(u'\\') == std::u16string_view::npos) return std::u16string(text);
  std::u16string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c != u'\\') {
      result += c;
      continue;
    }
    if (++i == text.size()) throw ParseError(u"String literal ends in mid-escape", position);
    c = text[i];
    switch (c) {
      case u'b': result += u'\b'; break;
      case u'f': result += u'\f'; break;
      case u'n': result += u'\n'; break;
      case u'r': result += u'\r'; break;
      case u't': result += u'\t'; break;
      case u'u': {
        int value = 0;
        for (int k = 0; k < 4; ++k) {
          char16_t digit = i + 1 < text.size() ? text[++i] : u'\0';
          int v = hexValue(digit);
          if (v < 0) {
            throw ParseError(u"Non-hex-digit '" + std::u16string(1, digit) + u"' in \\uXXXX escape", position);
          }
          value = value * 16 + v;
        }
        result += static_cast<char16_t>(value);
        break;
      }
      default:
        if (isOctal(c)) {
          int value = c - u'0';
          int more = c <= u'3' ? 2 : 1;
          while (more-- > 0 && i + 1 < text.size() && isOctal(text[i + 1])) value = value * 8 + (text[++i] - u'0');
          result += static_cast<char16_t>(value);
        } else {
          result += c;
        }
    }
  }
  return result;
}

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

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

LogDecode::LogDecode(std::u16string_view sourceName, std::string_view utf8Text) {
  std::u16string text = fromUtf8(utf8Text);
  std::vector<std::u16string_view> lines = splitLines(text);
  bool first = true;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::u16string_view line = lines[n];
    std::u16string position = std::u16string(sourceName) + u":" + fromAscii(std::to_string(n + 1));
    if (startsWith(line, u"//")) continue;
    std::size_t separator = line.size() > 1 ? line.find(kSeparator, 1) : std::u16string_view::npos;
    bool entry = line.size() >= 3 && line[0] == u'"' && line.substr(line.size() - 2) == u"\";" &&
                 separator != std::u16string_view::npos && separator + kSeparator.size() <= line.size() - 2;
    if (!entry) {
      log(position + u": Bad format of line in strings file <" + std::u16string(line) + u">", kLogProblem,
          u"LogDecode");
      continue;
    }
    std::u16string code = unescapeLiteral(position, line.substr(1, separator - 1));
    std::size_t textStart = separator + kSeparator.size();
    std::u16string value = unescapeLiteral(position, line.substr(textStart, line.size() - 2 - textStart));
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
  if (prefix_.empty()) return;
  std::size_t at = buffer.find(prefix_);
  while (at != std::u16string::npos) {
    if (buffer.size() - at < codeLength_) return;
    auto found = table_.find(buffer.substr(at, codeLength_));
    std::size_t next;
    if (found != table_.end()) {
      buffer.replace(at, codeLength_, found->second);
      next = at + found->second.size();
    } else {
      next = at + codeLength_;
    }
    at = buffer.find(prefix_, next);
  }
}

bool literalsArePlain() { return std::u16string_view(u"foobar").find(u"obar") == 2; }

}  // namespace fero
