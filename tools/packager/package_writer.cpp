#include "package_writer.h"

#include <fstream>
#include <vector>

#include "base/fero_buffer.h"
#include "base/utf8.h"
#include "payload_compressor.h"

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

// Name length, name, time and data length: see payload.h.
std::uint64_t payloadSize(const PackageSource& package) {
  std::uint64_t size = 0;
  for (const PayloadSource& entry : package.payload) size += 4 + toUtf8(entry.name).size() + 8 + 4 + entry.size;
  return size;
}

// Hands the payload to `take` in pieces: each entry's header, then its file in blocks, so that
// the payload, which can be large, is never held whole.
template <typename Take>
void producePayload(const PackageSource& package, Take take) {
  std::vector<char> block(1 << 20);
  for (const PayloadSource& entry : package.payload) {
    FeroBuffer header;
    header.writeString(entry.name);
    header.writeLong(entry.modified);
    header.writeInt(static_cast<std::int32_t>(entry.size));
    take(header.readAll().view());
    std::ifstream in(entry.file, std::ios::binary);
    std::uint64_t left = entry.size;
    while (left > 0 && in) {
      in.read(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size())));
      take(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
      left -= static_cast<std::uint64_t>(in.gcount());
    }
    // A file that changed size since it was checked would corrupt every later entry.
    if (left != 0 || in.peek() != std::char_traits<char>::eof()) {
      throw PackageError(entry.file.generic_string() + ": changed while the package was built");
    }
  }
}

void writePayload(const PackageSource& package, const fs::path& file, PayloadForm form) {
  std::ofstream out = create(file);
  if (form == PayloadForm::plain) {
    producePayload(package, [&](std::string_view bytes) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
  } else {
    PayloadCompressor compressor(out, payloadSize(package));
    producePayload(package, [&](std::string_view bytes) { compressor.write(bytes); });
    compressor.finish();
  }
  finish(out, file);
}


}  // namespace

std::vector<PackageResource> packageResources(PayloadForm form) {
  return {{kConfigResource, kConfigFile},
          form == PayloadForm::compressed ? PackageResource{kCompressedPayloadResource, kCompressedPayloadFile}
                                          : PackageResource{kPayloadResource, kPayloadFile}};
}

std::vector<PackageResource> writeResources(const PackageSource& package, const fs::path& outFolder, PayloadForm form) {
  fs::create_directories(outFolder);
  const fs::path config = outFolder / kConfigFile;
  std::ofstream out = create(config);
  put(out, encodePackageConfig(package.config));
  finish(out, config);
  std::vector<PackageResource> resources = packageResources(form);
  writePayload(package, outFolder / resources[1].file, form);
  // The other form's file of an earlier build would only mislead.
  fs::remove(outFolder / (form == PayloadForm::compressed ? kPayloadFile : kCompressedPayloadFile));

  const fs::path script = outFolder / kResourceScript;
  std::ofstream rc = create(script);
  rc << "LANGUAGE 0, 0\n";
  for (const PackageResource& resource : resources) {
    rc << resource.id << " RCDATA \"" << fs::absolute(outFolder / resource.file).generic_string() << "\"\n";
  }
  finish(rc, script);
  return resources;
}

}  // namespace fero::packager
