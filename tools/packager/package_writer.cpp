/*
 * Turns a read PackageSource into the installer's resources: the encoded configuration, held in
 * memory, and the payload. For each entry, the payload holds a header part followed by a part that
 * refers to the entry's file. File parts are read in 1 MiB blocks only while forEachBlock writes
 * them, and are checked against the size recorded when the package was read. The compressed form
 * streams every block through PayloadCompressor into memory and replaces the plain payload
 * resource. writeResources writes each resource to its file, removes the other form's stale file
 * and writes the resource script.
 */
#include "package_writer.h"

#include <fstream>
#include <sstream>

#include "base/fero_buffer.h"
#include "base/utf8.h"
#include "payload_compressor.h"

namespace fero::packager {

namespace fs = std::filesystem;

namespace {

// Copies the bytes into a held part; the empty path and zero fileSize mark it as not file-backed.
ResourcePart heldBytes(const ByteArray& bytes) {
  return ResourcePart{std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), {}, 0};
}

// The plain payload as parts: each entry's header, held, then its file (see payload.h).
std::vector<ResourcePart> plainPayload(const PackageSource& package) {
  std::vector<ResourcePart> parts;
  for (const PayloadSource& entry : package.payload) {
    FeroBuffer header;
    // The header fields (name, modified time, 32-bit size) come in the order readPayloadFile reads
    // them back.
    header.writeString(entry.name);
    header.writeLong(entry.modified);
    header.writeInt(static_cast<std::int32_t>(entry.size));
    parts.push_back(heldBytes(header.readAll()));
    // Records the size seen when the package was read; forEachBlock refuses the file if that size
    // no longer matches.
    parts.push_back(ResourcePart{{}, entry.file, entry.size});
  }
  return parts;
}

std::uint64_t sizeOf(const std::vector<ResourcePart>& parts) {
  std::uint64_t size = 0;
  for (const ResourcePart& part : parts) size += part.size();
  return size;
}

std::ofstream create(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // The file is truncated on open, so a shorter result never keeps the tail of an earlier build.
  if (!out) throw PackageError(file.generic_string() + ": cannot be written");
  return out;
}

void finish(std::ofstream& out, const fs::path& file) {
  // Closing flushes the buffered bytes, so a write error that surfaces only during the flush is
  // caught here.
  out.close();
  if (!out) throw PackageError(file.generic_string() + ": writing failed");
}

}  // namespace

std::uint64_t PackageResource::size() const { return sizeOf(parts); }

void PackageResource::forEachBlock(const std::function<void(std::string_view)>& write) const {
  std::vector<char> block;
  for (const ResourcePart& part : parts) {
    if (part.file.empty()) {
      write(part.bytes);
      continue;
    }
    // The 1 MiB buffer is allocated only once a file part is reached; a resource of held parts
    // alone needs none.
    block.resize(1 << 20);
    std::ifstream in(part.file, std::ios::binary);
    std::uint64_t left = part.fileSize;
    // The loop also ends when a read fails, for example because the file has become shorter.
    while (left > 0 && in) {
      in.read(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size())));
      write(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
      left -= static_cast<std::uint64_t>(in.gcount());
    }
    // A file that changed size since it was checked would corrupt every later entry.
    if (left != 0 || in.peek() != std::char_traits<char>::eof()) {
      // A nonzero `left` means the file shrank; a successful peek past the recorded size means it
      // grew.
      throw PackageError(part.file.generic_string() + ": changed while the package was built");
    }
  }
}

std::vector<PackageResource> packageResources(const PackageSource& package, PayloadForm form) {
  std::vector<PackageResource> resources;
  // The configuration comes first and the payload second, the order in which both writers emit
  // them.
  resources.push_back({kConfigResource, kConfigFile, {heldBytes(encodePackageConfig(package.config))}});
  PackageResource payload{kPayloadResource, kPayloadFile, plainPayload(package)};
  if (form == PayloadForm::compressed) {
    std::ostringstream compressed;
    // The compressor is given the plain size before any data.
    PayloadCompressor compressor(compressed, payload.size());
    payload.forEachBlock([&](std::string_view bytes) { compressor.write(bytes); });
    compressor.finish();
    // The compressed bytes become the only, held part of a resource with the compressed id and
    // file name.
    payload = PackageResource{kCompressedPayloadResource, kCompressedPayloadFile, {{compressed.str(), {}, 0}}};
  }
  resources.push_back(std::move(payload));
  return resources;
}

std::vector<PackageResource> writeResources(const PackageSource& package, const fs::path& outFolder, PayloadForm form) {
  fs::create_directories(outFolder);
  std::vector<PackageResource> resources = packageResources(package, form);
  for (const PackageResource& resource : resources) {
    const fs::path file = outFolder / resource.file;
    std::ofstream out = create(file);
    resource.forEachBlock([&](std::string_view bytes) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
    finish(out, file);
  }
  // The other form's file of an earlier build would only mislead.
  fs::remove(outFolder / (form == PayloadForm::compressed ? kPayloadFile : kCompressedPayloadFile));

  const fs::path script = outFolder / kResourceScript;
  std::ofstream rc = create(script);
  rc << "LANGUAGE 0, 0\n";
  for (const PackageResource& resource : resources) {
    // The absolute path lets the resource compiler find the file whatever folder it runs from.
    rc << resource.id << " RCDATA \"" << fs::absolute(outFolder / resource.file).generic_string() << "\"\n";
  }
  finish(rc, script);
  return resources;
}

}  // namespace fero::packager
