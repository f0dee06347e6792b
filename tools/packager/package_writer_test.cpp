/*
 * Checks that writeResources, run repeatedly into one temporary folder, gives the config resource
 * and the payload in the requested form. It also checks that each build deletes the other form's
 * payload file and writes a resource script that names both resources by absolute path. Building
 * plain, then compressed, then plain again tests the switch between forms in both directions.
 */
#include "package_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace fero::packager {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(PackageWriter, WritesTheResourcesOfEachFormAndTheScriptThatEmbedsThem) {
  // A random suffix gives each run its own folder; the last line removes it.
  const fs::path out = fs::temp_directory_path() / ("fero-writer-test-" + std::to_string(std::random_device()()));
  const PackageSource package = readPackage(FERO_SAMPLE_PACKAGE);
  struct Case {
    PayloadForm form;
    const char* payloadFile;
    const char* otherFile;
    std::uint32_t payloadId;
  };
  // The plain form first: the compressed build that follows removes its payload file.
  const Case cases[] = {{PayloadForm::plain, kPayloadFile, kCompressedPayloadFile, 10700},
                        {PayloadForm::compressed, kCompressedPayloadFile, kPayloadFile, 10701},
                        {PayloadForm::plain, kPayloadFile, kCompressedPayloadFile, 10700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payloadFile);
    std::vector<PackageResource> resources = writeResources(package, out, c.form);
    ASSERT_EQ(resources.size(), 2u);
    // The config is always the first entry, numbered 10800, whatever the payload's form.
    EXPECT_EQ(resources[0].id, 10800u);
    EXPECT_EQ(resources[0].file, kConfigFile);
    // The payload's number depends on its form: 10700 when plain, 10701 when compressed.
    EXPECT_EQ(resources[1].id, c.payloadId);
    EXPECT_EQ(resources[1].file, c.payloadFile);
    EXPECT_TRUE(fs::is_regular_file(out / c.payloadFile));
    EXPECT_FALSE(fs::exists(out / c.otherFile)) << "an earlier build's other form is gone";
    // The script is compared against the folder in its generic form, with forward slashes and no
    // relative parts.
    const std::string folder = fs::absolute(out).generic_string();
    EXPECT_EQ(read(out / kResourceScript), "LANGUAGE 0, 0\n10800 RCDATA \"" + folder + "/config.bin\"\n" +
                                               std::to_string(c.payloadId) + " RCDATA \"" + folder + "/" +
                                               c.payloadFile + "\"\n");
  }
  fs::remove_all(out);
}

}  // namespace
}  // namespace fero::packager
