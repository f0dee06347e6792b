/*
 * Reads what a program image says about itself and decides whether it may serve as the installer's
 * stub. describeImage takes the machine, PE32 or PE32+, image size, signature and strip state from
 * the headers, the package format from the stub marker resource, and the file version from the
 * version resource. checkStub starts from that description and refuses a library, an image not
 * marked executable, a program that is not a GUI one, an image without resources, and a missing or
 * different package format. It only warns when the stub is not stripped. checkImageSize is
 * separate and takes the finished installer's image size, refusing a PE32 image over the limit.
 */
#include "stub_check.h"

#include "package/stub_marker.h"
#include "package_source.h"
#include "pe_resources.h"
#include "resource_section.h"
#include "version_resource.h"

namespace fero::packager {

namespace {

// Flags in the file header's characteristics field, which checkStub reads at offset 18; subsystem
// 2 is the Windows GUI.
constexpr std::uint32_t kFileExecutable = 0x0002, kFileDll = 0x2000;
constexpr std::uint32_t kSubsystemGui = 2;

[[noreturn]] void refuse(const std::string& problem) { throw PackageError("the stub cannot be used: " + problem); }

// Rounds up to whole mebibytes: 1 byte gives "1 MiB", and 512 MiB plus one byte gives "513 MiB".
std::string mebibytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

}  // namespace

std::string StubDescription::summary() const {
  // E.g. "PE32+ (x86_64), no stub marker, not stripped" for an unmarked image that still carries
  // symbols.
  std::string text = std::string(plus ? "PE32+" : "PE32") + " (" + machine + ")";
  text += formatVersion ? ", package format " + std::to_string(*formatVersion) : ", no stub marker";
  if (version) text += ", version " + *version;
  if (!stripped) text += ", not stripped";
  return text;
}

StubDescription describeImage(std::string_view image) {
  const PeLayout layout = readPeLayout(image);
  const ImageBytes bytes(image);
  StubDescription stub;
  stub.plus = layout.plus;
  const std::uint32_t machine = bytes.u16(layout.fileHeader);
  stub.machine = machine == 0x14C ? "i686" : machine == 0x8664 ? "x86_64" : "machine " + std::to_string(machine);
  stub.imageSize = bytes.u32(layout.imageSizeField());
  // A nonzero size in the security directory means the image carries a certificate table, i.e. it
  // is signed.
  stub.signed_ = dataDirectory(image, layout, kSecurityDirectory).size != 0;
  // A linked image keeps its symbols (and debugging sections) until stripped. A stripped image
  // may still have a string table, for long section names (the i686 build's unwind tables).
  stub.stripped = bytes.u32(layout.fileHeader + 12) == 0;
  if (std::optional<std::string_view> marker = findRcData(image, FERO_STUB_MARKER_RESOURCE)) {
    const std::string_view text = FERO_STUB_MARKER_TEXT;
    // The marker is the marker text followed by a 16-bit format number; a shorter marker, or one
    // with other text, leaves formatVersion empty, and checkStub refuses it as carrying no marker.
    if (marker->size() >= text.size() + 2 && marker->substr(0, text.size()) == text) {
      stub.formatVersion = ImageBytes(*marker).u16(text.size());
    }
  }
  if (std::optional<ResourceSection> section = findResourceSection(image, layout)) {
    for (const Resource& resource : readResources(image, layout, *section)) {
      // Only the first version resource is looked at; the loop stops there even when its decoding
      // fails.
      if (resource.type.id == kVersionResourceType && !resource.package) {
        try {
          stub.version = versionText(decodeVersionResource(resource.data).fileVersion);
        } catch (const PackageError&) {
          // Shown as no version: the version resource is Windows' business, not the installer's.
        }
        break;
      }
    }
  }
  return stub;
}

StubDescription checkStub(std::string_view image, std::vector<std::string>& warnings) {
  StubDescription stub = describeImage(image);
  // The layout read again here cannot fail, since describeImage already read it from the same
  // image.
  const PeLayout layout = readPeLayout(image);
  const ImageBytes bytes(image);
  const std::uint32_t characteristics = bytes.u16(layout.fileHeader + 18);
  if (characteristics & kFileDll) refuse("it is a library (DLL), not a program");
  if (!(characteristics & kFileExecutable)) refuse("it is not marked as an executable image");
  const std::uint32_t subsystem = bytes.u16(layout.optionalHeader + 68);
  if (subsystem != kSubsystemGui) refuse("it is not a Windows GUI program (subsystem " + std::to_string(subsystem) + ")");
  if (!findResourceSection(image, layout)) {
    refuse("it has no resource section (the installer's icon, manifest and version resources)");
  }
  if (!stub.formatVersion) {
    refuse("it carries no stub marker (resource " + std::to_string(FERO_STUB_MARKER_RESOURCE) +
           "), so it is not a setupwinbase stub; take dist/<arch>/setupwinbase-stub.exe from a build");
  }
  // The format must match exactly, with no reading of older or newer formats.
  if (*stub.formatVersion != kPackageFormatVersion) {
    refuse("it reads package format " + std::to_string(*stub.formatVersion) + ", and this builder writes format " +
           std::to_string(kPackageFormatVersion) + "; use a builder and a stub from the same build");
  }
  if (!stub.stripped) {
    warnings.push_back("the stub is not stripped (it carries symbols or debugging information); the shipped stub, "
                       "dist/<arch>/setupwinbase-stub.exe, is");
  }
  return stub;
}

void checkImageSize(const StubDescription& stub, std::uint64_t imageSize) {
  // A PE32+ image is never limited here.
  if (!stub.plus && imageSize > kMaxPe32ImageSize) {
    throw PackageError("the installer's image would take " + mebibytes(imageSize) + " of memory, more than the " +
                       mebibytes(kMaxPe32ImageSize) + " a 32-bit installer can be sure to load in (its process has 2 GiB " +
                       "of addresses, not all of them free in one stretch); make the payload smaller");
  }
}

}  // namespace fero::packager
