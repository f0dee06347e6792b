/*
 * Builds a minimal PE32 image with one resource section by hand, as windres lays it out, and
 * checks four things: RC data lookup by number, clearing the write flag exactly once with only the
 * flag byte and checksum changing, refusal of truncated or non-PE images, and what inspect prints.
 * inspect is run on a folder of written resources, on images wrapping them, and on the compressed
 * payload form. The inspect test reuses one temporary folder, so the plain payload's size is read
 * before a compressed build replaces that file.
 */
#include "pe_resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "inspect.h"
#include "pe_image.h"
#include "package_source.h"
#include "package_writer.h"

namespace fero::packager {
namespace {

namespace fs = std::filesystem;

// Writes little-endian values at any offset and grows the image with zero bytes as needed, so
// headers can be laid down in any order.
class LittleEndian {
 public:
  void u16(std::size_t at, std::uint32_t v) { put(at, v, 2); }
  void u32(std::size_t at, std::uint32_t v) { put(at, v, 4); }
  void bytes(std::size_t at, std::string_view b) {
    grow(at + b.size());
    bytes_.replace(at, b.size(), b);
  }
  const std::string& image() const { return bytes_; }

 private:
  void grow(std::size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, '\0');
  }
  void put(std::size_t at, std::uint32_t v, int n) {
    grow(at + n);
    for (int i = 0; i < n; ++i) bytes_[at + i] = static_cast<char>(v >> (8 * i));
  }
  std::string bytes_;
};

// A PE32 image whose only section holds RT_RCDATA 10700 (or payloadId) and 10800, the way windres
// lays them out.
std::string imageWith(std::string_view payload, std::string_view config, std::uint32_t payloadId = 10700) {
  LittleEndian pe;
  pe.bytes(0, "MZ");
  // The pointer at 0x3C names the PE signature at 0x40; the COFF header follows at 0x44, with its
  // section count at 0x46 and its optional header size at 0x54 (0x44 + 16).
  pe.u32(0x3C, 0x40);
  pe.bytes(0x40, std::string("PE\0\0", 4));
  pe.u16(0x44, 0x14C);
  pe.u16(0x46, 1);      // sections
  pe.u16(0x54, 0xE0);   // optional header size
  // The optional header starts 20 bytes after the COFF header: 0x44 + 0x14 = 0x58.
  const std::size_t optional = 0x58;
  pe.u16(optional, 0x10B);
  // The directory count lies in the 4 bytes before the PE32 directories at optional + 96.
  pe.u32(optional + 92, 16);
  const std::uint32_t rva = 0x1000, raw = 0x200;
  // Resource bytes start past the last data entry, which ends at 0x80 in the section.
  const std::size_t dataStart = 0x88;
  std::size_t sectionSize = dataStart + payload.size() + config.size();
  // Directory 2, the resources, lies at optional + 96 + 2 * 8: address, then size.
  pe.u32(optional + 96 + 16, rva);
  pe.u32(optional + 96 + 20, static_cast<std::uint32_t>(sectionSize));
  // The section table follows the 0xE0-byte optional header.
  const std::size_t section = optional + 0xE0;
  pe.bytes(section, ".rsrc");
  pe.u32(section + 8, static_cast<std::uint32_t>(sectionSize));
  pe.u32(section + 12, rva);
  pe.u32(section + 16, static_cast<std::uint32_t>(sectionSize));
  pe.u32(section + 20, raw);
  pe.u32(section + 36, 0xC0000040);  // initialised data, readable, writable: as GNU ld writes it
  // A directory table is 16 bytes, with its count of id entries at byte 14. An entry is an id and
  // a target; a target with the top bit set leads to another table, and one without it to a data
  // entry.
  auto dir = [&](std::size_t at, int entries) { pe.u16(raw + at + 14, entries); };
  auto entry = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
    pe.u32(raw + at, id);
    pe.u32(raw + at + 4, target);
  };
  // Three levels: type 10 at the root leads to a table of the two numbers, and each number leads
  // to a one-language table (id 0) that points to a data entry.
  dir(0x00, 1);
  entry(0x10, 10, 0x80000018);
  dir(0x18, 2);
  entry(0x28, payloadId, 0x80000038);
  entry(0x30, 10800, 0x80000050);
  dir(0x38, 1);
  entry(0x48, 0, 0x68);
  dir(0x50, 1);
  entry(0x60, 0, 0x78);
  // Data entries hold an address in memory, not a file offset, and a size; the config's bytes
  // follow the payload's directly.
  pe.u32(raw + 0x68, rva + dataStart);
  pe.u32(raw + 0x6C, static_cast<std::uint32_t>(payload.size()));
  pe.u32(raw + 0x78, static_cast<std::uint32_t>(rva + dataStart + payload.size()));
  pe.u32(raw + 0x7C, static_cast<std::uint32_t>(config.size()));
  pe.bytes(raw + dataStart, payload);
  pe.bytes(raw + dataStart + payload.size(), config);
  return pe.image();
}

TEST(PeResources, FindsRcDataByNumber) {
  std::string image = imageWith("payload bytes", "config");
  EXPECT_EQ(findRcData(image, 10700), std::optional<std::string_view>("payload bytes"));
  EXPECT_EQ(findRcData(image, 10800), std::optional<std::string_view>("config"));
  // A number with no resource gives no value rather than an error.
  EXPECT_EQ(findRcData(image, 10900), std::nullopt);
}

TEST(PeResources, ResourceSectionIsMadeReadOnlyOnce) {
  const std::string original = imageWith("payload bytes", "config");
  std::string image = original;
  EXPECT_TRUE(resourcesWritable(image));
  EXPECT_TRUE(makeResourcesReadOnly(image));
  EXPECT_FALSE(resourcesWritable(image));
  EXPECT_FALSE(makeResourcesReadOnly(image)) << "nothing left to change";
  // Only the write flag of the section's characteristics changed, and the checksum with it.
  std::size_t flags = 0x58 + 0xE0 + 36;
  const std::size_t checksum = 0x58 + 64;
  // The write flag is bit 31, so of 0xC0000040 only the top byte, at flags + 3, changes, from 0xC0
  // to 0x40; the checksum lies at optional header + 64.
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (i != flags + 3 && (i < checksum || i >= checksum + 4)) EXPECT_EQ(image[i], original[i]) << i;
  }
  // The stored checksum must equal the one the pe library reads and computes itself.
  EXPECT_EQ(pe::readImage(std::vector<std::uint8_t>(image.begin(), image.end())).checksum,
            pe::referenceChecksum(image, checksum));
  EXPECT_EQ(static_cast<std::uint8_t>(image[flags + 3]), 0x40);
  EXPECT_EQ(findRcData(image, 10800), std::optional<std::string_view>("config"));
}

TEST(PeResources, MalformedImagesAreRefused) {
  std::string image = imageWith("payload bytes", "config");
  // The cuts fall before the pointer at 0x3C, inside the optional header (whose directory count at
  // 0xB4 is then missing), just into the raw data at 0x200, and inside the config's bytes.
  for (std::size_t length : {std::size_t{0}, std::size_t{0x30}, std::size_t{0x60}, std::size_t{0x210}, image.size() - 3}) {
    EXPECT_THROW(findRcData(image.substr(0, length), 10800), PackageError) << length;
  }
  std::string notPe = image;
  // 0x41 is the second byte of the PE signature, so the signature check fails.
  notPe[0x41] = 'X';
  EXPECT_THROW(findRcData(notPe, 10800), PackageError);
  EXPECT_THROW(makeResourcesReadOnly(notPe), PackageError);
  std::string cut = image.substr(0, 0x60);
  EXPECT_THROW(makeResourcesReadOnly(cut), PackageError);
}

TEST(Inspect, ShowsWhatAnInstallerCarries) {
  fs::path out = fs::temp_directory_path() / ("fero-inspect-test-" + std::to_string(std::random_device()()));
  // The plain form, so that kPayloadFile exists for the images built below.
  writeResources(readPackage(FERO_SAMPLE_PACKAGE), out, PayloadForm::plain);
  std::ostringstream fromFolder;
  inspect(out.string(), fromFolder);
  const std::string text = fromFolder.str();
  for (const char* expected :
       {"languages (12):", "zht  agreement zht  LANGIDs 0x0404 0x0c04 0x1404, 18 messages", "agreements (7):",
        "0810240.de", "shortcut name sets: 15", "TrustXml = true", "Payload (resource 10700,", "10 files)",
        "FerovaneClient.exe", "2011-01-26 16:19:46 UTC (1296058786000)",
        // The empty marker file's hash: every file's SHA-256 follows its line.
        "  sua-1010122-0-marker.txt                      0 bytes  2011-01-26 16:19:46 UTC (1296058786000)\n"
        "    sha256 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }

  auto read = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  // Wraps the written payload and config in an image, so inspect reads the same package from a
  // program.
  std::ofstream(out / "setupwinbase.exe", std::ios::binary)
      << imageWith(read(out / kPayloadFile), read(out / kConfigFile));
  std::ostringstream fromImage;
  inspect((out / "setupwinbase.exe").string(), fromImage);
  // An image is described first (what it is, whether it is signed), then its package.
  EXPECT_EQ(fromImage.str().rfind("Image: PE32 (i686), no stub marker, ", 0), 0u) << fromImage.str();
  EXPECT_NE(fromImage.str().find("\n  signature: not signed\n"), std::string::npos) << fromImage.str();
  // From "Configuration (" on, the image's report equals the folder's.
  EXPECT_EQ(fromImage.str().substr(fromImage.str().find("Configuration (")), text);

  std::ofstream(out / "bare.exe", std::ios::binary) << imageWith("", "");
  // An image whose two resources are empty cannot be inspected.
  EXPECT_THROW(inspect((out / "bare.exe").string(), fromImage), std::exception);

  // The compressed form: its sizes, and the same files.
  const std::string plainSize = std::to_string(read(out / kPayloadFile).size());
  // The default form is compressed, and this build removes the plain payload file, which is why
  // its size was read first.
  writeResources(readPackage(FERO_SAMPLE_PACKAGE), out);
  const std::string compressed = read(out / kCompressedPayloadFile);
  std::ostringstream fromCompressedFolder;
  inspect(out.string(), fromCompressedFolder);
  const std::string compressedText = fromCompressedFolder.str();
  // The payload line gives both the compressed and the decoded size.
  EXPECT_NE(compressedText.find("Payload (resource 10701, " + std::to_string(compressed.size()) +
                                " bytes, zstd-compressed from " + plainSize + " bytes, "),
            std::string::npos)
      << compressedText;
  // Everything after the payload line, the list of files, matches the plain form.
  EXPECT_EQ(compressedText.substr(compressedText.find("\n", compressedText.find("Payload ("))),
            text.substr(text.find("\n", text.find("Payload ("))))
      << "the same files";
  std::ofstream(out / "compressed.exe", std::ios::binary)
      << imageWith(compressed, read(out / kConfigFile), kCompressedPayloadResource);
  std::ostringstream fromCompressedImage;
  inspect((out / "compressed.exe").string(), fromCompressedImage);
  EXPECT_EQ(fromCompressedImage.str().substr(fromCompressedImage.str().find("Configuration (")), compressedText);
  fs::remove_all(out);
}

}  // namespace
}  // namespace fero::packager
