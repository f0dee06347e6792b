// Checks the shipped installer: a 32-bit GUI image that asks for no elevation, carries the icon
// the dialogs use, imports only libraries that Windows takes from its system folder and keeps its
// package read-only, with headers that match its sections. The same checks run on its stub (which
// carries no package) and on the installer signed as it ships:
//   pe_check_test <image.exe> installer|stub|signed
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "pe_image.h"
#include "pe_resources.h"

namespace {

// Set by main from the command line before RUN_ALL_TESTS; gKind holds installer, stub or signed.
std::string gPath;
std::string gKind;

// Numeric resource types as Windows numbers them: icon, group icon, version and manifest.
constexpr std::uint32_t kIcon = 3, kGroupIcon = 14, kVersion = 16, kManifest = 24;

class ShippedInstallerTest : public ::testing::Test {
 protected:
  // The image is parsed once for the whole suite and shared by every test; tests that need the raw
  // bytes read the file again.
  static void SetUpTestSuite() { image_ = fero::pe::readImage(fero::pe::readFile(gPath)); }
  static fero::pe::Image image_;
};
fero::pe::Image ShippedInstallerTest::image_;

TEST_F(ShippedInstallerTest, IsA32BitGuiProgram) {
  EXPECT_EQ(image_.optionalMagic, 0x10b) << "PE32";
  EXPECT_EQ(image_.machine, 0x14c) << "i386";
  EXPECT_EQ(image_.subsystem, 2) << "Windows GUI";
}

TEST_F(ShippedInstallerTest, ManifestAsksForNoElevationAndCommonControls6) {
  // The manifest is looked up under resource name 1.
  auto found = image_.resources.find({kManifest, 1});
  ASSERT_NE(found, image_.resources.end());
  std::string manifest(found->second.begin(), found->second.end());
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(manifest.find("{e2011457-1546-43c5-a5fe-008deee3d3f0}"), std::string::npos) << "Vista";
  EXPECT_NE(manifest.find("{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"), std::string::npos) << "Windows 7";
}

TEST_F(ShippedInstallerTest, CarriesIconGroup10000AndAVersion) {
  auto group = image_.resources.find({kGroupIcon, 10000});
  ASSERT_NE(group, image_.resources.end());
  const auto& bytes = group->second;
  ASSERT_GE(bytes.size(), 6u);
  // Group icon data has a 6-byte header whose bytes 4 and 5 hold the entry count (little endian),
  // followed by 14-byte entries that end in the 16-bit id of an icon image at offset 12; for
  // example, the second entry's id is in bytes 6 + 14 + 12 = 32 and 33.
  unsigned count = bytes[4] | bytes[5] << 8;
  ASSERT_GE(count, 1u);
  // Checks that every entry lies within the data before any entry is indexed.
  ASSERT_GE(bytes.size(), 6u + 14u * count);
  for (unsigned i = 0; i < count; ++i) {
    unsigned id = bytes[6 + 14 * i + 12] | bytes[6 + 14 * i + 13] << 8;
    EXPECT_TRUE(image_.resources.count({kIcon, id})) << "icon image " << id;
  }
  EXPECT_TRUE(image_.resources.count({kVersion, 1}));
}

TEST_F(ShippedInstallerTest, ImportsOnlyLibrariesWindowsTakesFromItsSystemFolder) {
  const std::set<std::string> allowed = {"kernel32.dll", "user32.dll",  "gdi32.dll",   "shell32.dll",
                                         "ole32.dll",    "oleaut32.dll", "advapi32.dll", "psapi.dll",
                                         "comctl32.dll", "comdlg32.dll", "msvcrt.dll"};
  // readImage stores library names in lower case, so the lower-case list matches however the image
  // spells a name.
  for (const auto& library : image_.importedLibraries) EXPECT_TRUE(allowed.count(library)) << library;
}

TEST_F(ShippedInstallerTest, CarriesItsPackageInAReadOnlySection) {
  const auto bytes = fero::pe::readFile(gPath);
  const std::string image(bytes.begin(), bytes.end());
  // Only a stub lacks the package; both "installer" and "signed" must carry it.
  const bool package = gKind != "stub";
  EXPECT_EQ(fero::packager::findRcData(image, 10800).has_value(), package);
  // A package carries its payload in one form: compressed (10701, the default) or plain (10700).
  const bool compressed = fero::packager::findRcData(image, 10701).has_value();
  const bool plain = fero::packager::findRcData(image, 10700).has_value();
  EXPECT_EQ(compressed || plain, package);
  // A package that carried both forms would fail here, even though the check above would pass.
  EXPECT_FALSE(compressed && plain);
  EXPECT_FALSE(fero::packager::resourcesWritable(image))
      << "a writable resource section makes the collector scan the payload";
  // The payload is mapped straight from the file: its section starts on a page there as in memory.
  if (package) {
    bool found = false;
    for (const auto& section : image_.sections) {
      if (section.virtualAddress != image_.resourceRva) continue;
      found = true;
      EXPECT_EQ(section.rawOffset % image_.sectionAlignment, 0u);
    }
    EXPECT_TRUE(found);
  }
}

// Rounds up to a multiple of the alignment; for example, alignUp(0x400, 0x1000) is 0x1000, and
// alignUp(0x1000, 0x1000) stays 0x1000.
std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

TEST_F(ShippedInstallerTest, SectionsFollowEachOtherAsTheHeadersSay) {
  const auto bytes = fero::pe::readFile(gPath);
  ASSERT_FALSE(image_.sections.empty());
  // The first section must start at the header size rounded up to the section alignment.
  std::uint64_t address = alignUp(image_.sizeOfHeaders, image_.sectionAlignment);
  std::uint64_t fileEnd = image_.sizeOfHeaders;
  bool resourcesFound = false;
  for (const auto& section : image_.sections) {
    EXPECT_EQ(section.virtualAddress, address) << "sections are contiguous in memory";
    // The next section must start where this one ends, rounded up to the section alignment.
    address = alignUp(section.virtualAddress + section.virtualSize, image_.sectionAlignment);
    // A section with no file data (rawSize 0) skips the file checks and does not move fileEnd.
    if (section.rawSize != 0) {
      EXPECT_EQ(section.rawOffset % image_.fileAlignment, 0u);
      EXPECT_EQ(section.rawSize % image_.fileAlignment, 0u);
      EXPECT_GE(section.rawOffset, fileEnd) << "section data does not overlap";
      fileEnd = section.rawOffset + section.rawSize;
    }
    if (section.virtualAddress == image_.resourceRva) {
      resourcesFound = true;
      EXPECT_LE(image_.resourceSize, section.virtualSize);
    }
  }
  EXPECT_TRUE(resourcesFound) << "the resource directory starts its section";
  // The image size the header states must equal the end of the last section, rounded up.
  EXPECT_EQ(image_.sizeOfImage, address);
  // The file may run past its last section, for example with a certificate table appended.
  EXPECT_LE(fileEnd, bytes.size());
}

TEST_F(ShippedInstallerTest, HeaderChecksumIsRight) {
  const auto bytes = fero::pe::readFile(gPath);
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The header checksum must equal the one computed again over the file with its own checksum
  // field left out.
  EXPECT_EQ(image_.checksum, fero::pe::referenceChecksum(view, image_.checksumOffset));
}

TEST_F(ShippedInstallerTest, SignatureOnlyWhenSignedAndAtTheEnd) {
  if (gKind != "signed") {
    EXPECT_EQ(image_.signatureSize, 0u);
    return;
  }
  const auto bytes = fero::pe::readFile(gPath);
  ASSERT_NE(image_.signatureSize, 0u);
  // The certificate table must start on an 8-byte boundary and end exactly at the end of the file.
  EXPECT_EQ(image_.signatureOffset % 8, 0u);
  EXPECT_EQ(std::uint64_t{image_.signatureOffset} + image_.signatureSize, bytes.size());
  // Makes sure that the eight header bytes exist before revision and type are read.
  ASSERT_LE(std::uint64_t{image_.signatureOffset} + 8, bytes.size());
  const std::uint8_t* certificate = bytes.data() + image_.signatureOffset;
  EXPECT_EQ(certificate[4] | certificate[5] << 8, 0x0200) << "WIN_CERTIFICATE revision 2";
  EXPECT_EQ(certificate[6] | certificate[7] << 8, 0x0002) << "PKCS#7 signed data";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already removed the gtest flags; argv[1] must be the image and argv[2] one
  // of the three kinds, and strcmp returns nonzero for each kind that does not match.
  if (argc < 3 || (std::strcmp(argv[2], "installer") && std::strcmp(argv[2], "stub") && std::strcmp(argv[2], "signed"))) {
    fprintf(stderr, "usage: pe_check_test <image.exe> installer|stub|signed\n");
    return 2;
  }
  gPath = argv[1];
  gKind = argv[2];
  return RUN_ALL_TESTS();
}
