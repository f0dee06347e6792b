// FilePath: the path value used everywhere. A root ("", "\", "C:", "C:\" or "\\") and a list
// of name components, normalised on creation so that "." never appears and ".." only leads.
// Equality ignores letter case, like the file system does.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fero {

class FilePath {
 public:
  // The empty relative path; its text form is ".".
  FilePath();

  // Parses a path text: "/" counts as "\", a drive letter is upper-cased, "\\server\share"
  // keeps the server and share as the first two components, "." and ".." are resolved.
  static FilePath parse(std::u16string_view text);

  // The root text: "", "\", "C:", "C:\" or "\\".
  const std::u16string& root() const { return root_; }
  const std::vector<std::u16string>& components() const { return components_; }

  // Root followed by the components joined with "\"; "." for the empty relative path.
  const std::u16string& text() const { return text_; }

  // A drive root ("C:\") or a network path ("\\").
  bool isAbsolute() const;

  // Appends the child's components (its root is ignored) and normalises, so ".." in the child
  // climbs above this path. Callers that must stay below a directory check names themselves.
  FilePath join(const FilePath& child) const;
  FilePath join(std::u16string_view child) const;

  // This path without its last component; none when there are no components or the path
  // starts with "..".
  std::optional<FilePath> parent() const;
  std::optional<std::u16string> parentText() const;

  // The last component, or "" when there is none.
  std::u16string lastName() const;

  // Equal when the text forms are equal ignoring case.
  bool operator==(const FilePath& other) const;
  bool operator!=(const FilePath& other) const { return !(*this == other); }
  // Ordered by the text forms ignoring case, so that paths equal by == are equivalent keys.
  bool operator<(const FilePath& other) const { return folded_ < other.folded_; }
  // Taken from the lower-cased text form, so paths that are equal hash alike.
  std::size_t hash() const { return hash_; }

 private:
  FilePath(std::u16string root, std::vector<std::u16string> components);

  std::u16string root_;
  std::vector<std::u16string> components_;
  std::u16string text_;
  std::u16string folded_;
  std::size_t hash_ = 0;
};

inline FilePath parsePath(std::u16string_view text) { return FilePath::parse(text); }

// The child itself when the parent is absent, else parent.join(child).
FilePath join(const std::optional<FilePath>& parent, const FilePath& child);

// Lower-cases text by the simple Unicode case mapping of the letters file names use
// (Latin, Greek, Cyrillic, Armenian, full-width Latin).
std::u16string foldCase(std::u16string_view text);

// Equal ignoring case, by foldCase.
bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b);

}  // namespace fero

namespace std {
template <>
struct hash<fero::FilePath> {
  std::size_t operator()(const fero::FilePath& path) const { return path.hash(); }
};
}  // namespace std
