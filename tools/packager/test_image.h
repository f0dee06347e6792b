// Small program images for the builder's tests: sections of at most one page each, laid out one
// page apart in the file and in memory (section i at 0x1000 * (i + 1)), as the installer's link
// does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pe_layout.h"

namespace fero::packager::test {

struct TestSection {
  const char* name;
  std::uint32_t characteristics;
  std::string data;
};

inline constexpr std::uint32_t kPage = 0x1000;
inline constexpr std::uint32_t kCode = 0x60000020, kReadOnlyData = 0x40000040, kRelocations = 0x42000040;

inline std::uint32_t sectionAddress(std::size_t index) { return static_cast<std::uint32_t>(kPage * (index + 1)); }

// `directories`: data directory number and its address and size.
inline std::string testImage(bool plus, const std::vector<TestSection>& sections,
                             const std::vector<std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>>& directories) {
  std::string image(kPage * (sections.size() + 1), '\0');
  image[0] = 'M', image[1] = 'Z';
  putU32(image, 0x3C, 0x80);
  image.replace(0x80, 4, std::string("PE\0\0", 4));
  const std::uint64_t file = 0x84, optional = file + 20;
  const std::uint32_t optionalSize = plus ? 240 : 224;
  putU16(image, file, plus ? 0x8664 : 0x14C);
  putU16(image, file + 2, static_cast<std::uint32_t>(sections.size()));
  putU16(image, file + 16, optionalSize);
  putU16(image, optional, plus ? 0x20B : 0x10B);
  putU32(image, optional + 32, kPage);
  putU32(image, optional + 36, kPage);
  putU32(image, optional + 56, sectionAddress(sections.size()));
  putU32(image, optional + 60, kPage);
  putU16(image, optional + 68, 2);
  const std::uint64_t directoryTable = optional + (plus ? 112 : 96);
  putU32(image, directoryTable - 4, 16);
  for (const auto& [index, entry] : directories) {
    putU32(image, directoryTable + 8 * index, entry.first);
    putU32(image, directoryTable + 8 * index + 4, entry.second);
  }
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::uint64_t header = optional + optionalSize + 40 * i;
    image.replace(header, std::string(sections[i].name).size(), sections[i].name);
    putU32(image, header + 8, static_cast<std::uint32_t>(sections[i].data.size()));
    putU32(image, header + 12, sectionAddress(i));
    putU32(image, header + 16, kPage);
    putU32(image, header + 20, sectionAddress(i));
    putU32(image, header + 36, sections[i].characteristics);
    image.replace(sectionAddress(i), sections[i].data.size(), sections[i].data);
  }
  return image;
}

}  // namespace fero::packager::test

#include "package/stub_marker.h"
#include "resource_section.h"

namespace fero::packager::test {

// A stub as the builds link it, in small: code, then resources with an icon, a manifest and the
// stub marker of `format` (none when 0), a GUI program unless told otherwise.
inline std::string markedStub(bool plus, std::uint16_t format = FERO_PACKAGE_FORMAT_VERSION,
                              std::uint32_t characteristics = 0x0102, std::uint32_t subsystem = 2) {
  std::string marker = FERO_STUB_MARKER_TEXT;
  marker.push_back(static_cast<char>(format & 0xFF));
  marker.push_back(static_cast<char>(format >> 8));
  std::vector<Resource> resources = {{{3, {}}, {1, {}}, 0x409, 0, "ICON BYTES"},
                                     {{24, {}}, {1, {}}, 0x409, 0, "<assembly/>"}};
  if (format != 0) resources.push_back({{10, {}}, {FERO_STUB_MARKER_RESOURCE, {}}, 0x409, 0, marker});
  const ResourceSectionImage section = layOutResources(resources, sectionAddress(1));
  std::string bytes = section.head;
  for (const auto& piece : section.pieces) bytes.resize(piece.offset, '\0'), bytes.append(piece.data);
  std::string image = testImage(plus, {{".text", kCode, "code"}, {".rsrc", kReadOnlyData, bytes}},
                                {{2, {sectionAddress(1), static_cast<std::uint32_t>(bytes.size())}}});
  const PeLayout layout = readPeLayout(image);
  putU16(image, layout.fileHeader + 18, characteristics);
  putU16(image, layout.optionalHeader + 68, subsystem);
  return image;
}

}  // namespace fero::packager::test
