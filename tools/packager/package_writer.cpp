#include "package_writer.h"

#include <fstream>

#include "base/fero_buffer.h"

namespace fero::packager {

namespace fs = std::filesystem;

namespace {

void append(std::string& out, const ByteArray& bytes) {
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Each file is read straight into its place in the payload.
std::string payloadBytes(const PackageSource& package) {
  std::uint64_t total = 0;
  for (const PayloadSource& entry : package.payload) total += entry.size;
  std::string out;
  out.reserve(total + 64 * package.payload.size());
  for (const PayloadSource& entry : package.payload) {
    FeroBuffer header;
    header.writeString(entry.name);
    header.writeLong(entry.modified);
    header.writeInt(static_cast<std::int32_t>(entry.size));
    append(out, header.readAll());
    std::ifstream in(entry.file, std::ios::binary);
    const std::size_t start = out.size();
    out.resize(start + entry.size);
    in.read(out.data() + start, static_cast<std::streamsize>(entry.size));
    // A file that changed size since it was checked would corrupt every later entry.
    if (static_cast<std::uint64_t>(in.gcount()) != entry.size || in.peek() != std::char_traits<char>::eof()) {
      throw PackageError(entry.file.generic_string() + ": changed while the package was built");
    }
  }
  return out;
}

}  // namespace

std::vector<PackageResource> packageResources(const PackageSource& package) {
  std::vector<PackageResource> resources;
  std::string config;
  append(config, encodePackageConfig(package.config));
  resources.push_back({10800, kConfigFile, std::move(config)});
  resources.push_back({10700, kPayloadFile, payloadBytes(package)});
  return resources;
}

void writeResources(const PackageSource& package, const fs::path& outFolder) {
  fs::create_directories(outFolder);
  for (const PackageResource& resource : packageResources(package)) {
    const fs::path file = outFolder / resource.fileName;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw PackageError(file.generic_string() + ": cannot be written");
    out.write(resource.bytes.data(), static_cast<std::streamsize>(resource.bytes.size()));
    out.close();
    if (!out) throw PackageError(file.generic_string() + ": writing failed");
  }
}

}  // namespace fero::packager
