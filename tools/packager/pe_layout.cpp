/*
 * Reads the header layout of a PE32 or PE32+ image through bounds-checked little-endian reads, and
 * computes the header checksum of an image fed in pieces. readPeLayout follows the MZ header's
 * pointer to the PE signature. It then records the offsets of the COFF header, optional header and
 * data directories, and each section table entry; dataDirectory and the put helpers work on those
 * offsets. PeChecksum keeps a running position, so the checksum field is skipped wherever the
 * pieces happen to split.
 */
#include "pe_layout.h"

#include <cstring>

#include "package_source.h"

namespace fero::packager {

std::string_view ImageBytes::slice(std::uint64_t offset, std::uint64_t length) const {
  // Offset is checked first, so the subtraction cannot underflow and offset plus length is never
  // computed, so it cannot overflow.
  if (offset > bytes_.size() || length > bytes_.size() - offset) bad("data outside the file");
  return bytes_.substr(offset, length);
}

void ImageBytes::bad(const std::string& what) { throw PackageError("not a readable program image: " + what); }

std::uint32_t ImageBytes::byte(std::uint64_t offset) const {
  if (offset >= bytes_.size()) bad("truncated");
  return static_cast<std::uint8_t>(bytes_[offset]);
}

void putU16(std::string& bytes, std::uint64_t offset, std::uint32_t value) {
  // at() throws std::out_of_range for a write past the end rather than growing the string.
  for (int i = 0; i < 2; ++i) bytes.at(offset + i) = static_cast<char>(value >> (8 * i));
}

void putU32(std::string& bytes, std::uint64_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<char>(value >> (8 * i));
}

PeLayout readPeLayout(std::string_view bytes) {
  ImageBytes image(bytes);
  if (image.u16(0) != 0x5A4D) ImageBytes::bad("no MZ header");
  // The 32-bit value at 0x3C is the file offset of the PE signature.
  const std::uint64_t pe = image.u32(0x3C);
  if (image.u32(pe) != 0x00004550) ImageBytes::bad("no PE signature");
  PeLayout layout;
  layout.fileHeader = pe + 4;
  const std::uint32_t sectionCount = image.u16(layout.fileHeader + 2);
  const std::uint32_t optionalSize = image.u16(layout.fileHeader + 16);
  layout.optionalHeader = layout.fileHeader + 20;
  const std::uint32_t magic = image.u16(layout.optionalHeader);
  if (magic != 0x10B && magic != 0x20B) ImageBytes::bad("unknown optional header");
  layout.plus = magic == 0x20B;
  // The directories follow the optional header's fixed fields, which take 96 bytes in PE32 and 112
  // in PE32+; the directory count is the 4 bytes just before them.
  layout.directories = layout.optionalHeader + (layout.plus ? 112 : 96);
  layout.directoryCount = image.u32(layout.directories - 4);
  // The 64-bit multiply keeps a huge count from wrapping, and a table that runs past the optional
  // header's stated size is refused.
  if (layout.directories + 8ull * layout.directoryCount > layout.optionalHeader + optionalSize) {
    ImageBytes::bad("more data directories than the optional header holds");
  }
  layout.sectionAlignment = image.u32(layout.optionalHeader + 32);
  layout.fileAlignment = image.u32(layout.optionalHeader + 36);
  const std::uint64_t table = layout.optionalHeader + optionalSize;
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    // Entries are 40 bytes each and start right after the optional header; each field read is
    // bounds-checked, so a cut table throws.
    const std::uint64_t at = table + 40ull * i;
    layout.sections.push_back(
        PeSection{at, image.u32(at + 8), image.u32(at + 12), image.u32(at + 16), image.u32(at + 20), image.u32(at + 36)});
  }
  return layout;
}

DataDirectory dataDirectory(std::string_view bytes, const PeLayout& layout, std::uint32_t index) {
  // An index past the image's directory count gives zero address and size instead of reading
  // beyond the table.
  if (index >= layout.directoryCount) return {0, 0};
  ImageBytes image(bytes);
  return {image.u32(layout.directoryField(index)), image.u32(layout.directoryField(index) + 4)};
}

namespace {

// Keeps the value modulo 0xFFFF, and keeps it non-zero when it was.
std::uint64_t fold(std::uint64_t value) { return (value & 0xFFFF) + (value >> 16); }

}  // namespace

void PeChecksum::add(std::string_view bytes) {
  // 2^16 is 1 modulo 0xFFFF, so 32-bit words summed without folding give the same folded sum as
  // 16-bit words; a byte adds its value shifted to its place in the word.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    // Bytes inside the 4-byte checksum field count as zero.
    const bool inField = position_ >= checksumOffset_ && position_ < checksumOffset_ + 4;
    std::uint64_t run = 0;
    // The fast path runs only from a word-aligned position outside the field, over whole words,
    // stopping at the word boundary before the field. Example: field 0xD8, 10001 bytes from
    // position 0: run is min(10000, 216) = 216. The field's 4 bytes are then skipped one by one,
    // and at 0xDC a run of 9780 covers the rest but the last byte.
    if (!inField && position_ % 4 == 0) {
      run = left / 4 * 4;
      if (position_ < checksumOffset_) run = std::min<std::uint64_t>(run, (checksumOffset_ - position_) / 4 * 4);
    }
    if (run == 0) {
      // A lone byte is added at its place in the little-endian word: at position 6, shifted by 16.
      if (!inField) sum_ += std::uint64_t{*p} << (8 * (position_ % 4));
      ++p, --left, ++position_;
      continue;
    }
    // Summed in 64-bit lanes of two words each: a lane's upper word counts 2^32 times, and 2^32
    // is 1 modulo 0xFFFF as well. Blocks end before the lane sums could overflow.
    std::uint64_t i = 0;
    while (run - i >= 8) {
      // A block of at most 2^30 bytes holds 2^27 lanes, each half below 2^32, so low and high stay
      // below 2^59.
      const std::uint64_t block = std::min<std::uint64_t>((run - i) / 8 * 8, std::uint64_t{1} << 30);
      std::uint64_t low = 0, high = 0;
      for (const std::uint64_t end = i + block; i < end; i += 8) {
        std::uint64_t lane;
        std::memcpy(&lane, p + i, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        // The swap makes the lane's low half the first little-endian word on a big-endian host
        // too.
        lane = __builtin_bswap64(lane);
#endif
        low += lane & 0xFFFFFFFF;
        high += lane >> 32;
      }
      // Folding each part before adding keeps sum_ bounded across any number of blocks.
      sum_ = fold(sum_) + fold(low) + fold(high);
    }
    for (; i < run; i += 4) {
      // At most one word is left here, since run is a multiple of 4 and under 8 remain; the last
      // byte is widened first so that shifting it by 24 cannot overflow int.
      sum_ += p[i] | p[i + 1] << 8 | p[i + 2] << 16 | std::uint32_t{p[i + 3]} << 24;
    }
    p += run, left -= run, position_ += run;
  }
}

std::uint32_t PeChecksum::finish() const {
  std::uint64_t sum = sum_;
  while (sum > 0xFFFF) sum = fold(sum);
  return static_cast<std::uint32_t>(sum + position_);
}

}  // namespace fero::packager
