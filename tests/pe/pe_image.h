// A small reader of Windows executable images: headers and the resource directory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fero::pe {

struct ResourceKey {
  std::uint32_t type;
  std::uint32_t name;
  bool operator<(const ResourceKey& other) const {
    return type != other.type ? type < other.type : name < other.name;
  }
};

struct Section {
  std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize, characteristics;
};

struct Image {
  std::uint16_t machine = 0;
  std::uint16_t optionalMagic = 0;  // 0x10b PE32, 0x20b PE32+
  std::uint16_t subsystem = 0;      // 2 GUI, 3 console
  std::pair<std::uint16_t, std::uint16_t> subsystemVersion;  // the oldest Windows it loads on
  std::uint32_t sectionAlignment = 0;
  std::uint32_t fileAlignment = 0;
  std::uint32_t sizeOfImage = 0;
  std::uint32_t sizeOfHeaders = 0;
  std::size_t checksumOffset = 0;
  std::uint32_t checksum = 0;
  std::uint32_t resourceRva = 0, resourceSize = 0;
  std::uint32_t signatureOffset = 0, signatureSize = 0;  // the certificate table: a file offset
  std::vector<Section> sections;
  std::vector<std::string> importedLibraries;  // lower case
  // Each library's imported functions by name, or "#ordinal".
  std::map<std::string, std::vector<std::string>> importedFunctions;
  // Resources with numeric type and name; the first language of each.
  std::map<ResourceKey, std::vector<std::uint8_t>> resources;
};

// Reads the image; throws std::runtime_error with a reason when it is not a valid image.
Image readImage(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::string& path);

// The header checksum as signing tools compute it (16-bit words folded one at a time, the
// checksum field at `field` left out, plus the length).
std::uint32_t referenceChecksum(std::string_view bytes, std::size_t field);

}  // namespace fero::pe
