// What the builder checks of a stub before it writes a package into it: that the image is this
// installer's stub, reading the package format this builder writes, and what it is (for the
// summary and for inspect).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pe_layout.h"

namespace fero::packager {

// The package format this builder writes.
inline constexpr std::uint32_t kPackageFormatVersion = 1;

// The largest image a PE32 installer may have. The image is not large-address-aware: its process
// has 2 GiB of addresses, and the loader must find the whole image in one free stretch of them,
// beside the system's libraries, the heaps and the stacks. Half a gibibyte leaves room for those
// on every Windows the installer supports; an image of about 1 GiB may fail to load at all.
inline constexpr std::uint64_t kMaxPe32ImageSize = 512ull << 20;

struct StubDescription {
  bool plus = false;
  std::string machine;               // "i686", "x86_64" or the number
  std::optional<std::uint32_t> formatVersion;  // from the marker resource
  std::optional<std::string> version;           // the version resource's file version
  bool stripped = true;
  bool signed_ = false;
  std::uint64_t imageSize = 0;  // SizeOfImage
  // "PE32 (i686), package format 1, version 1.0.1.0"
  std::string summary() const;
};

// Reads what an image says about itself; a malformed image raises PackageError.
StubDescription describeImage(std::string_view image);

// Raises PackageError with the reason when the image is not this installer's stub (another
// program, a library, a console program, no marker, another package format). Warns about a stub
// that is not stripped.
StubDescription checkStub(std::string_view image, std::vector<std::string>& warnings);

// Raises PackageError when an installer of that image size cannot be loaded safely.
void checkImageSize(const StubDescription& stub, std::uint64_t imageSize);

}  // namespace fero::packager
