#include "pe_resources.h"

#include "package_source.h"

namespace fero::packager {

namespace {

constexpr std::uint32_t kRcData = 10;
constexpr std::uint32_t kSubdirectory = 0x80000000;

class Image {
 public:
  explicit Image(std::string_view bytes) : bytes_(bytes) {}

  std::uint32_t u16(std::uint64_t offset) const { return byte(offset) | byte(offset + 1) << 8; }
  std::uint32_t u32(std::uint64_t offset) const { return u16(offset) | u16(offset + 2) << 16; }
  std::string_view slice(std::uint64_t offset, std::uint64_t length) const {
    if (offset > bytes_.size() || length > bytes_.size() - offset) bad("data outside the file");
    return bytes_.substr(offset, length);
  }
  [[noreturn]] static void bad(const std::string& what) { throw PackageError("not a readable program image: " + what); }

 private:
  std::uint32_t byte(std::uint64_t offset) const {
    if (offset >= bytes_.size()) bad("truncated");
    return static_cast<std::uint8_t>(bytes_[offset]);
  }
  std::string_view bytes_;
};

struct Section {
  std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

struct ResourceSection {
  Section section;
  std::uint64_t header;  // file offset of the section's entry in the section table
  std::uint32_t directoryRva;
};

// The section that holds the resource directory; none when the image has no resources.
std::optional<ResourceSection> findResourceSection(const Image& image) {
  if (image.u16(0) != 0x5A4D) Image::bad("no MZ header");
  std::uint64_t pe = image.u32(0x3C);
  if (image.u32(pe) != 0x00004550) Image::bad("no PE signature");
  std::uint32_t sectionCount = image.u16(pe + 6);
  std::uint32_t optionalSize = image.u16(pe + 20);
  std::uint64_t optional = pe + 24;
  std::uint32_t magic = image.u16(optional);
  std::uint64_t directories;
  if (magic == 0x10B) {
    directories = optional + 96;
  } else if (magic == 0x20B) {
    directories = optional + 112;
  } else {
    Image::bad("unknown optional header");
  }
  std::uint32_t directoryCount = image.u32(directories - 4);
  if (directoryCount < 3) return std::nullopt;
  std::uint32_t resourceRva = image.u32(directories + 2 * 8);
  if (resourceRva == 0) return std::nullopt;

  std::uint64_t sections = optional + optionalSize;
  std::optional<ResourceSection> found;
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    std::uint64_t at = sections + 40ull * i;
    Section section{image.u32(at + 12), image.u32(at + 8), image.u32(at + 20), image.u32(at + 16)};
    std::uint32_t extent = std::max(section.virtualSize, section.rawSize);
    if (resourceRva >= section.virtualAddress && resourceRva - section.virtualAddress < extent) {
      found = ResourceSection{section, at, resourceRva};
    }
  }
  if (!found) Image::bad("the resource directory lies in no section");
  return found;
}

}  // namespace

std::optional<SectionFlags> resourceSectionFlags(std::string_view bytes) {
  Image image(bytes);
  std::optional<ResourceSection> found = findResourceSection(image);
  if (!found) return std::nullopt;
  const std::uint64_t offset = found->header + 36;
  return SectionFlags{offset, image.u32(offset)};
}

bool makeResourcesReadOnly(std::string& bytes) {
  std::optional<SectionFlags> flags = resourceSectionFlags(bytes);
  if (!flags || !(flags->value & kSectionWritable)) return false;
  const std::uint32_t cleared = flags->value & ~kSectionWritable;
  for (int i = 0; i < 4; ++i) bytes[flags->offset + i] = static_cast<char>(cleared >> (8 * i));
  return true;
}

bool resourcesWritable(std::string_view bytes) {
  std::optional<SectionFlags> flags = resourceSectionFlags(bytes);
  return flags && (flags->value & kSectionWritable);
}

std::optional<std::string_view> findRcData(std::string_view bytes, std::uint32_t number) {
  Image image(bytes);
  std::optional<ResourceSection> found = findResourceSection(image);
  if (!found) return std::nullopt;
  const Section* resources = &found->section;
  const std::uint32_t resourceRva = found->directoryRva;
  const std::uint64_t base = resources->rawOffset + (resourceRva - resources->virtualAddress);
  auto fileOffset = [&](std::uint32_t rva) -> std::uint64_t {
    if (rva < resources->virtualAddress) Image::bad("resource data outside its section");
    return resources->rawOffset + (std::uint64_t{rva} - resources->virtualAddress);
  };

  // Walks one level of the tree: the entry with that id, or the first entry when id is none.
  auto entryOf = [&](std::uint64_t directory, std::optional<std::uint32_t> id) -> std::optional<std::uint32_t> {
    std::uint32_t named = image.u16(directory + 12);
    std::uint32_t ids = image.u16(directory + 14);
    for (std::uint32_t i = 0; i < named + ids; ++i) {
      std::uint64_t entry = directory + 16 + 8ull * i;
      std::uint32_t name = image.u32(entry);
      if (!id || (!(name & kSubdirectory) && name == *id)) return image.u32(entry + 4);
    }
    return std::nullopt;
  };
  std::optional<std::uint32_t> types = entryOf(base, kRcData);
  if (!types) return std::nullopt;
  if (!(*types & kSubdirectory)) Image::bad("RT_RCDATA is not a directory");
  std::optional<std::uint32_t> names = entryOf(base + (*types & ~kSubdirectory), number);
  if (!names) return std::nullopt;
  if (!(*names & kSubdirectory)) Image::bad("the resource is not a directory");
  std::optional<std::uint32_t> data = entryOf(base + (*names & ~kSubdirectory), std::nullopt);
  if (!data || (*data & kSubdirectory)) Image::bad("the resource has no data entry");
  std::uint64_t dataEntry = base + *data;
  return image.slice(fileOffset(image.u32(dataEntry)), image.u32(dataEntry + 4));
}

}  // namespace fero::packager
