// The package resources of an installer: "config.bin" (10800) and "payload.bin" (10700).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

#include "package_source.h"

namespace fero::packager {

inline constexpr char kConfigFile[] = "config.bin";
inline constexpr char kPayloadFile[] = "payload.bin";

// A stretch of a resource's bytes: held here, or the whole of a file, read only when the resource
// is written, so that a large payload is never held whole.
struct ResourcePart {
  std::string bytes;
  std::filesystem::path file;  // when set, the bytes are this file's
  std::uint64_t fileSize = 0;
  std::uint64_t size() const { return file.empty() ? bytes.size() : fileSize; }
};

// One RT_RCDATA resource of the installer, and the file `build` keeps it in.
struct PackageResource {
  std::uint32_t id;
  const char* fileName;
  std::vector<ResourcePart> parts;

  std::uint64_t size() const;
  // Calls `write` with the resource's bytes from first to last. Raises PackageError when a file
  // no longer has the size it had when the package was read.
  void forEachBlock(const std::function<void(std::string_view)>& write) const;
};

// Every resource the installer reads its package from; the one list that `build` writes and
// `make-installer` puts into a stub.
std::vector<PackageResource> packageResources(const PackageSource& package);

// Writes each package resource into its file in `outFolder`.
void writeResources(const PackageSource& package, const std::filesystem::path& outFolder);

}  // namespace fero::packager
