/*
 * Tests that a section built by layOutResources and placed in a small test image reads back
 * through findResourceSection and readResources in the loader's order, with each resource's bytes
 * intact and starting on 8 bytes, and that two resources with one type, name and language are
 * refused.
 */
#include "resource_section.h"

#include <gtest/gtest.h>

#include "package_source.h"
#include "test_image.h"

namespace fero::packager {
namespace {

using test::kPage;

ResourceName id(std::uint32_t number) { return ResourceName{number, {}}; }
ResourceName text(std::u16string name) { return ResourceName{std::nullopt, std::move(name)}; }

// Pads with zeros up to each piece's offset, but not after the last piece, so the bytes may stop
// short of `size`.
std::string imageWithResources(const std::vector<Resource>& resources) {
  const ResourceSectionImage section = layOutResources(resources, test::sectionAddress(0));
  std::string bytes = section.head;
  for (const auto& piece : section.pieces) {
    bytes.resize(piece.offset, '\0');
    bytes.append(piece.data);
  }
  EXPECT_LE(bytes.size(), section.size);
  return test::testImage(false, {{".rsrc", test::kReadOnlyData, bytes}},
                         {{kResourceDirectory, {test::sectionAddress(0), static_cast<std::uint32_t>(section.size)}}});
}

// "PNG" and "png" fold to the same text, so the exact text puts "PNG" first; the named types come
// before types 3, 10 and 24; 0x407 reads back as 1031 and 0x409 as 1033.
TEST(ResourceSection, WrittenTreeReadsBackInTheLoadersOrder) {
  // Given out of order: the tree orders named entries first (ignoring case), then numbers, and
  // languages by number.
  const std::vector<Resource> given = {
      {id(24), id(1), 0x409, 0, "<assembly/>"},
      {id(kRcData), id(10800), 0, 0, "config"},
      {text(u"PNG"), text(u"zeta"), 0, 1252, "z"},
      {id(3), id(2), 0x407, 0, "icon de"},
      {id(3), id(2), 0x409, 0, "icon en"},
      {text(u"PNG"), text(u"Alpha"), 0, 0, ""},
      {id(3), id(1), 0x409, 0, "odd length"},
      {text(u"png"), id(7), 0, 0, "lower-case type"},
  };
  const std::string image = imageWithResources(given);
  const PeLayout layout = readPeLayout(image);
  const std::vector<Resource> read = readResources(image, layout, *findResourceSection(image, layout));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"PNG/Alpha/0", ""}, {"PNG/zeta/0", "z"}, {"png/7/0", "lower-case type"}, {"3/1/1033", "odd length"},
      {"3/2/1031", "icon de"}, {"3/2/1033", "icon en"}, {"10/10800/0", "config"}, {"24/1/1033", "<assembly/>"},
  };
  ASSERT_EQ(read.size(), expected.size());
  auto nameText = [](const ResourceName& name) {
    return name.id ? std::to_string(*name.id) : std::string(name.text.begin(), name.text.end());
  };
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(nameText(read[i].type) + "/" + nameText(read[i].name) + "/" + std::to_string(read[i].language),
              expected[i].first);
    EXPECT_EQ(read[i].data, expected[i].second) << expected[i].first;
    // The 10-byte "odd length" and the empty resource check that each next piece is still moved to
    // an 8-byte boundary.
    EXPECT_EQ((read[i].data.data() - image.data()) % 8, 0) << "data starts on 8 bytes: " << expected[i].first;
  }
  // After sorting, read[1] is PNG/zeta, the only resource given code page 1252.
  EXPECT_EQ(read[1].codePage, 1252u);
}

TEST(ResourceSection, TwoResourcesWithOneTypeNameAndLanguageAreRefused) {
  EXPECT_THROW(layOutResources({{id(3), id(1), 0x409, 0, "a"}, {id(3), id(1), 0x409, 0, "b"}}, kPage), PackageError);
}

}  // namespace
}  // namespace fero::packager
