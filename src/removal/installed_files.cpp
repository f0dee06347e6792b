/*
 * Classifies what an installation directory holds, for removal. parseModuleId turns an entry name
 * into a ModuleId, and moduleIdsOf collects the distinct ids of a listing so that their
 * description files can be named. moduleFilesOf reads the file list of a parsed description. The
 * name tests, fixedFileNames and liesBelow decide the remaining entries and paths. The functions
 * share no state.
 */
#include "removal/installed_files.h"

#include <algorithm>

#include "base/error.h"
#include "base/values.h"
#include "base/xml_node.h"
#include "base/xml_unicode.h"

namespace fero {

std::u16string ModuleId::text() const { return concat({name, "-", version, "-", toDecimal(revision)}); }

// Orders by name, then version, then revision as a number, so revision 10 sorts after 9, while
// versions compare unit by unit as strings.
bool ModuleId::operator<(const ModuleId& other) const {
  if (name != other.name) return name < other.name;
  if (version != other.version) return version < other.version;
  return revision < other.revision;
}

std::u16string upperCase(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& unit : result) unit = toUpperCase(unit);
  return result;
}

std::optional<ModuleId> parseModuleId(std::u16string_view entryName) {
  std::size_t first = entryName.find(u'-');
  if (first == std::u16string_view::npos) return std::nullopt;
  std::size_t second = entryName.find(u'-', first + 1);
  if (second == std::u16string_view::npos) return std::nullopt;
  std::size_t third = entryName.find(u'-', second + 1);
  if (third == std::u16string_view::npos) return std::nullopt;
  // The revision lies between the second and third hyphen: "SUA-1010122b-3-module.xml" has hyphens
  // at 3, 12 and 14, so its revision is "3", its name "sua" and its version "1010122B"; the rest
  // of the name is ignored.
  std::u16string_view revisionText = entryName.substr(second + 1, third - second - 1);
  std::int64_t revision = 0;
  try {
    // Revision text that parsePlainLong rejects, such as "", "1x" or a number too large for 64
    // bits, means the name is no module file; "007" gives 7, so text() loses the zeros.
    revision = parsePlainLong(revisionText);
  } catch (const DataError&) {
    return std::nullopt;
  }
  if (revision < 0) return std::nullopt;
  ModuleId id;
  id.name = foldCase(entryName.substr(0, first));
  id.version = upperCase(entryName.substr(first + 1, second - first - 1));
  id.revision = revision;
  return id;
}

std::vector<ModuleId> moduleIdsOf(const std::vector<std::u16string>& names) {
  std::vector<ModuleId> ids;
  for (const std::u16string& name : names) {
    std::optional<ModuleId> id = parseModuleId(name);
    // A linear search keeps the order of first appearance; ids are compared after case normalising
    // and parsing, so "sua-1-0-a.dll" and "SUA-1-00-b.dll" count once.
    if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
  }
  return ids;
}

std::vector<ModuleFile> moduleFilesOf(const XmlNode& root) {
  std::vector<ModuleFile> files;
  // Only direct children named "file" are read, so a "file" element nested inside another is not
  // returned.
  for (const XmlNodePtr& child : root.getChildren(std::u16string_view(u"file"))) {
    std::optional<std::u16string> name = child->findAttribute(u"name");
    if (!name) continue;
    bool launcherOnly = false;
    if (std::optional<std::u16string> flag = child->findAttribute(u"launcher3only")) {
      try {
        launcherOnly = parseBoolean(*flag);
      } catch (const ParseError& error) {
        // Keeps the message but attaches the element's description of the attribute, so the error
        // points at the offending element.
        throw ParseError(error.message(), child->description(std::u16string_view(u"launcher3only")));
      }
    }
    files.push_back({*name, launcherOnly});
  }
  return files;
}

bool isProgramDirectoryName(std::u16string_view name) {
  static constexpr std::u16string_view kPrefix = u"FEROPROGRAM-";
  // Upper-casing the name lets "feroprogram-x" match too; the hyphen is required, so a bare
  // "feroprogram" does not match.
  return startsWith(upperCase(name), kPrefix);
}

bool isLeftoverName(std::u16string_view name) {
  std::u16string lower = foldCase(name);
  if (startsWith(lower, u"tmp-")) return true;
  // Agreement texts: the suffix is compared as listed, so "EULA.RTF" stays.
  if (startsWith(lower, u"eula") && endsWith(name, u".rtf")) return true;
  if (startsWith(lower, u"hs_err") && endsWith(lower, u".log")) return true;
  return startsWith(lower, u"fer") && endsWith(lower, u".tmp");
}

// The group is appended as given: group "TEST" puts "FerovaneClientTEST.exe" at index 9 of the
// eleven names.
std::vector<std::u16string> fixedFileNames(const std::u16string& group) {
  return {u"custom.ico",
          u"custom-error.ico",
          u"ferolauncher-global.txt",
          u"ferolauncher-local.txt",
          u"setup.cfg",
          u"install.xml",
          u"clientinfo.dat",
          u"uninst.exe",
          u"gc.log",
          concat({"FerovaneClient", group, ".exe"}),
          u"cache.xml"};
}

bool liesBelow(const FilePath& directory, const FilePath& path) {
  if (!equalsIgnoringCase(directory.root(), path.root())) return false;
  const std::vector<std::u16string>& outer = directory.components();
  const std::vector<std::u16string>& inner = path.components();
  // Equal component counts can at best be the directory itself, which does not lie strictly below
  // it.
  if (inner.size() <= outer.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    // Whole components are compared, so "Ferovane2" is not below "Ferovane" even though its name
    // starts with it.
    if (!equalsIgnoringCase(outer[i], inner[i])) return false;
  }
  // Normalised paths keep ".." only in front, which matters below a relative directory.
  for (std::size_t i = outer.size(); i < inner.size(); ++i) {
    if (inner[i] == u"..") return false;
  }
  return true;
}

}  // namespace fero
