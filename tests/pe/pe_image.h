// A small reader of Windows executable images: headers and the resource directory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fero::pe {

struct ResourceKey {
  std::uint32_t type;
  std::uint32_t name;
  bool operator<(const ResourceKey& other) const {
    return type != other.type ? type < other.type : name < other.name;
  }
};

struct Image {
  std::uint16_t machine = 0;
  std::uint16_t optionalMagic = 0;  // 0x10b PE32, 0x20b PE32+
  std::uint16_t subsystem = 0;      // 2 GUI, 3 console
  std::uint32_t sectionAlignment = 0;
  std::uint32_t fileAlignment = 0;
  std::vector<std::string> importedLibraries;
  // Resources with numeric type and name; the first language of each.
  std::map<ResourceKey, std::vector<std::uint8_t>> resources;
};

// Reads the image; throws std::runtime_error with a reason when it is not a valid image.
Image readImage(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::string& path);

}  // namespace fero::pe
