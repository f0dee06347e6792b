/*
 * Table-driven tests of FilePath: parsing into root, components and text form, joining with
 * normalisation, parent and last name, and case-insensitive equality, hashing and ordering,
 * checked through std::unordered_set and std::map lookups.
 */
#include "base/file_path.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

namespace fero {
namespace {

// One parse expectation: the normalised root, components, text form and whether the path is
// absolute.
struct ParseCase {
  std::u16string input;
  std::u16string root;
  std::vector<std::u16string> components;
  std::u16string text;
  bool absolute;
};

TEST(FilePathTest, ParsesRootsComponentsAndTextForm) {
  // These include drive-relative "d:x\y", a bare UNC root "\\", and ".." kept at the start after
  // all ordinary components are used up.
  const ParseCase cases[] = {
      {u"c:/a/./b/../c", u"C:\\", {u"a", u"c"}, u"C:\\a\\c", true},
      {u"..\\..\\x", u"", {u"..", u"..", u"x"}, u"..\\..\\x", false},
      {u"a\\..\\..", u"", {u".."}, u"..", false},
      {u"\\\\server\\share\\dir", u"\\\\", {u"server", u"share", u"dir"}, u"\\\\server\\share\\dir", true},
      {u"\\\\", u"\\\\", {}, u"\\\\", true},
      {u"\\a\\b", u"\\", {u"a", u"b"}, u"\\a\\b", false},
      {u"", u"", {}, u".", false},
      {u".", u"", {}, u".", false},
      {u"d:", u"D:", {}, u"D:", false},
      {u"d:x\\y", u"D:", {u"x", u"y"}, u"D:x\\y", false},
      {u"C:\\", u"C:\\", {}, u"C:\\", true},
      {u"C:\\dir\\", u"C:\\", {u"dir"}, u"C:\\dir", true},
      {u"a//b\\\\c", u"", {u"a", u"b", u"c"}, u"a\\b\\c", false},
      {u"C:\\..\\a", u"C:\\", {u"..", u"a"}, u"C:\\..\\a", true},
      {u"a\\b\\..\\..\\..\\c", u"", {u"..", u"c"}, u"..\\c", false},
  };
  // Each case also checks that the text form parses back unchanged, so normalisation is
  // idempotent.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(std::string(c.input.begin(), c.input.end()));
    FilePath path = FilePath::parse(c.input);
    EXPECT_EQ(path.root(), c.root);
    EXPECT_EQ(path.components(), c.components);
    EXPECT_EQ(path.text(), c.text);
    EXPECT_EQ(path.isAbsolute(), c.absolute);
    // The text form parses back to the same path.
    EXPECT_EQ(FilePath::parse(path.text()).text(), path.text());
  }
}

TEST(FilePathTest, JoinsAndNormalisesTheChild) {
  struct Case {
    std::u16string parent;
    std::u16string child;
    std::u16string expected;
  };
  // Cases cover ".." climbing into the parent, a child's root being ignored, "." inside the child,
  // and climbing past a drive root.
  const Case cases[] = {
      {u"C:\\a", u"..\\b", u"C:\\b"},
      {u"C:\\a", u"\\b", u"C:\\a\\b"},
      {u"C:\\a", u"D:\\b\\.\\c", u"C:\\a\\b\\c"},
      {u"C:\\a\\b", u"..\\..\\..\\c", u"C:\\..\\c"},
      {u"..", u"..\\x", u"..\\..\\x"},
      {u"", u"x", u"x"},
      {u"x", u"..", u"."},
      {u"\\\\srv\\share", u"f.txt", u"\\\\srv\\share\\f.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parent.begin(), c.parent.end()) + " + " + std::string(c.child.begin(), c.child.end()));
    EXPECT_EQ(FilePath::parse(c.parent).join(c.child).text(), c.expected);
  }
  // The free join with no parent returns the child, which parse already normalised to "b".
  EXPECT_EQ(join(std::nullopt, FilePath::parse(u"a\\..\\b")).text(), u"b");
  EXPECT_EQ(join(FilePath::parse(u"C:\\"), FilePath::parse(u"b")).text(), u"C:\\b");
}

TEST(FilePathTest, ParentAndLastName) {
  struct Case {
    std::u16string input;
    std::optional<std::u16string> parent;
    std::u16string lastName;
  };
  // "a" has the empty relative path as parent, whose text is "."; "C:\" and "..\x" have none.
  const Case cases[] = {
      {u"C:\\a\\b", u"C:\\a", u"b"},
      {u"C:\\a", u"C:\\", u"a"},
      {u"C:\\", std::nullopt, u""},
      {u"", std::nullopt, u""},
      {u"a", u".", u"a"},
      {u"..\\x", std::nullopt, u"x"},
      {u"\\\\srv\\share", u"\\\\srv", u"share"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input.begin(), c.input.end()));
    FilePath path = FilePath::parse(c.input);
    EXPECT_EQ(path.parentText(), c.parent);
    EXPECT_EQ(path.parent().has_value(), c.parent.has_value());
    EXPECT_EQ(path.lastName(), c.lastName);
  }
}

TEST(FilePathTest, EqualityIgnoresCaseAndHashesAndOrdersAlike) {
  // Pairs differ only in case, separator style or a "." component, across Latin-1, Latin
  // Extended-A, Greek and Cyrillic letters.
  const std::pair<std::u16string, std::u16string> equal[] = {
      {u"C:\\Program Files\\Ferovane", u"c:/program files/FEROVANE"},
      {u"\\\\Server\\Share", u"\\\\SERVER\\share"},
      {u"C:\\\u00C4rger\\\u0416\u0443\u043A", u"C:\\\u00E4RGER\\\u0436\u0423\u041A"},
      {u"C:\\\u0393\u03AC\u03BC\u03BF\u03C2", u"C:\\\u03B3\u0386\u039C\u039F\u03C2"},
      {u"C:\\\u0141\u00F3d\u017A", u"C:\\\u0142\u00D3D\u0179"},
      {u"a\\.\\b", u"A\\B"},
  };
  for (const auto& [a, b] : equal) {
    FilePath left = FilePath::parse(a);
    FilePath right = FilePath::parse(b);
    EXPECT_EQ(left, right);
    EXPECT_EQ(std::hash<FilePath>()(left), std::hash<FilePath>()(right));
    EXPECT_FALSE(left < right);
    EXPECT_FALSE(right < left);
  }
  // Different roots stay different, and "ß" is not expanded to "ss" because folding maps one
  // character to one character.
  const std::pair<std::u16string, std::u16string> different[] = {
      {u"C:\\a", u"C:a"},
      {u"C:\\a", u"D:\\a"},
      {u"\\a", u"a"},
      {u"C:\\a\u00DF", u"C:\\ass"},
  };
  for (const auto& [a, b] : different) {
    FilePath left = FilePath::parse(a);
    FilePath right = FilePath::parse(b);
    EXPECT_NE(left, right);
    // For unequal paths exactly one of the two orders holds.
    EXPECT_NE(left < right, right < left);
  }

  // Lookups with differently cased text find the stored key through both the hash and the
  // ordering.
  std::unordered_set<FilePath> set{FilePath::parse(u"C:\\Temp\\X.txt")};
  EXPECT_EQ(set.count(FilePath::parse(u"c:\\temp\\x.TXT")), 1u);
  std::map<FilePath, int> map{{FilePath::parse(u"C:\\Temp\\X.txt"), 1}, {FilePath::parse(u"C:\\Temp\\Y"), 2}};
  EXPECT_EQ(map.count(FilePath::parse(u"c:\\temp\\x.TXT")), 1u);
  // A parent folder's path is not equal to a longer path inside it, so the count is 0.
  EXPECT_EQ(map.count(FilePath::parse(u"c:\\temp")), 0u);
}

}  // namespace
}  // namespace fero
