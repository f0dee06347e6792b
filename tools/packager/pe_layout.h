// The headers of a Windows program image (PE32 or PE32+) that the builder reads and rewrites:
// where the optional header, the data directories and the section table lie, and the sections.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fero::packager {

// Bounds-checked little-endian reads; a read outside the image raises PackageError.
class ImageBytes {
 public:
  explicit ImageBytes(std::string_view bytes) : bytes_(bytes) {}
  std::uint32_t u16(std::uint64_t offset) const { return byte(offset) | byte(offset + 1) << 8; }
  std::uint32_t u32(std::uint64_t offset) const { return u16(offset) | u16(offset + 2) << 16; }
  std::string_view slice(std::uint64_t offset, std::uint64_t length) const;
  std::uint64_t size() const { return bytes_.size(); }
  [[noreturn]] static void bad(const std::string& what);

 private:
  std::uint32_t byte(std::uint64_t offset) const;
  std::string_view bytes_;
};

void putU16(std::string& bytes, std::uint64_t offset, std::uint32_t value);
void putU32(std::string& bytes, std::uint64_t offset, std::uint32_t value);

struct PeSection {
  std::uint64_t header;  // file offset of its entry in the section table
  std::uint32_t virtualSize, virtualAddress, rawSize, rawOffset, characteristics;
  std::uint32_t end() const { return virtualAddress + std::max(virtualSize, rawSize); }
  bool holds(std::uint32_t rva) const { return rva >= virtualAddress && rva < end(); }
};

inline constexpr std::uint32_t kSectionWritable = 0x80000000;
inline constexpr std::uint32_t kSectionDiscardable = 0x02000000;

// Numbers of the data directories the builder looks at.
inline constexpr std::uint32_t kResourceDirectory = 2;
inline constexpr std::uint32_t kSecurityDirectory = 4;  // a file offset, not an address

struct PeLayout {
  bool plus = false;                // PE32+
  std::uint64_t fileHeader = 0;     // the COFF header, after "PE\0\0"
  std::uint64_t optionalHeader = 0;
  std::uint64_t directories = 0;    // the first data directory entry
  std::uint32_t directoryCount = 0;
  std::uint32_t sectionAlignment = 0, fileAlignment = 0;
  std::vector<PeSection> sections;  // in the order of the section table

  std::uint64_t checksumField() const { return optionalHeader + 64; }
  std::uint64_t imageSizeField() const { return optionalHeader + 56; }
  std::uint64_t initialisedDataField() const { return optionalHeader + 8; }
  std::uint64_t symbolTableField() const { return fileHeader + 8; }
  std::uint64_t directoryField(std::uint32_t index) const { return directories + 8ull * index; }
};

// Reads the headers; a file that is no program image, or is cut short, raises PackageError.
PeLayout readPeLayout(std::string_view image);

// The address and size recorded in data directory `index`; {0, 0} when the image has fewer.
struct DataDirectory {
  std::uint32_t address, size;
};
DataDirectory dataDirectory(std::string_view image, const PeLayout& layout, std::uint32_t index);

// The header checksum that Windows checks for drivers and signing tools write: the image read as
// 16-bit words (the checksum field itself as zero), summed with the carries folded back in,
// plus the file's length. Fed piece by piece, so a large image need not be in one buffer.
class PeChecksum {
 public:
  explicit PeChecksum(std::uint64_t checksumOffset) : checksumOffset_(checksumOffset) {}
  void add(std::string_view bytes);
  std::uint32_t finish() const;

 private:
  std::uint64_t checksumOffset_;
  std::uint64_t position_ = 0;
  std::uint64_t sum_ = 0;
};

}  // namespace fero::packager
