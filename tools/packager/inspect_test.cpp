/*
 * Tests the inspect report on the sample package. Each test changes the sample in place and writes
 * its resources to a fresh temporary folder. It then runs inspect on that folder and checks the
 * printed text. One test looks for the web-domain line, the other for the column layout of the
 * payload file list.
 */
#include "inspect.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "package_source.h"
#include "package_writer.h"

namespace fero::packager {
namespace {

namespace fs = std::filesystem;

// What inspect prints for the sample package after `change`.
std::string inspected(void (*change)(PackageSource&)) {
  // Each call starts from a fresh read of the sample, so a change made by one case never reaches
  // another.
  PackageSource package = readPackage(FERO_SAMPLE_PACKAGE);
  change(package);
  // A random suffix gives each call its own folder, so runs sharing a temporary directory do not
  // collide; the folder is removed after inspecting.
  fs::path out = fs::temp_directory_path() / ("fero-inspect-test-" + std::to_string(std::random_device()()));
  writeResources(package, out);
  std::ostringstream text;
  inspect(out.string(), text);
  fs::remove_all(out);
  return text.str();
}

std::vector<std::string> linesAfter(const std::string& text, const std::string& heading) {
  // The text from the heading's first occurrence is split into lines, and the heading line itself
  // is dropped; a heading that is absent makes substr throw std::out_of_range.
  std::istringstream in(text.substr(text.find(heading)));
  std::vector<std::string> lines;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Setting the group and the WebDomain setting must both appear in the plug-in id: the group is
// appended to the product name, the domain sits after the at sign.
TEST(Inspect, ShowsTheWebDomainThatNamesThePlugin) {
  const struct {
    const char* name;
    void (*change)(PackageSource&);
    const char* expected;
  } cases[] = {
      {"the sample's host", [](PackageSource&) {},
       "  web domain: ferovane.example (plug-in id @ferovane.example/Ferovane Streaming Services,version=1.0)\n"},
      {"a domain of its own and a group",
       [](PackageSource& package) {
         package.config.header.group = u"TEST";
         package.config.header.settings[u"WebDomain"] = u"ferovane.test";
       },
       "  web domain: ferovane.test (plug-in id @ferovane.test/Ferovane Streaming ServicesTEST,version=1.0)\n"},
  };
  for (const auto& c : cases) {
    std::string text = inspected(c.change);
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << "\n" << text;
  }
}

TEST(Inspect, PayloadLinesAreAligned) {
  std::vector<std::string> lines = linesAfter(inspected([](PackageSource&) {}), "Payload (resource ");
  // The sample payload holds ten files, each printed as a name line and a hash line, giving twenty
  // lines.
  ASSERT_EQ(lines.size(), 20u);
  // Each file's line is followed by its hash.
  std::vector<std::string> fileLines;
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    EXPECT_EQ(lines[i + 1].rfind("    sha256 ", 0), 0u) << lines[i + 1];
    fileLines.push_back(lines[i]);
  }
  lines = fileLines;
  // Names are padded to 36 columns and sizes right-aligned in 11, so " bytes  " starts at the same
  // column on every line whose name fits the padding.
  const std::size_t sizeEnd = lines[0].find(" bytes  ");
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_not_of(' '), 2u) << "the name does not start in the third column: " << line;
    EXPECT_EQ(line.find(" bytes  "), sizeEnd) << line;
  }
}

}  // namespace
}  // namespace fero::packager
