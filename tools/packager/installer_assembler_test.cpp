/*
 * Tests assembleInstaller on small PE images that stubWith builds: a .text section, a .rsrc
 * section holding an icon and a manifest, then whatever sections the test adds. The first test
 * grows the resources past a page and checks that every later part of the file and of memory moves
 * with them: the relocation section, its data directory entry, the symbol table pointer and the
 * bytes it points to, SizeOfImage and the checksum. The second test does the same for a stub whose
 * sections are packed at a 0x200 file alignment. It also checks that assembling an installer again
 * gives the same bytes. The last test checks which stubs are refused, and with what message.
 */
#include "installer_assembler.h"

#include <gtest/gtest.h>

#include "pe_image.h"
#include "pe_resources.h"
#include "test_image.h"

namespace fero::packager {
namespace {

using test::kPage;
using test::sectionAddress;

// Index of the base relocation table in the PE data directory array.
constexpr std::uint32_t kRelocationDirectory = 5;

// Rounds up to a whole number of pages; with kPage = 4096, 5000 becomes 8192 and 4096 stays 4096.
std::uint64_t pages(std::uint64_t size) { return (size + kPage - 1) / kPage * kPage; }

// .text, then the resources (an icon and a manifest), then sections that follow them.
std::string stubWith(bool plus, std::vector<test::TestSection> after) {
  // Resource type 3 is the icon type and 24 the manifest type, both with name 1 and language
  // 0x409, so the assembled installer must keep two stub resources besides the package's own.
  const std::vector<Resource> resources = {{{3, {}}, {1, {}}, 0x409, 0, "ICON BYTES"},
                                           {{24, {}}, {1, {}}, 0x409, 0, "<assembly/>"}};
  // The section is laid out for the virtual address of the second section, which is where
  // testImage places .rsrc; the directory entries inside it hold addresses that depend on this.
  const ResourceSectionImage section = layOutResources(resources, sectionAddress(1));
  std::string bytes = section.head;
  // Flattens the laid-out section as forEachPiece would for pieces without a package: zeros up to
  // each piece's offset, then its data.
  for (const auto& piece : section.pieces) bytes.resize(piece.offset, '\0'), bytes.append(piece.data);
  std::vector<test::TestSection> sections = {{".text", test::kCode, "code"}, {".rsrc", test::kReadOnlyData, bytes}};
  sections.insert(sections.end(), after.begin(), after.end());
  // The relocation directory claims 6 bytes at the third section, which matches only when the
  // caller passes a third section such as the 6-byte "RELOCS" .reloc.
  return test::testImage(plus, sections,
                         {{kResourceDirectory, {sectionAddress(1), static_cast<std::uint32_t>(bytes.size())}},
                          {kRelocationDirectory, {sectionAddress(2), 6}}});
}

// 10000 bytes of payload push .rsrc past its page, so the .reloc section behind it must move, both
// in memory and in the file.
TEST(InstallerAssembler, SectionsAfterTheGrownResourcesMoveWithThem) {
  // Two different letters make a block that is misplaced or reordered show up in the findRcData
  // comparison.
  const std::string payload = std::string(6000, 'p') + std::string(4000, 'q');
  // The payload resource is given as two blocks (6000 and 4000 bytes); the assembled installer
  // must hold them contiguously as one resource.
  const std::vector<PackageResource> package = {{10800, kConfigFile, {{"config", {}, 0}}},
                                                {10700, kPayloadFile, {{payload.substr(0, 6000), {}, 0}, {payload.substr(6000), {}, 0}}}};
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    std::string stub = stubWith(plus, {{".reloc", test::kRelocations, "RELOCS"}});
    // A string table of long section names after the sections, as strip leaves it.
    const PeLayout stubLayout = readPeLayout(stub);
    // Points the COFF symbol table at the stub's current end and then appends "STRINGS" there, so
    // the assembler must both carry data after the last section and update the pointer to it.
    putU32(stub, stubLayout.symbolTableField(), static_cast<std::uint32_t>(stub.size()));
    stub += "STRINGS";
    std::vector<std::string> warnings;
    const std::string installer = installerBytes(assembleInstaller(stub, package, warnings));
    EXPECT_TRUE(warnings.empty());

    const PeLayout layout = readPeLayout(installer);
    const PeSection& resources = layout.sections[1];
    const PeSection& relocations = layout.sections[2];
    // The resources keep their file offset; only their size and what comes after them change.
    EXPECT_EQ(resources.rawOffset, sectionAddress(1));
    EXPECT_EQ(resources.rawSize, pages(resources.virtualSize));
    // The payload alone is 10000 bytes, so the grown section must be larger than that.
    EXPECT_GT(resources.virtualSize, 10000u);
    // The relocation section starts on the first page after the resources in memory, and directly
    // after their raw data in the file.
    EXPECT_EQ(relocations.virtualAddress, resources.virtualAddress + pages(resources.virtualSize));
    EXPECT_EQ(relocations.rawOffset, resources.rawOffset + resources.rawSize);
    EXPECT_EQ(installer.substr(relocations.rawOffset, 6), "RELOCS");
    EXPECT_EQ(dataDirectory(installer, layout, kRelocationDirectory).address, relocations.virtualAddress);
    EXPECT_EQ(dataDirectory(installer, layout, kResourceDirectory).size, resources.virtualSize);
    const std::uint32_t symbols = ImageBytes(installer).u32(layout.symbolTableField());
    // The pointer now leads to where "STRINGS" was moved, and nothing follows it.
    EXPECT_EQ(installer.substr(symbols), "STRINGS");

    const pe::Image image = pe::readImage(std::vector<std::uint8_t>(installer.begin(), installer.end()));
    // .reloc holds only 6 bytes, so the image ends one page after the start of .reloc.
    EXPECT_EQ(image.sizeOfImage, relocations.virtualAddress + kPage);
    // The checksum that forEachPiece left zero is filled in with the value pe::referenceChecksum
    // computes over the finished bytes.
    EXPECT_EQ(image.checksum, pe::referenceChecksum(installer, image.checksumOffset));
    // Four resources: the stub's icon and manifest plus the config and payload resources.
    EXPECT_EQ(image.resources.size(), 4u);
    EXPECT_EQ(image.resources.at({3, 1}), std::vector<std::uint8_t>({'I', 'C', 'O', 'N', ' ', 'B', 'Y', 'T', 'E', 'S'}));
    EXPECT_EQ(findRcData(installer, 10700), std::optional<std::string_view>(payload));
    EXPECT_EQ(findRcData(installer, 10800), std::optional<std::string_view>("config"));
    // The stub's .rsrc was read-only data, and the grown section keeps those characteristics.
    EXPECT_FALSE(resourcesWritable(installer));
  }
}

// The same image with its sections packed one after another in the file, `fileAlignment` apart,
// as a link with a file alignment below the page size lays them out.
std::string packedInFile(const std::string& image, std::uint32_t fileAlignment) {
  // Rebuilds the file from the headers and the sections' raw data; anything after the last section
  // is not carried over.
  const PeLayout layout = readPeLayout(image);
  // Keeps the first fileAlignment bytes as headers, so the fixture's headers must fit in 0x200
  // bytes.
  std::string packed = image.substr(0, fileAlignment);
  // Optional header offsets 36 and 60 are FileAlignment and SizeOfHeaders; both are set to the new
  // alignment.
  putU32(packed, layout.optionalHeader + 36, fileAlignment);
  putU32(packed, layout.optionalHeader + 60, fileAlignment);
  for (const PeSection& section : layout.sections) {
    // Rounds the virtual size up to the alignment; "code" (4 bytes) becomes 0x200.
    const std::uint32_t size = (section.virtualSize + fileAlignment - 1) / fileAlignment * fileAlignment;
    // Section header offsets 16 and 20 are SizeOfRawData and PointerToRawData.
    putU32(packed, section.header + 16, size);
    putU32(packed, section.header + 20, static_cast<std::uint32_t>(packed.size()));
    packed += image.substr(section.rawOffset, size);
  }
  return packed;
}

// With a 0x200 file alignment, .rsrc starts at 0x400 in the file, off a page; the installer must
// move the resources onto a page boundary without disturbing the bytes before them.
TEST(InstallerAssembler, ResourcesOfAStubPackedInTheFileStartOnAPage) {
  const std::string payload(5000, 'p');
  const std::vector<PackageResource> package = {{10800, kConfigFile, {{"config", {}, 0}}},
                                                {10700, kPayloadFile, {{payload, {}, 0}}}};
  const std::string stub = packedInFile(stubWith(false, {{".reloc", test::kRelocations, "RELOCS"}}), 0x200);
  const PeLayout stubLayout = readPeLayout(stub);
  // Guards the fixture: if the packing changed, the page checks below would prove nothing.
  ASSERT_EQ(stubLayout.sections[1].rawOffset % kPage, 0x400u) << "the fixture packs the resources off a page";
  std::vector<std::string> warnings;
  const std::string installer = installerBytes(assembleInstaller(stub, package, warnings));

  const PeLayout layout = readPeLayout(installer);
  const PeSection& resources = layout.sections[1];
  const PeSection& relocations = layout.sections[2];
  EXPECT_EQ(layout.fileAlignment, 0x200u);
  EXPECT_EQ(resources.rawOffset % kPage, 0u);
  // The file alignment stays 0x200, so the raw size is rounded to it, not to a page.
  EXPECT_EQ(resources.rawSize % 0x200, 0u);
  EXPECT_GE(resources.rawSize, resources.virtualSize);
  EXPECT_EQ(relocations.rawOffset, resources.rawOffset + resources.rawSize);
  EXPECT_EQ(installer.substr(relocations.rawOffset, 6), "RELOCS");
  // The code before the resources stays where it was; only zeros fill the way to the page.
  const std::uint32_t codeEnd = stubLayout.sections[1].rawOffset;
  // The headers occupy the first 0x200 bytes and are rewritten, so the comparison begins after
  // them.
  EXPECT_EQ(installer.substr(0x200, codeEnd - 0x200), stub.substr(0x200, codeEnd - 0x200));
  EXPECT_EQ(installer.substr(codeEnd, resources.rawOffset - codeEnd), std::string(resources.rawOffset - codeEnd, '\0'));
  const pe::Image image = pe::readImage(std::vector<std::uint8_t>(installer.begin(), installer.end()));
  EXPECT_EQ(image.checksum, pe::referenceChecksum(installer, image.checksumOffset));
  EXPECT_EQ(findRcData(installer, 10700), std::optional<std::string_view>(payload));
  EXPECT_EQ(findRcData(installer, 10800), std::optional<std::string_view>("config"));
  // An installer used as a stub again keeps its layout.
  EXPECT_EQ(installerBytes(assembleInstaller(installer, package, warnings)), installer);
}

// Each stub here has a layout that assembleInstaller must refuse with a PackageError whose message
// holds the expected phrase.
TEST(InstallerAssembler, RefusesStubsWhoseLayoutItCannotKeep) {
  const std::vector<PackageResource> package = {{10800, kConfigFile, {{"config", {}, 0}}}};
  std::string otherTable = stubWith(false, {{".reloc", test::kRelocations, "RELOCS"}});
  // Data directory 1 is the import table; pointing it 8 bytes into .rsrc makes the section hold a
  // second table that moving its contents would break.
  putU32(otherTable, readPeLayout(otherTable).directoryField(1), sectionAddress(1) + 8);  // imports inside .rsrc
  const struct {
    const char* name;
    std::string stub;
    const char* error;
  } cases[] = {
      {"data after the resources", stubWith(false, {{".data", 0xC0000040, "DATA"}}), "is not discardable"},
      {"another table inside the resources", otherTable, "other tables than the resources"},
  };
  // An assembly that does not throw fails the case, and the message is matched by substring, so
  // the wording around the phrase may change freely.
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    try {
      assembleInstaller(c.stub, package, warnings);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const PackageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << c.name << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace fero::packager
