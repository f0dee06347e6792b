// Checks the shipped installer: a 32-bit GUI image that asks for no elevation, carries the icon
// the dialogs use, imports only libraries that Windows takes from its system folder and keeps its
// package read-only.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pe_image.h"
#include "pe_resources.h"

namespace {

std::string gPath;

constexpr std::uint32_t kIcon = 3, kGroupIcon = 14, kVersion = 16, kManifest = 24;

class ShippedInstallerTest : public ::testing::Test {
 protected:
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
  unsigned count = bytes[4] | bytes[5] << 8;
  ASSERT_GE(count, 1u);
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
  for (const auto& library : image_.importedLibraries) EXPECT_TRUE(allowed.count(library)) << library;
}

TEST_F(ShippedInstallerTest, CarriesItsPackageInAReadOnlySection) {
  const auto bytes = fero::pe::readFile(gPath);
  const std::string image(bytes.begin(), bytes.end());
  EXPECT_TRUE(fero::packager::findRcData(image, 10800));
  // The payload in one form: compressed (10701, the default) or plain (10700).
  EXPECT_NE(fero::packager::findRcData(image, 10701).has_value(), fero::packager::findRcData(image, 10700).has_value());
  EXPECT_FALSE(fero::packager::resourcesWritable(image))
      << "a writable resource section makes the collector scan the payload";
  EXPECT_EQ(image_.fileAlignment, image_.sectionAlignment) << "sections can be mapped straight from the file";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    fprintf(stderr, "usage: pe_check_test <installer.exe>\n");
    return 2;
  }
  gPath = argv[1];
  return RUN_ALL_TESTS();
}
