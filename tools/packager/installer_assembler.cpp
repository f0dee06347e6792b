#include "installer_assembler.h"

#include <algorithm>
#include <fstream>

#include "pe_layout.h"

namespace fero::packager {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kInitialisedData = 0x00000040;

std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

[[noreturn]] void refuse(const std::string& problem) { throw PackageError("the stub cannot be used: " + problem); }

std::uint32_t moved(std::uint32_t value, std::int64_t delta) { return static_cast<std::uint32_t>(value + delta); }

}  // namespace

AssembledInstaller assembleInstaller(std::string_view stub, const std::vector<PackageResource>& package,
                                     std::vector<std::string>& warnings) {
  const PeLayout layout = readPeLayout(stub);
  const std::optional<ResourceSection> found = findResourceSection(stub, layout);
  if (!found) refuse("it has no resource section (the installer's icon, manifest and version resources)");
  const PeSection& resources = layout.sections[found->index];
  if (found->directoryRva != resources.virtualAddress) refuse("its resource section holds more than the resources");
  if (layout.fileAlignment == 0 || layout.sectionAlignment == 0) ImageBytes::bad("no section alignment");
  const std::uint64_t oldEnd = std::uint64_t{resources.rawOffset} + resources.rawSize;
  for (const PeSection& section : layout.sections) {
    if (section.rawSize != 0 && std::uint64_t{section.rawOffset} + section.rawSize > stub.size()) {
      ImageBytes::bad("truncated: a section's data ends after the file");
    }
  }
  if (layout.sections.back().header + 40 > resources.rawOffset) refuse("its headers overlap its resource section");

  // The stub's resources, without an earlier package (in either payload form) or resources of
  // the numbers the new package uses.
  std::vector<Resource> list = readResources(stub, layout, *found);
  const auto replaced = [&](std::uint32_t id) {
    return id == kConfigResource || id == kPayloadResource || id == kCompressedPayloadResource ||
           std::any_of(package.begin(), package.end(), [&](const PackageResource& p) { return p.id == id; });
  };
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Resource& r) { return r.type.id == kRcData && r.name.id && replaced(*r.name.id); }),
             list.end());
  for (const PackageResource& resource : package) {
    list.push_back(Resource{{kRcData, {}}, {resource.id, {}}, 0, 0, {}, &resource});
  }

  AssembledInstaller installer;
  installer.resources_ = layOutResources(std::move(list), resources.virtualAddress);
  const std::uint64_t newSize = installer.resources_.size;
  installer.resourcesRawSize_ = alignUp(newSize, layout.fileAlignment);

  // A signature covers the stub as it was, so it cannot stay; it lies at the end of the file.
  const DataDirectory signature = dataDirectory(stub, layout, kSecurityDirectory);
  std::uint64_t signatureStart = stub.size(), signatureEnd = stub.size();
  if (signature.size != 0) {
    signatureStart = signature.address;
    signatureEnd = signatureStart + signature.size;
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
      if (section.rawSize != 0 && section.rawOffset < oldEnd) refuse("its sections are not in file order");
      if (firstAfter == 0 || section.virtualAddress < firstAfter) firstAfter = section.virtualAddress;
    } else if (&section != &resources && section.rawSize != 0 && section.rawOffset >= oldEnd) {
      refuse("a section before its resource section lies after it in the file");
    }
  }
  const std::int64_t fileDelta = static_cast<std::int64_t>(installer.resourcesRawSize_) - resources.rawSize;
  const std::int64_t addressDelta =
      firstAfter == 0 ? 0
                      : static_cast<std::int64_t>(alignUp(resources.virtualAddress + newSize, layout.sectionAlignment)) -
                            firstAfter;
  auto movesWith = [&](std::uint32_t rva) { return firstAfter != 0 && rva >= firstAfter; };

  std::string& headers = installer.headers_;
  headers.assign(stub.substr(0, resources.rawOffset));
  std::uint64_t imageEnd = 0;
  for (const PeSection& section : layout.sections) {
    std::uint32_t address = section.virtualAddress, virtualSize = section.virtualSize;
    if (&section == &resources) {
      virtualSize = static_cast<std::uint32_t>(newSize);
      putU32(headers, section.header + 8, virtualSize);
      putU32(headers, section.header + 16, static_cast<std::uint32_t>(installer.resourcesRawSize_));
      // The installer maps its payload from here and must not have it scanned as writable data.
      putU32(headers, section.header + 36, section.characteristics & ~kSectionWritable);
    } else if (movesWith(section.virtualAddress)) {
      address = moved(address, addressDelta);
      putU32(headers, section.header + 12, address);
      if (section.rawSize != 0) putU32(headers, section.header + 20, moved(section.rawOffset, fileDelta));
    }
    imageEnd = std::max<std::uint64_t>(imageEnd, std::uint64_t{address} + (virtualSize != 0 ? virtualSize : section.rawSize));
  }
  for (std::uint32_t i = 0; i < layout.directoryCount; ++i) {
    const DataDirectory directory = dataDirectory(stub, layout, i);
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
  putU32(headers, layout.imageSizeField(), static_cast<std::uint32_t>(alignUp(imageEnd, layout.sectionAlignment)));
  if (resources.characteristics & kInitialisedData) {
    putU32(headers, layout.initialisedDataField(), moved(image.u32(layout.initialisedDataField()), fileDelta));
  }
  const std::uint32_t symbols = image.u32(layout.symbolTableField());
  if (symbols != 0 && symbols >= oldEnd) putU32(headers, layout.symbolTableField(), moved(symbols, fileDelta));

  installer.tail_ = {stub.substr(oldEnd, signatureStart - oldEnd), stub.substr(signatureEnd)};
  if (installer.size() > 0xFFFFFFFF) throw PackageError("the installer would be larger than a program image can be");
  putU32(headers, layout.checksumField(), 0);
  installer.checksumField_ = layout.checksumField();
  return installer;
}

std::uint64_t AssembledInstaller::size() const {
  std::uint64_t size = headers_.size() + resourcesRawSize_;
  for (std::string_view part : tail_) size += part.size();
  return size;
}

void writeInstaller(const AssembledInstaller& installer, const fs::path& out) {
  const fs::path part = out.string() + ".part";
  try {
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    if (!file) throw PackageError(part.generic_string() + ": cannot be written");
    PeChecksum checksum(installer.checksumField());
    installer.forEachPiece([&](std::string_view piece) {
      checksum.add(piece);
      file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    std::string field(4, '\0');
    putU32(field, 0, checksum.finish());
    file.seekp(static_cast<std::streamoff>(installer.checksumField()));
    file.write(field.data(), 4);
    file.close();
    if (!file) throw PackageError(part.generic_string() + ": writing failed");
    fs::rename(part, out);
  } catch (...) {
    std::error_code ignored;
    fs::remove(part, ignored);
    throw;
  }
}

std::vector<std::string> makeInstaller(const fs::path& stub, const PackageSource& package, const fs::path& out,
                                       PayloadForm form) {
  std::ifstream in(stub, std::ios::binary);
  if (!in) throw PackageError(stub.generic_string() + ": cannot be read");
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> warnings;
  try {
    // Assembled without the package first, the whole stub is checked before the payload is read.
    assembleInstaller(image, {}, warnings);
  } catch (const PackageError& error) {
    throw PackageError(stub.generic_string() + ": " + error.what());
  }
  warnings.clear();
  const std::vector<PackageResource> resources = packageResources(package, form);
  writeInstaller(assembleInstaller(image, resources, warnings), out);
  return warnings;
}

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
