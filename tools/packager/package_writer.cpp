#include "package_writer.h"

#include <fstream>
#include <vector>

#include "base/fero_buffer.h"

namespace fero::packager {

namespace fs = std::filesystem;

namespace {

void put(std::ofstream& out, const ByteArray& bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::ofstream create(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw PackageError(file.generic_string() + ": cannot be written");
  return out;
}

void finish(std::ofstream& out, const fs::path& file) {
  out.close();
  if (!out) throw PackageError(file.generic_string() + ": writing failed");
}

// The payload can be large: each file is copied through in blocks rather than held whole.
void writePayload(const PackageSource& package, const fs::path& file) {
  std::ofstream out = create(file);
  std::vector<char> block(1 << 20);
  for (const PayloadSource& entry : package.payload) {
    FeroBuffer header;
    header.writeString(entry.name);
    header.writeLong(entry.modified);
    header.writeInt(static_cast<std::int32_t>(entry.size));
    put(out, header.readAll());
    std::ifstream in(entry.file, std::ios::binary);
    std::uint64_t left = entry.size;
    while (left > 0 && in) {
      in.read(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size())));
      out.write(block.data(), in.gcount());
      left -= static_cast<std::uint64_t>(in.gcount());
    }
    // A file that changed size since it was checked would corrupt every later entry.
    if (left != 0 || in.peek() != std::char_traits<char>::eof()) {
      throw PackageError(entry.file.generic_string() + ": changed while the package was built");
    }
  }
  finish(out, file);
}

}  // namespace

void writeResources(const PackageSource& package, const fs::path& outFolder) {
  fs::create_directories(outFolder);
  const fs::path config = outFolder / kConfigFile;
  std::ofstream out = create(config);
  put(out, encodePackageConfig(package.config));
  finish(out, config);
  writePayload(package, outFolder / kPayloadFile);
}

}  // namespace fero::packager
