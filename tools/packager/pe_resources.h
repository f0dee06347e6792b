// Finds RT_RCDATA resources in a Windows program image (PE32 or PE32+), so that the builder can
// show what an installer carries, and protects the section that holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pe_layout.h"

namespace fero::packager {

// The bytes of the RT_RCDATA resource with that number (first language found); none when the
// image has no such resource. A malformed image raises PackageError.
std::optional<std::string_view> findRcData(std::string_view image, std::uint32_t number);

// The characteristics of the section that holds the resources: where they lie in the image,
// and their value. None when the image has no resources.
struct SectionFlags {
  std::uint64_t offset;
  std::uint32_t value;
};
std::optional<SectionFlags> resourceSectionFlags(std::string_view image);

// GNU ld marks the resource section writable. Then Windows maps an installer's payload as
// writable copy-on-write data, and the collector, which takes every writable section of the
// program as a root, scans the whole payload at start-up and in every collection (and keeps
// whatever its bytes seem to point at). Clears the section's write flag and brings the header
// checksum up to date; false when there was nothing to change. A malformed image raises
// PackageError.
bool makeResourcesReadOnly(std::string& image);
bool resourcesWritable(std::string_view image);

// Writes the header checksum of the image as it is now.
void updateChecksum(std::string& image);

}  // namespace fero::packager
