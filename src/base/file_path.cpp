/*
 * Builds and normalises path values and folds their letter case for comparison. parse splits a
 * text into a root and components, appendSplit and appendNormalised resolve "." and "..", and the
 * private constructor derives the text form, its folded copy and the hash once, so ==, < and
 * hashing never recompute them. join reuses appendNormalised on the child's components, so joined
 * paths keep the same normal form. foldChar maps single UTF-16 units, one for one, so folding
 * never changes a string's length.
 */
#include "base/file_path.h"

#include <utility>

namespace fero {

namespace {

// Drops "" and ".", lets ".." remove the ordinary component before it and keeps any ".." that
// has nothing left to climb over.
void appendNormalised(std::vector<std::u16string>& result, std::u16string_view part) {
  if (part.empty() || part == u".") return;
  if (part == u"..") {
    // A leading ".." or one after another ".." has nothing to climb over and is kept, so "a\..\.."
    // ends as [".."].
    if (!result.empty() && result.back() != u"..") {
      result.pop_back();
    } else {
      result.emplace_back(u"..");
    }
    return;
  }
  result.emplace_back(part);
}

void appendSplit(std::vector<std::u16string>& result, std::u16string_view rest) {
  std::size_t start = 0;
  // The <= lets the segment after the last backslash be handled even when it is empty; empty
  // segments from "a\\b" or a trailing "\" are then dropped by appendNormalised.
  while (start <= rest.size()) {
    std::size_t end = rest.find(u'\\', start);
    if (end == std::u16string_view::npos) end = rest.size();
    appendNormalised(result, rest.substr(start, end - start));
    start = end + 1;
  }
}

char16_t foldChar(char16_t c) {
  // ASCII: only A–Z change, by adding 0x20, e.g. 'C' 0x43 becomes 'c' 0x63.
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
  // Latin-1
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  // Latin Extended-A: upper and lower case alternate, with a few exceptions.
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return u'i';
    if (c == 0x178) return 0xFF;
    // In these ranges the even code is the capital: 0x100 becomes 0x101, while 0x101 stays.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
    // Here the odd code is the capital: 0x141 becomes 0x142 and 0x179 becomes 0x17A.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
    return c;
  }
  // Greek
  if (c >= 0x386 && c <= 0x3AB) {
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return static_cast<char16_t>(c + 0x25);
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return static_cast<char16_t>(c + 0x3F);
    // 0x391–0x3AB shift by 0x20 except 0x3A2, which is left unchanged.
    if (c >= 0x391 && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
    return c;
  }
  // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) {
    return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
  }
  if (c == 0x4C0) return 0x4CF;
  if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
  // Armenian
  if (c >= 0x531 && c <= 0x556) return static_cast<char16_t>(c + 0x30);
  // Latin Extended Additional
  if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) {
    return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
  }
  // Full-width Latin
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 0x20);
  return c;
}

// Any character before the colon counts, so the root is taken as text[0..2) without checking it is
// a letter.
bool isDriveLetterRoot(std::u16string_view text) { return text.size() >= 2 && text[1] == u':'; }

}  // namespace

std::u16string foldCase(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& c : result) c = foldChar(c);
  return result;
}

bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldChar(a[i]) != foldChar(b[i])) return false;
  }
  return true;
}

FilePath::FilePath() : FilePath(u"", {}) {}

FilePath::FilePath(std::u16string root, std::vector<std::u16string> components)
    : root_(std::move(root)), components_(std::move(components)) {
  // The root is written directly before the first component, so "C:\" plus ["a"] gives "C:\a" and
  // "C:" plus ["x"] gives "C:x".
  text_ = root_;
  for (std::size_t i = 0; i < components_.size(); ++i) {
    if (i > 0) text_ += u'\\';
    text_ += components_[i];
  }
  if (text_.empty()) text_ = u".";
  // The folded text and its hash are computed once here, so equality, ordering and hashing all
  // agree on case-insensitive text.
  folded_ = foldCase(text_);
  hash_ = std::hash<std::u16string>()(folded_);
}

FilePath FilePath::parse(std::u16string_view text) {
  std::u16string root;
  std::u16string rest;
  if (isDriveLetterRoot(text)) {
    root = text.substr(0, 2);
    // Only an ASCII lower-case letter is raised, so "d:" becomes "D:" and other characters stay as
    // given.
    root[0] = (root[0] >= u'a' && root[0] <= u'z') ? static_cast<char16_t>(root[0] - 0x20) : root[0];
    rest = text.substr(2);
  } else if (text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\') {
    root = u"\\";
    rest = text.substr(1);
  } else {
    rest = text;
  }
  for (char16_t& c : rest) {
    if (c == u'/') c = u'\\';
  }
  std::u16string_view remaining = rest;
  // A leading separator after any drive makes the root absolute, e.g. "C:" plus "\a" gives root
  // "C:\".
  if (!remaining.empty() && remaining[0] == u'\\') {
    root += u'\\';
    remaining.remove_prefix(1);
  }
  std::vector<std::u16string> components;
  appendSplit(components, remaining);
  return FilePath(std::move(root), std::move(components));
}

// A root of three characters can only be a drive with its backslash, "C:\".
bool FilePath::isAbsolute() const { return root_.size() == 3 || root_ == u"\\\\"; }

FilePath FilePath::join(const FilePath& child) const {
  // Only the child's components are appended, so its root is dropped: "C:\a" joined with "D:\b"
  // gives "C:\a\b".
  std::vector<std::u16string> components = components_;
  // Each child ".." may remove one of this path's components; once they run out it stays, so
  // "C:\a\b" plus "..\..\..\c" gives "C:\..\c".
  for (const std::u16string& part : child.components_) appendNormalised(components, part);
  return FilePath(root_, std::move(components));
}

FilePath FilePath::join(std::u16string_view child) const { return join(parse(child)); }

std::optional<FilePath> FilePath::parent() const {
  // A path starting with ".." has no parent even when it has later components, as with "..\x".
  if (components_.empty() || components_.front() == u"..") return std::nullopt;
  return FilePath(root_, std::vector<std::u16string>(components_.begin(), components_.end() - 1));
}

std::optional<std::u16string> FilePath::parentText() const {
  std::optional<FilePath> up = parent();
  if (!up) return std::nullopt;
  return up->text();
}

std::u16string FilePath::lastName() const { return components_.empty() ? std::u16string() : components_.back(); }

// The hashes are compared first as a quick rejection before the folded texts.
bool FilePath::operator==(const FilePath& other) const { return hash_ == other.hash_ && folded_ == other.folded_; }

FilePath join(const std::optional<FilePath>& parent, const FilePath& child) {
  // Without a parent the child is returned as it is, already normalised by parse.
  return parent ? parent->join(child) : child;
}

}  // namespace fero
