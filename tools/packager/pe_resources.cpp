/*
 * Locates the resource section from the image's headers and builds on it: it reads that section's
 * characteristics, clears its write flag with a fresh header checksum, and looks up RT_RCDATA
 * entries by number. Each call parses the headers again from the bytes it is given.
 */
#include "pe_resources.h"

#include "resource_section.h"

namespace fero::packager {

std::optional<SectionFlags> resourceSectionFlags(std::string_view bytes) {
  const PeLayout layout = readPeLayout(bytes);
  std::optional<ResourceSection> found = findResourceSection(bytes, layout);
  if (!found) return std::nullopt;
  // Offset 36 of a section table entry holds the section's characteristics.
  const std::uint64_t offset = layout.sections[found->index].header + 36;
  return SectionFlags{offset, ImageBytes(bytes).u32(offset)};
}

bool makeResourcesReadOnly(std::string& bytes) {
  std::optional<SectionFlags> flags = resourceSectionFlags(bytes);
  // A section that is already read-only is left untouched, checksum included, so a second call
  // returns false.
  if (!flags || !(flags->value & kSectionWritable)) return false;
  putU32(bytes, flags->offset, flags->value & ~kSectionWritable);
  // The checksum covers the changed flag, so it is recomputed after the write.
  updateChecksum(bytes);
  return true;
}

bool resourcesWritable(std::string_view bytes) {
  std::optional<SectionFlags> flags = resourceSectionFlags(bytes);
  return flags && (flags->value & kSectionWritable);
}

void updateChecksum(std::string& bytes) {
  const PeLayout layout = readPeLayout(bytes);
  PeChecksum checksum(layout.checksumField());
  checksum.add(bytes);
  // PeChecksum treats the field as zero, so its old value does not change the result.
  putU32(bytes, layout.checksumField(), checksum.finish());
}

std::optional<std::string_view> findRcData(std::string_view bytes, std::uint32_t number) {
  const PeLayout layout = readPeLayout(bytes);
  std::optional<ResourceSection> found = findResourceSection(bytes, layout);
  if (!found) return std::nullopt;
  for (const Resource& resource : readResources(bytes, layout, *found)) {
    // Resources are scanned in readResources' order, and the first one of that type and number
    // wins.
    if (resource.type.id == kRcData && resource.name.id == number) return resource.data;
  }
  return std::nullopt;
}

}  // namespace fero::packager
