// The package resources of an installer: "config.bin" (10800) and "payload.bin" (10700).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "package_source.h"

namespace fero::packager {

inline constexpr char kConfigFile[] = "config.bin";
inline constexpr char kPayloadFile[] = "payload.bin";

// One RT_RCDATA resource of the installer, and the file `build` keeps it in.
struct PackageResource {
  std::uint32_t id;
  const char* fileName;
  std::string bytes;
};

// Every resource the installer reads its package from; the one list that `build` writes and
// `make-installer` puts into a stub.
std::vector<PackageResource> packageResources(const PackageSource& package);

// Writes each package resource into its file in `outFolder`.
void writeResources(const PackageSource& package, const std::filesystem::path& outFolder);

}  // namespace fero::packager
