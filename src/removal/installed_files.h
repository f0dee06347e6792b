// How the removal recognises what an installation left in its directory: module files and
// their descriptions, program directories, leftovers of earlier runs, and the fixed file names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_path.h"

namespace fero {

// The id a module's files carry as the prefix of their names: name-VERSION-revision.
struct ModuleId {
  std::u16string name;     // lower case
  std::u16string version;  // upper case
  std::int64_t revision = 0;

  // name + "-" + version + "-" + revision in decimal (leading zeros of the listed name are lost).
  std::u16string text() const;
  // The description file of the module.
  std::u16string descriptionName() const { return text() + u"-module.xml"; }

  bool operator==(const ModuleId& other) const {
    return name == other.name && version == other.version && revision == other.revision;
  }
  bool operator<(const ModuleId& other) const;
};

// The module id of a directory entry name with at least three hyphens and a non-negative decimal
// revision between the second and third; none for any other name.
std::optional<ModuleId> parseModuleId(std::u16string_view entryName);

// The distinct module ids among the names, in order of first appearance.
std::vector<ModuleId> moduleIdsOf(const std::vector<std::u16string>& names);

// One file of a module description: its name after the module prefix, and whether it belongs
// to the launcher and therefore stays.
struct ModuleFile {
  std::u16string name;
  bool launcherOnly = false;
};

// The "file" children of a parsed "module.xml" root, in document order; elements without a
// "name" are skipped, and so is text between them. A malformed "launcher3only" raises ParseError.
class XmlNode;
std::vector<ModuleFile> moduleFilesOf(const XmlNode& root);

// Entries whose upper-cased name starts with "FEROPROGRAM-".
bool isProgramDirectoryName(std::u16string_view name);

// Temporary files, agreement texts, crash logs and files an earlier removal renamed in place.
bool isLeftoverName(std::u16string_view name);

// The fixed files of an installation of the group, in the order they are deleted.
std::vector<std::u16string> fixedFileNames(const std::u16string& group);

// Whether path lies strictly below directory (same root, more components, directory's
// components first, compared ignoring case). Names read from files the installer didn't write
// must resolve below the installation directory before anything is deleted.
bool liesBelow(const FilePath& directory, const FilePath& path);

// Upper-cases by the simple case mapping.
std::u16string upperCase(std::u16string_view text);

}  // namespace fero
