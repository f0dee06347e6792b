#include "package_writer.h"

#include <fstream>

#include "base/fero_buffer.h"

namespace fero::packager {

namespace fs = std::filesystem;

namespace {

ResourcePart heldBytes(const ByteArray& bytes) {
  return ResourcePart{std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), {}, 0};
}

}  // namespace

std::uint64_t PackageResource::size() const {
  std::uint64_t size = 0;
  for (const ResourcePart& part : parts) size += part.size();
  return size;
}

void PackageResource::forEachBlock(const std::function<void(std::string_view)>& write) const {
  std::vector<char> block;
  for (const ResourcePart& part : parts) {
    if (part.file.empty()) {
      write(part.bytes);
      continue;
    }
    block.resize(1 << 20);
    std::ifstream in(part.file, std::ios::binary);
    std::uint64_t left = part.fileSize;
    while (left > 0 && in) {
      in.read(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size())));
      write(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
      left -= static_cast<std::uint64_t>(in.gcount());
    }
    // A file that changed size since it was checked would corrupt every later entry.
    if (left != 0 || in.peek() != std::char_traits<char>::eof()) {
      throw PackageError(part.file.generic_string() + ": changed while the package was built");
    }
  }
}

std::vector<PackageResource> packageResources(const PackageSource& package) {
  std::vector<ResourcePart> payload;
  for (const PayloadSource& entry : package.payload) {
    FeroBuffer header;
    header.writeString(entry.name);
    header.writeLong(entry.modified);
    header.writeInt(static_cast<std::int32_t>(entry.size));
    payload.push_back(heldBytes(header.readAll()));
    payload.push_back(ResourcePart{{}, entry.file, entry.size});
  }
  std::vector<PackageResource> resources;
  resources.push_back({10800, kConfigFile, {heldBytes(encodePackageConfig(package.config))}});
  resources.push_back({10700, kPayloadFile, std::move(payload)});
  return resources;
}

void writeResources(const PackageSource& package, const fs::path& outFolder) {
  fs::create_directories(outFolder);
  for (const PackageResource& resource : packageResources(package)) {
    const fs::path file = outFolder / resource.fileName;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw PackageError(file.generic_string() + ": cannot be written");
    resource.forEachBlock([&](std::string_view bytes) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
    out.close();
    if (!out) throw PackageError(file.generic_string() + ": writing failed");
  }
}

}  // namespace fero::packager
