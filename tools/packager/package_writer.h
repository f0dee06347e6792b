// Writes the two package resources: "config.bin" (10800) and "payload.bin" (10700).
#pragma once

#include <filesystem>

#include "package_source.h"

namespace fero::packager {

inline constexpr char kConfigFile[] = "config.bin";
inline constexpr char kPayloadFile[] = "payload.bin";

void writeResources(const PackageSource& package, const std::filesystem::path& outFolder);

}  // namespace fero::packager
