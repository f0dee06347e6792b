/*
 * Parses a Windows executable held in memory into an Image, and recomputes its header checksum.
 * Reader checks the bounds of every little-endian read against the byte vector and throws "image
 * is cut short" rather than reading past the end. readImage goes from the DOS header to the PE
 * signature, the file and optional headers, the data directories and the section table, then uses
 * the sections to turn addresses into file offsets, first for the import tables and then for the
 * three-level resource tree. readFile loads a whole file for readImage.
 */
#include "pe_image.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fero::pe {

namespace {

// Holds a reference to the bytes, so a Reader must not outlive the vector it reads.
struct Reader {
  const std::vector<std::uint8_t>& bytes;
  std::uint32_t u16(std::size_t at) const {
    need(at, 2);
    return bytes[at] | bytes[at + 1] << 8;
  }
  std::uint32_t u32(std::size_t at) const {
    need(at, 4);
    // The top byte is cast to 32 bits before its shift, because an 8-bit value is promoted to int
    // and shifting 0x80 or more by 24 would overflow int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
  }
  void need(std::size_t at, std::size_t size) const {
    // at is checked first, so the subtraction cannot wrap and the check also holds when at + size
    // would overflow.
    if (at > bytes.size() || size > bytes.size() - at) throw std::runtime_error("image is cut short");
  }
};

}  // namespace

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t referenceChecksum(std::string_view bytes, std::size_t field) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // Words that start inside the four checksum bytes are left out of the sum.
    if (i >= field && i < field + 4) continue;
    // An odd last byte counts as a word with a zero high byte.
    sum += static_cast<std::uint8_t>(bytes[i]) | (i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) << 8 : 0);
    // Folds the carry back after each word; for example, 0xFFFF + 2 = 0x10001 becomes 0x0001 + 0x1
    // = 0x0002.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return sum + static_cast<std::uint32_t>(bytes.size());
}

Image readImage(const std::vector<std::uint8_t>& bytes) {
  Reader r{bytes};
  if (r.u16(0) != 0x5A4D) throw std::runtime_error("no MZ header");
  // The PE header's file offset is stored at 0x3C in the DOS header.
  std::size_t pe = r.u32(0x3C);
  if (r.u32(pe) != 0x4550) throw std::runtime_error("no PE signature");
  Image image;
  // The 20-byte file header follows the 4-byte signature, and the optional header follows the file
  // header.
  std::size_t file = pe + 4;
  image.machine = r.u16(file);
  std::uint32_t sectionCount = r.u16(file + 2);
  std::uint32_t optionalSize = r.u16(file + 16);
  std::size_t optional = file + 20;
  image.optionalMagic = r.u16(optional);
  image.subsystem = r.u16(optional + 68);
  image.subsystemVersion = {static_cast<std::uint16_t>(r.u16(optional + 48)),
                            static_cast<std::uint16_t>(r.u16(optional + 50))};
  image.sectionAlignment = r.u32(optional + 32);
  image.fileAlignment = r.u32(optional + 36);
  image.sizeOfImage = r.u32(optional + 56);
  image.sizeOfHeaders = r.u32(optional + 60);
  image.checksumOffset = optional + 64;
  image.checksum = r.u32(optional + 64);
  bool plus = image.optionalMagic == 0x20b;
  // The data directories start 96 bytes into a PE32 optional header and 112 bytes into a PE32+
  // one. Each entry is 8 bytes, so imports are at +8, resources at +16 and the certificate table
  // at +32.
  std::size_t directories = optional + (plus ? 112 : 96);
  image.resourceRva = r.u32(directories + 16);
  image.resourceSize = r.u32(directories + 20);
  image.signatureOffset = r.u32(directories + 32);
  image.signatureSize = r.u32(directories + 36);
  std::vector<Section>& sections = image.sections;
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    // Section headers follow the optional header at its declared size, 40 bytes each; the fields
    // are read in the order of Section: address (12), virtual size (8), raw offset (20), raw size
    // (16) and characteristics (36).
    std::size_t s = optional + optionalSize + i * 40;
    sections.push_back({r.u32(s + 12), r.u32(s + 8), r.u32(s + 20), r.u32(s + 16), r.u32(s + 36)});
  }
  // Maps an address to a file offset through the section that contains it, using the larger of the
  // virtual and raw sizes as the section's extent; it throws when no section contains the address.
  auto offsetOf = [&](std::uint32_t rva) -> std::size_t {
    for (const auto& s : sections) {
      if (rva >= s.virtualAddress && rva < s.virtualAddress + std::max(s.virtualSize, s.rawSize)) {
        return s.rawOffset + (rva - s.virtualAddress);
      }
    }
    throw std::runtime_error("address outside every section");
  };

  std::uint32_t importRva = r.u32(directories + 8);
  if (importRva != 0) {
    // Import descriptors are 20 bytes each; the list ends at the first descriptor whose name
    // address is 0.
    for (std::size_t d = offsetOf(importRva);; d += 20) {
      std::uint32_t nameRva = r.u32(d + 12);
      if (nameRva == 0) break;
      std::string name;
      for (std::size_t n = offsetOf(nameRva); r.need(n, 1), bytes[n] != 0; ++n) {
        name += static_cast<char>(std::tolower(bytes[n]));
      }
      image.importedLibraries.push_back(name);
      // The lookup table names each function (or its ordinal); old linkers leave only the
      // address table, which holds the same entries until the loader binds it.
      std::uint32_t lookupRva = r.u32(d) != 0 ? r.u32(d) : r.u32(d + 16);
      std::vector<std::string>& functions = image.importedFunctions[name];
      const std::size_t entrySize = plus ? 8 : 4;
      for (std::size_t e = offsetOf(lookupRva);; e += entrySize) {
        // A PE32+ entry is 8 bytes, assembled from its low and high 32-bit halves.
        std::uint64_t entry = plus ? (std::uint64_t{r.u32(e + 4)} << 32 | r.u32(e)) : r.u32(e);
        if (entry == 0) break;
        // The top bit of an entry marks an import by ordinal, whose number is the low 16 bits.
        if (entry >> (entrySize * 8 - 1)) {
          functions.push_back("#" + std::to_string(entry & 0xFFFF));
          continue;
        }
        std::string function;
        // A name entry points at a 2-byte hint that comes before the name, so the hint is skipped.
        for (std::size_t n = offsetOf(static_cast<std::uint32_t>(entry)) + 2; r.need(n, 1), bytes[n] != 0; ++n) {
          function += static_cast<char>(bytes[n]);
        }
        functions.push_back(function);
      }
    }
  }

  std::uint32_t resourceRva = r.u32(directories + 16);
  if (resourceRva != 0) {
    std::size_t root = offsetOf(resourceRva);
    auto entries = [&](std::size_t directory) {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
      // A resource directory has a 16-byte header whose counts of named entries (at 12) and id
      // entries (at 14) are added together; its 8-byte entries follow the header.
      std::uint32_t count = r.u16(directory + 12) + r.u16(directory + 14);
      for (std::uint32_t i = 0; i < count; ++i) {
        list.emplace_back(r.u32(directory + 16 + i * 8), r.u32(directory + 20 + i * 8));
      }
      return list;
    };
    for (auto [type, typeOffset] : entries(root)) {
      // Skips named types (high bit set in the first word) and entries that do not lead to a
      // subdirectory (high bit clear in the offset).
      if ((type & 0x80000000u) || !(typeOffset & 0x80000000u)) continue;
      for (auto [name, nameOffset] : entries(root + (typeOffset & 0x7FFFFFFF))) {
        if ((name & 0x80000000u) || !(nameOffset & 0x80000000u)) continue;
        auto languages = entries(root + (nameOffset & 0x7FFFFFFF));
        // Only the first language is taken, and only when it points to a data entry rather than a
        // further directory.
        if (languages.empty() || (languages[0].second & 0x80000000u)) continue;
        std::size_t dataEntry = root + languages[0].second;
        // A data entry holds the data's address and size; the address is mapped to a file offset,
        // and the whole span is bounds-checked before it is copied.
        std::size_t at = offsetOf(r.u32(dataEntry));
        std::uint32_t size = r.u32(dataEntry + 4);
        r.need(at, size);
        image.resources[{type, name}] = std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + size);
      }
    }
  }
  return image;
}

}  // namespace fero::pe
