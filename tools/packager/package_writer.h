// Writes the package resources into a folder: the configuration "config.bin" (10800) and the
// payload, compressed in "payload.zst" (10701, the default) or plain in "payload.bin" (10700), and
// a resource script "package.rc" that embeds them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "package_source.h"

namespace fero::packager {

inline constexpr char kConfigFile[] = "config.bin";
inline constexpr char kPayloadFile[] = "payload.bin";
inline constexpr char kCompressedPayloadFile[] = "payload.zst";
inline constexpr char kResourceScript[] = "package.rc";

inline constexpr std::uint32_t kConfigResource = 10800;
inline constexpr std::uint32_t kPayloadResource = 10700;
inline constexpr std::uint32_t kCompressedPayloadResource = 10701;

enum class PayloadForm { compressed, plain };

// One RT_RCDATA resource of an installer and the file of the output folder that holds its bytes.
struct PackageResource {
  std::uint32_t id;
  std::string file;
};

// The resources an installer of the given form carries, in the order they are written.
std::vector<PackageResource> packageResources(PayloadForm form);

// Writes the resources and the resource script into outFolder; returns the resources.
std::vector<PackageResource> writeResources(const PackageSource& package, const std::filesystem::path& outFolder,
                                            PayloadForm form = PayloadForm::compressed);

}  // namespace fero::packager
