/*
 * Checks that PeChecksum gives the reference checksum however an image is split into pieces. It
 * also checks that readPeLayout reads both PE32 and PE32+ headers of a test image, that
 * dataDirectory answers for indexes in and past the table, and that a cut image is refused.
 */
#include "pe_layout.h"

#include <gtest/gtest.h>

#include <random>

#include "package_source.h"
#include "pe_image.h"
#include "test_image.h"

namespace fero::packager {
namespace {

TEST(PeLayout, ChecksumFedInPiecesIsTheSigningToolsChecksum) {
  std::mt19937 random(7);
  std::string bytes(10001, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  struct Case {
    std::size_t field;
    std::vector<std::size_t> pieces;  // lengths; the rest follows in one piece
  };
  // The splits cut the field in several ways. With 1+2+3+0xD0 = 0xD6 bytes first, the field starts
  // 2 bytes into the next piece. With 0x101 bytes first, the field at 0x100 straddles a one-byte
  // piece. The field at 9998 runs past the 10001-byte end, and 10001 bytes first leaves an empty
  // last piece.
  const Case cases[] = {
      {0xD8, {}}, {0xD8, {1, 2, 3, 0xD0, 5}}, {0x100, {0x101, 1}}, {4, {5, 7, 9}}, {9998, {9999}}, {0xD8, {10001}},
  };
  for (const Case& c : cases) {
    PeChecksum checksum(c.field);
    std::size_t at = 0;
    for (std::size_t length : c.pieces) {
      checksum.add(std::string_view(bytes).substr(at, length));
      at += length;
    }
    checksum.add(std::string_view(bytes).substr(at));
    EXPECT_EQ(checksum.finish(), pe::referenceChecksum(bytes, c.field)) << c.field << " " << c.pieces.size();
  }
}

TEST(PeLayout, ReadsBothHeaderForms) {
  for (bool plus : {false, true}) {
    const std::string image = test::testImage(plus, {{".text", test::kCode, "code"}, {".rsrc", test::kReadOnlyData, "r"}},
                                              {{kResourceDirectory, {0x2000, 1}}});
    const PeLayout layout = readPeLayout(image);
    EXPECT_EQ(layout.plus, plus);
    EXPECT_EQ(layout.directoryCount, 16u);
    EXPECT_EQ(layout.fileAlignment, test::kPage);
    ASSERT_EQ(layout.sections.size(), 2u);
    EXPECT_EQ(layout.sections[1].virtualAddress, 0x2000u);
    EXPECT_EQ(layout.sections[1].characteristics, test::kReadOnlyData);
    EXPECT_EQ(dataDirectory(image, layout, kResourceDirectory).address, 0x2000u);
    // Index 16 equals directoryCount, so the lookup returns {0, 0} without reading.
    EXPECT_EQ(dataDirectory(image, layout, 16).address, 0u) << "beyond the table";
  }
  // "MZ" passes the signature check, but reading the 32-bit pointer at 0x3C runs past the two
  // bytes.
  EXPECT_THROW(readPeLayout("MZ"), PackageError);
}

}  // namespace
}  // namespace fero::packager
