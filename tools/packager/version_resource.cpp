/*
 * Builds and parses Windows version resource blocks, and turns an icon file into resource images
 * plus a group directory. Encoding nests block() calls from the inside out: string entries, then
 * the string table, StringFileInfo and VarFileInfo, all under a VS_VERSION_INFO root whose value
 * is the 52-byte fixed information. Each block's length is patched in after its children are
 * appended. Decoding mirrors this with a recursive readBlock that yields a Block tree whose values
 * are views into the caller's bytes, so those bytes must outlive the tree. Multi-byte values are
 * little-endian throughout.
 */
#include "version_resource.h"

#include <fstream>
#include <sstream>

#include "base/utf8.h"
#include "pe_layout.h"

namespace fero::packager {

namespace {

constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;

// Writes the low byte first, so 0x1234 appends 0x34 then 0x12; bits above 16 are dropped.
void appendU16(std::string& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<char>(value & 0xFF));
  bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void appendU32(std::string& bytes, std::uint32_t value) {
  appendU16(bytes, value & 0xFFFF);
  appendU16(bytes, value >> 16);
}

// Writes UTF-16 code units little-endian followed by a zero terminator, so u"ab" adds 6 bytes.
void appendText(std::string& bytes, std::u16string_view text) {
  for (char16_t c : text) appendU16(bytes, c);
  appendU16(bytes, 0);
}

// Pads with zero bytes up to the next multiple of 4, so 13 bytes become 16, and an aligned size is
// left as is. Alignment is measured from the string's start, which matches the resource's
// alignment only because every block is itself placed on a 4-byte boundary.
void align4(std::string& bytes) { bytes.resize((bytes.size() + 3) & ~std::size_t{3}, '\0'); }

// One block: length, value length, type, key, the value and the child blocks, each 32-bit aligned
// from the start of the resource (every block starts on such a boundary).
std::string block(std::u16string_view key, std::string_view value, std::uint32_t valueLength, bool text,
                  const std::vector<std::string>& children = {}) {
  // Six placeholder bytes for the length, value length and type words, filled in at the end once
  // the full size is known.
  std::string bytes(6, '\0');
  appendText(bytes, key);
  align4(bytes);
  bytes.append(value);
  for (const std::string& child : children) {
    align4(bytes);
    bytes.append(child);
  }
  // The length counts the header, key, padding, value and children, but no padding after the last
  // child; a parent adds that before appending its next child.
  putU16(bytes, 0, static_cast<std::uint32_t>(bytes.size()));
  putU16(bytes, 2, valueLength);
  putU16(bytes, 4, text ? 1 : 0);
  return bytes;
}

std::string stringEntry(std::u16string_view key, std::u16string_view value) {
  std::string text;
  appendText(text, value);
  // A text value's length counts UTF-16 units including the terminator, so "1.0" gives 4.
  return block(key, text, static_cast<std::uint32_t>(value.size() + 1), true);
}

// Packs the four parts into two 32-bit halves: {1,2,3,4} gives 0x00010002 and 0x00030004.
std::uint32_t high(const std::uint16_t (&parts)[4]) { return std::uint32_t{parts[0]} << 16 | parts[1]; }
std::uint32_t low(const std::uint16_t (&parts)[4]) { return std::uint32_t{parts[2]} << 16 | parts[3]; }

[[noreturn]] void bad(const std::string& problem) { throw PackageError("malformed version resource: " + problem); }

struct Block {
  std::u16string key;
  std::string_view value;
  std::uint32_t valueLength;
  bool text;
  std::vector<Block> children;
};

// Parses the block at start and sets end to start plus its length. Children are read for as long
// as a 6-byte header still fits inside the block, and nesting deeper than 4 is refused to bound
// the recursion.
Block readBlock(std::string_view bytes, std::size_t start, std::size_t& end, int depth) {
  if (depth > 4) bad("nested too deep");
  const ImageBytes in(bytes);
  if (start + 6 > bytes.size()) bad("cut short");
  const std::uint32_t length = in.u16(start), valueLength = in.u16(start + 2);
  if (length < 6 || start + length > bytes.size()) bad("a block's length is out of range");
  Block result{u"", {}, valueLength, in.u16(start + 4) == 1, {}};
  std::size_t at = start + 6;
  for (;;) {
    if (at + 2 > start + length) bad("a key is not terminated");
    const char16_t c = static_cast<char16_t>(in.u16(at));
    at += 2;
    if (c == 0) break;
    result.key.push_back(c);
  }
  at = (at + 3) & ~std::size_t{3};
  // A text value's length counts 16-bit units, while a binary value's length counts bytes.
  const std::size_t valueBytes = result.text ? valueLength * 2ull : valueLength;
  if (at + valueBytes > start + length) {
    // Some writers count a text value in bytes: take what the block holds.
    if (!result.text || at > start + length) bad("a value runs past its block");
  }
  // The view is clipped to the block, so an overlong text length from such a writer still stays
  // inside it.
  result.value = bytes.substr(at, std::min(valueBytes, start + length - at));
  at = (at + result.value.size() + 3) & ~std::size_t{3};
  while (at + 6 <= start + length) {
    std::size_t childEnd = 0;
    result.children.push_back(readBlock(bytes, at, childEnd, depth + 1));
    at = (childEnd + 3) & ~std::size_t{3};
  }
  end = start + length;
  return result;
}

// Decodes little-endian UTF-16 up to the first zero unit or the end of the value; an odd trailing
// byte is ignored.
std::u16string textValue(std::string_view value) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(value[i]) | static_cast<unsigned char>(value[i + 1]) << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

}  // namespace

std::string versionText(const std::uint16_t (&parts)[4]) {
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
         std::to_string(parts[3]);
}

std::string encodeVersionResource(const InstallerVersion& version) {
  std::string fixed;
  // Thirteen 32-bit words make up the 52-byte fixed information that the decoder checks for, and
  // the file and product versions sit at byte offsets 8 to 23.
  for (std::uint32_t value : {kFixedSignature, 0x00010000u, high(version.fileVersion), low(version.fileVersion),
                              high(version.productVersion), low(version.productVersion), 0x3Fu, 0u,
                              0x00040004u /* VOS_NT_WINDOWS32 */, 1u /* VFT_APP */, 0u, 0u, 0u}) {
    appendU32(fixed, value);
  }
  const std::vector<std::string> strings = {
      stringEntry(u"CompanyName", version.companyName),
      stringEntry(u"FileDescription", version.fileDescription),
      stringEntry(u"FileVersion", fromUtf8(versionText(version.fileVersion))),
      stringEntry(u"InternalName", u"setupwinbase"),
      stringEntry(u"OriginalFilename", u"setupwinbase.exe"),
      stringEntry(u"ProductName", version.productName),
      stringEntry(u"ProductVersion", fromUtf8(versionText(version.productVersion))),
  };
  // A language and code page pair that matches the string table key 040904b0, since 0x04b0 is
  // 1200.
  std::string translation;
  appendU16(translation, 0x0409);
  appendU16(translation, 1200);
  return block(u"VS_VERSION_INFO", fixed, static_cast<std::uint32_t>(fixed.size()), false,
               {block(u"StringFileInfo", {}, 0, true, {block(u"040904b0", {}, 0, true, strings)}),
                block(u"VarFileInfo", {}, 0, true, {block(u"Translation", translation, 4, false)})});
}

VersionResourceText decodeVersionResource(std::string_view bytes) {
  std::size_t end = 0;
  const Block root = readBlock(bytes, 0, end, 0);
  if (root.key != u"VS_VERSION_INFO") bad("the first key is not VS_VERSION_INFO");
  const ImageBytes fixed(root.value);
  if (root.value.size() < 52 || fixed.u32(0) != kFixedSignature) bad("no fixed file information");
  VersionResourceText result;
  // When i is 0 it reads the file version at offsets 8 and 12, and when i is 1 the product version
  // at 16 and 20. Each pair of words splits back into four parts from its high and low halves.
  for (int i = 0; i < 2; ++i) {
    std::uint16_t(&parts)[4] = i == 0 ? result.fileVersion : result.productVersion;
    const std::uint32_t ms = fixed.u32(8 + 8 * i), ls = fixed.u32(12 + 8 * i);
    parts[0] = ms >> 16, parts[1] = ms & 0xFFFF, parts[2] = ls >> 16, parts[3] = ls & 0xFFFF;
  }
  // Only the first StringFileInfo that has children is read, and only its first table; any other
  // tables and VarFileInfo are skipped.
  for (const Block& child : root.children) {
    if (child.key != u"StringFileInfo" || child.children.empty()) continue;
    for (const Block& entry : child.children[0].children) result.strings.emplace_back(entry.key, textValue(entry.value));
    break;
  }
  return result;
}

// Copies the 6-byte icon header as the group header. For each 16-byte directory entry it then
// keeps the first 12 bytes and replaces the 4-byte file offset with a 16-bit resource number,
// giving a 14-byte group entry. Image i gets the number firstId + i.
IconResources readIconFile(const std::filesystem::path& file, std::uint16_t firstId) {
  const std::string bytes = readFileBytes(file);
  const ImageBytes icon(bytes);
  auto refuse = [&](const std::string& problem) -> void {
    throw PackageError(file.generic_string() + ": is no icon file: " + problem);
  };
  if (bytes.size() < 6 || icon.u16(0) != 0 || icon.u16(2) != 1) refuse("its header is not that of an icon");
  const std::uint32_t count = icon.u16(4);
  if (count == 0) refuse("it holds no image");
  if (6 + 16ull * count > bytes.size()) refuse("its directory is cut short");
  IconResources result;
  result.group = bytes.substr(0, 6);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const std::uint64_t size = icon.u32(entry + 8), offset = icon.u32(entry + 12);
    // Size and offset are held in 64 bits, so their sum cannot overflow before it is compared with
    // the file size.
    if (size == 0 || offset + size > bytes.size()) refuse("image " + std::to_string(i + 1) + " lies outside the file");
    result.images.push_back(bytes.substr(offset, size));
    result.group.append(bytes.substr(entry, 12));
    appendU16(result.group, firstId + i);
  }
  return result;
}

}  // namespace fero::packager
