/*
 * Builds an installer program from a stub image and a list of resources. assembleInstaller checks
 * the stub's layout and merges the stub's resources with the package's, letting the new ones
 * replace the old. It drops any signature and moves the discardable sections after the resource
 * section, patching section headers, data directories and size fields to match. The result holds
 * the headers, the laid-out resources and the stub's remaining tail in pieces. writeInstaller
 * streams these pieces to disk and installerBytes builds them in memory, both filling in the PE
 * checksum last. makeInstaller runs the whole sequence for one package and one payload form.
 */
#include "installer_assembler.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/utf8.h"
#include "pe_layout.h"
#include "version_resource.h"

namespace fero::packager {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kInitialisedData = 0x00000040;

// Rounds up to a multiple of alignment, for example alignUp(1000, 512) = 1024; alignment must not
// be zero.
std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

[[noreturn]] void refuse(const std::string& problem) { throw PackageError("the stub cannot be used: " + problem); }

// The system's reason for the last failed file operation.
std::string systemReason() { return errno != 0 ? std::strerror(errno) : "unknown reason"; }

// Applies a signed shift to a 32-bit field; the sum is truncated back to 32 bits.
std::uint32_t moved(std::uint32_t value, std::int64_t delta) { return static_cast<std::uint32_t>(value + delta); }

}  // namespace

// Only the resource section may change size. Every section before it keeps its place, and every
// section after it must be discardable so that it can shift. Problems with the stub throw
// PackageError, and any dropped signature adds a note to warnings.
AssembledInstaller assembleInstaller(std::string_view stub, const std::vector<PackageResource>& package,
                                     std::vector<std::string>& warnings) {
  const PeLayout layout = readPeLayout(stub);
  const std::optional<ResourceSection> found = findResourceSection(stub, layout);
  if (!found) refuse("it has no resource section (the installer's icon, manifest and version resources)");
  const PeSection& resources = layout.sections[found->index];
  // The resource directory must start the section, so that the rebuilt resources can fill the
  // section from its first byte.
  if (found->directoryRva != resources.virtualAddress) refuse("its resource section holds more than the resources");
  if (layout.fileAlignment == 0 || layout.sectionAlignment == 0) ImageBytes::bad("no section alignment");
  const std::uint64_t oldEnd = std::uint64_t{resources.rawOffset} + resources.rawSize;
  for (const PeSection& section : layout.sections) {
    if (section.rawSize != 0 && std::uint64_t{section.rawOffset} + section.rawSize > stub.size()) {
      ImageBytes::bad("truncated: a section's data ends after the file");
    }
  }
  // A PE section header is 40 bytes; the last header must end before the resource data, because
  // the headers are copied up to that offset and then padded.
  if (layout.sections.back().header + 40 > resources.rawOffset) refuse("its headers overlap its resource section");

  // The stub's resources, without an earlier package (in either payload form) or resources of
  // the numbers the new package uses.
  std::vector<Resource> list = readResources(stub, layout, *found);
  // Resource data entries with the package's own numbers, or any package's numbers, are dropped
  // from the stub so that an earlier package cannot stay beside the new one.
  const auto replaced = [&](std::uint32_t id) {
    return id == kConfigResource || id == kPayloadResource || id == kCompressedPayloadResource ||
           std::any_of(package.begin(), package.end(), [&](const PackageResource& p) { return p.type == kRcData && p.id == id; });
  };
  // For types other than resource data, a package resource of a type replaces every stub resource
  // of that type, for example all version resources.
  const auto typeReplaced = [&](const ResourceName& type) {
    return type.id && *type.id != kRcData &&
           std::any_of(package.begin(), package.end(), [&](const PackageResource& p) { return p.type == *type.id; });
  };
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Resource& r) {
                              return (r.type.id == kRcData && r.name.id && replaced(*r.name.id)) || typeReplaced(r.type);
                            }),
             list.end());
  for (const PackageResource& resource : package) {
    list.push_back(Resource{{resource.type, {}}, {resource.id, {}}, resource.language, 0, {}, &resource});
  }

  AssembledInstaller installer;
  installer.resources_ = layOutResources(std::move(list), resources.virtualAddress);
  const std::uint64_t newSize = installer.resources_.size;
  // The section's size in the file is the laid-out size rounded up to the file alignment; the
  // memory size stays the exact size.
  installer.resourcesRawSize_ = alignUp(newSize, layout.fileAlignment);

  // A signature covers the stub as it was, so it cannot stay; it lies at the end of the file.
  const DataDirectory signature = dataDirectory(stub, layout, kSecurityDirectory);
  std::uint64_t signatureStart = stub.size(), signatureEnd = stub.size();
  if (signature.size != 0) {
    signatureStart = signature.address;
    signatureEnd = signatureStart + signature.size;
    // The signature must lie wholly between the end of the old resource section and the end of the
    // file, since it is cut out of the tail below.
    if (signatureStart < oldEnd || signatureEnd > stub.size()) ImageBytes::bad("signature outside the file's end");
    warnings.push_back("the stub was signed; its signature is dropped (sign the installer after assembling it)");
  }

  // Sections after the resource section move with its end. Only sections that no code refers to
  // (relocations, debugging information: marked discardable) can move.
  std::uint32_t firstAfter = 0;
  for (const PeSection& section : layout.sections) {
    if (section.virtualAddress > resources.virtualAddress) {
      if (!(section.characteristics & kSectionDiscardable)) {
        refuse("a section after its resource section is not discardable, so it cannot move");
      }
      // Sections after the resources in memory must also lie after them in the file, so shifting
      // their file offsets by one delta keeps their order.
      if (section.rawSize != 0 && section.rawOffset < oldEnd) refuse("its sections are not in file order");
      if (firstAfter == 0 || section.virtualAddress < firstAfter) firstAfter = section.virtualAddress;
    } else if (&section != &resources && section.rawSize != 0 && section.rawOffset >= oldEnd) {
      refuse("a section before its resource section lies after it in the file");
    }
  }
  // The stub's sections may be packed closer than pages in the file, but the resource section
  // starts on a page as in memory: the loader maps the payload from the file instead of reading
  // all of it in when the installer starts.
  const std::uint64_t resourcesOffset =
      alignUp(resources.rawOffset, std::max(layout.fileAlignment, layout.sectionAlignment));
  // The file shift is the padding needed to page-align the section plus its growth. With rawOffset
  // 0x600, alignments 0x200 and 0x1000, and raw sizes 0x400 old and 0x2000 new, it is 0xA00 +
  // 0x1C00 = 0x2600.
  const std::int64_t fileDelta = static_cast<std::int64_t>(resourcesOffset - resources.rawOffset) +
                                 static_cast<std::int64_t>(installer.resourcesRawSize_) - resources.rawSize;
  // Sections after the resources move so that the first one starts on the next section boundary
  // after the new resources; with resources at 0x5000 of new size 0x2100 and firstAfter 0x6000,
  // the delta is 0x8000 − 0x6000 = 0x2000.
  const std::int64_t addressDelta =
      firstAfter == 0 ? 0
                      : static_cast<std::int64_t>(alignUp(resources.virtualAddress + newSize, layout.sectionAlignment)) -
                            firstAfter;
  auto movesWith = [&](std::uint32_t rva) { return firstAfter != 0 && rva >= firstAfter; };

  std::string& headers = installer.headers_;
  // The new headers are the stub's bytes up to its resource section, zero-padded to the
  // page-aligned offset where the new section starts.
  headers.assign(stub.substr(0, resources.rawOffset));
  headers.resize(resourcesOffset, '\0');
  std::uint64_t imageEnd = 0;
  for (const PeSection& section : layout.sections) {
    std::uint32_t address = section.virtualAddress, virtualSize = section.virtualSize;
    // In the PE section header, offset 8 holds the virtual size, 12 the address, 16 the raw size,
    // 20 the raw offset and 36 the characteristics.
    if (&section == &resources) {
      virtualSize = static_cast<std::uint32_t>(newSize);
      putU32(headers, section.header + 8, virtualSize);
      putU32(headers, section.header + 16, static_cast<std::uint32_t>(installer.resourcesRawSize_));
      putU32(headers, section.header + 20, static_cast<std::uint32_t>(resourcesOffset));
      // The installer maps its payload from here and must not have it scanned as writable data.
      putU32(headers, section.header + 36, section.characteristics & ~kSectionWritable);
    } else if (movesWith(section.virtualAddress)) {
      address = moved(address, addressDelta);
      putU32(headers, section.header + 12, address);
      if (section.rawSize != 0) putU32(headers, section.header + 20, moved(section.rawOffset, fileDelta));
    }
    // The image ends at the highest section end in memory; a section with no virtual size is
    // counted by its size in the file.
    imageEnd = std::max<std::uint64_t>(imageEnd, std::uint64_t{address} + (virtualSize != 0 ? virtualSize : section.rawSize));
  }
  for (std::uint32_t i = 0; i < layout.directoryCount; ++i) {
    const DataDirectory directory = dataDirectory(stub, layout, i);
    // The security directory is cleared because the signature is cut out. The resource directory
    // keeps its address, since the section does not move in memory, and gets only its new size.
    if (i == kSecurityDirectory) {
      putU32(headers, layout.directoryField(i), 0);
      putU32(headers, layout.directoryField(i) + 4, 0);
    } else if (i == kResourceDirectory) {
      putU32(headers, layout.directoryField(i) + 4, static_cast<std::uint32_t>(newSize));
    } else if (directory.address != 0 && resources.holds(directory.address)) {
      refuse("other tables than the resources lie in its resource section");
    } else if (movesWith(directory.address)) {
      putU32(headers, layout.directoryField(i), moved(directory.address, addressDelta));
    }
  }
  const ImageBytes image(stub);
  installer.imageSize_ = alignUp(imageEnd, layout.sectionAlignment);
  putU32(headers, layout.imageSizeField(), static_cast<std::uint32_t>(installer.imageSize_));
  // The initialised data size is shifted by the same file delta only when the resource section
  // counts as initialised data.
  if (resources.characteristics & kInitialisedData) {
    putU32(headers, layout.initialisedDataField(), moved(image.u32(layout.initialisedDataField()), fileDelta));
  }
  const std::uint32_t symbols = image.u32(layout.symbolTableField());
  // A symbol table pointer that points past the old resources shifts with the data after them; a
  // zero pointer means there is none and stays zero.
  if (symbols != 0 && symbols >= oldEnd) putU32(headers, layout.symbolTableField(), moved(symbols, fileDelta));

  // The tail is the stub's bytes after the old resource section, with the signature's range cut
  // out, in two pieces.
  installer.tail_ = {stub.substr(oldEnd, signatureStart - oldEnd), stub.substr(signatureEnd)};
  if (installer.size() > 0xFFFFFFFF) throw PackageError("the installer would be larger than a program image can be");
  // The checksum field is zeroed in the headers; the real sum is computed over the finished bytes
  // by writeInstaller or installerBytes.
  putU32(headers, layout.checksumField(), 0);
  installer.checksumField_ = layout.checksumField();
  return installer;
}

std::uint64_t AssembledInstaller::size() const {
  std::uint64_t size = headers_.size() + resourcesRawSize_;
  for (std::string_view part : tail_) size += part.size();
  return size;
}

// Writes to a file named out plus ".part", then renames it over out, so out is only replaced by a
// complete file; on any failure the partial file is removed.
void writeInstaller(const AssembledInstaller& installer, const fs::path& out) {
  const fs::path part = out.string() + ".part";
  try {
    // errno is cleared first, so that systemReason reports a reason only for a failure in this
    // function.
    errno = 0;
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    if (!file) throw PackageError(part.generic_string() + ": cannot be written: " + systemReason());
    PeChecksum checksum(installer.checksumField());
    installer.forEachPiece([&](std::string_view piece) {
      checksum.add(piece);
      if (!file.write(piece.data(), static_cast<std::streamsize>(piece.size()))) {
        throw PackageError(part.generic_string() + ": writing failed: " + systemReason());
      }
    });
    std::string field(4, '\0');
    putU32(field, 0, checksum.finish());
    // The checksum is known only after every piece is written, so the stream seeks back and
    // overwrites the field's four bytes.
    file.seekp(static_cast<std::streamoff>(installer.checksumField()));
    file.write(field.data(), 4);
    file.close();
    if (!file) throw PackageError(part.generic_string() + ": writing failed: " + systemReason());
    std::error_code error;
    fs::rename(part, out, error);
    if (error) throw PackageError(out.generic_string() + ": cannot be written: " + error.message());
  } catch (...) {
    std::error_code ignored;
    fs::remove(part, ignored);
    throw;
  }
}

// Builds the version, icon and icon group resources from the package, giving each the language of
// the stub resource of its type; if the stub has no such resource, the default language and group
// number are used.
std::vector<PackageResource> installerResources(const PackageSource& package, std::string_view stub) {
  // The package's resources take the language of the stub's own, which they replace.
  std::uint32_t versionLanguage = 0x0409, iconLanguage = 0x0409, groupLanguage = 0x0409;
  ResourceName group{10000, {}};
  const PeLayout layout = readPeLayout(stub);
  if (std::optional<ResourceSection> section = findResourceSection(stub, layout)) {
    for (const Resource& resource : readResources(stub, layout, *section)) {
      if (resource.type.id == kVersionResourceType) versionLanguage = resource.language;
      if (resource.type.id == kIconResourceType) iconLanguage = resource.language;
      if (resource.type.id == kGroupIconResourceType) group = resource.name, groupLanguage = resource.language;
    }
  }
  std::vector<PackageResource> resources;
  if (package.version) {
    resources.push_back({1, "", {{encodeVersionResource(*package.version), {}, 0}}, kVersionResourceType, versionLanguage});
  }
  if (!package.icon.empty()) {
    // A group named by text cannot be replaced, because package resources are numbered.
    if (!group.id) throw PackageError("the stub names its icon group by text; the package's icon cannot replace it");
    IconResources icon = readIconFile(package.icon);
    // Icon images are numbered from 1 in file order, and the group resource takes the stub group's
    // number, so it replaces that group.
    for (std::size_t i = 0; i < icon.images.size(); ++i) {
      resources.push_back({static_cast<std::uint32_t>(i + 1), "", {{std::move(icon.images[i]), {}, 0}}, kIconResourceType,
                           iconLanguage});
    }
    resources.push_back({*group.id, "", {{std::move(icon.group), {}, 0}}, kGroupIconResourceType, groupLanguage});
  }
  return resources;
}

// Checks the stub, builds its extra resources and makes a trial assembly without the payload; only
// then are the package resources made and the final installer assembled, size-checked and written.
MadeInstaller makeInstaller(const fs::path& stub, const PackageSource& package, const fs::path& out, PayloadForm form) {
  const std::string image = readFileBytes(stub);
  MadeInstaller made;
  std::vector<PackageResource> extra;
  try {
    made.stub = checkStub(image, made.warnings);
    extra = installerResources(package, image);
    // Assembled without the payload first, the whole stub is checked before the payload is read.
    std::vector<std::string> ignored;
    assembleInstaller(image, extra, ignored);
  } catch (const PackageError& error) {
    // Problems found in the stub are thrown again with the stub's path in front of them.
    throw PackageError(stub.generic_string() + ": " + error.what());
  }
  if (form == PayloadForm::plain) {
    // The plain payload's size is known before a byte of it is read.
    std::uint64_t payload = 0;
    // The estimate adds each file's data size, its UTF-8 name and 16 bytes, so an image too large
    // to load fails before the payload is read.
    for (const PayloadSource& entry : package.payload) payload += entry.size + toUtf8(entry.name).size() + 16;
    checkImageSize(made.stub, made.stub.imageSize + payload);
  }
  std::vector<PackageResource> resources = packageResources(package, form);
  for (PackageResource& resource : extra) resources.push_back(std::move(resource));
  const AssembledInstaller installer = assembleInstaller(image, resources, made.warnings);
  checkImageSize(made.stub, installer.imageSize());
  writeInstaller(installer, out);
  made.size = installer.size();
  return made;
}

// Builds the same bytes that writeInstaller writes, in memory, and stores the checksum computed
// over all of them at the checksum field.
std::string installerBytes(const AssembledInstaller& installer) {
  std::string bytes;
  bytes.reserve(installer.size());
  installer.forEachPiece([&](std::string_view piece) { bytes.append(piece); });
  PeChecksum checksum(installer.checksumField());
  checksum.add(bytes);
  putU32(bytes, installer.checksumField(), checksum.finish());
  return bytes;
}

}  // namespace fero::packager
