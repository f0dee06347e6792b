// The installer's version resource (RT_VERSION: the fixed file information and the strings
// Windows shows in a file's properties) and icon resources, written from a package and read
// back from an image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package_source.h"

namespace fero::packager {

inline constexpr std::uint32_t kVersionResourceType = 16;
inline constexpr std::uint32_t kIconResourceType = 3;
inline constexpr std::uint32_t kGroupIconResourceType = 14;

// A VS_VERSIONINFO block with the fixed information and one string table (U.S. English,
// Unicode), as a resource compiler writes it.
std::string encodeVersionResource(const InstallerVersion& version);

// What a version resource says: the versions of its fixed information and the strings of its
// first string table. A malformed block raises PackageError.
struct VersionResourceText {
  std::uint16_t fileVersion[4] = {};
  std::uint16_t productVersion[4] = {};
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};
VersionResourceText decodeVersionResource(std::string_view bytes);

std::string versionText(const std::uint16_t (&parts)[4]);

// The images of an icon file and the group directory that names them by the resource numbers
// firstId, firstId + 1, ...; a file that is no icon raises PackageError.
struct IconResources {
  std::vector<std::string> images;
  std::string group;
};
IconResources readIconFile(const std::filesystem::path& file, std::uint16_t firstId = 1);

}  // namespace fero::packager
