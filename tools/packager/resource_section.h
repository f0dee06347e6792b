// The resource tree of a program image (type, name, language) read into a flat list, and a
// resource section written anew from such a list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pe_layout.h"

namespace fero::packager {

inline constexpr std::uint32_t kRcData = 10;

// A resource type or name: a number, or a text when `id` is none.
struct ResourceName {
  std::optional<std::uint32_t> id;
  std::u16string text;
  bool operator==(const ResourceName& other) const { return id == other.id && text == other.text; }
};

struct PackageResource;

struct Resource {
  ResourceName type, name;
  std::uint32_t language = 0;
  std::uint32_t codePage = 0;
  std::string_view data;  // into the image it was read from, or into the caller's bytes
  const PackageResource* package = nullptr;  // when set, the bytes are the package resource's instead

  std::uint64_t size() const;
};

// The section holding the resource directory, and where that directory starts in it; none when
// the image has no resources. A directory outside every section raises PackageError.
struct ResourceSection {
  std::size_t index;  // into PeLayout::sections
  std::uint32_t directoryRva;
};
std::optional<ResourceSection> findResourceSection(std::string_view image, const PeLayout& layout);

// Every resource of the image in the order of its tree; a malformed tree raises PackageError.
std::vector<Resource> readResources(std::string_view image, const PeLayout& layout, const ResourceSection& section);

// A resource section laid out for the address `rva`: the directory tables, data entries and
// names in `head`, followed by each resource's bytes at its offset. Written by writing `head`,
// then each piece at its offset with zeros between, up to `size`.
struct ResourceSectionImage {
  std::string head;
  struct Piece {
    std::uint64_t offset;
    std::string_view data;
    const PackageResource* package;  // when set, written instead of data
    std::uint64_t size() const;
  };
  std::vector<Piece> pieces;
  std::uint64_t size = 0;
};
// Raises PackageError when the section would not fit the 32-bit fields of the image.
ResourceSectionImage layOutResources(std::vector<Resource> resources, std::uint32_t rva);

}  // namespace fero::packager
