// The package resources of an installer: the configuration "config.bin" (10800) and the payload,
// compressed in "payload.zst" (10701, the default) or plain in "payload.bin" (10700). `build`
// writes them into a folder with a resource script "package.rc" that embeds them;
// `make-installer` writes them straight into a stub.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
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

// A stretch of a resource's bytes: held here, or the whole of a file, read only when the resource
// is written, so that a large plain payload is never held whole.
struct ResourcePart {
  std::string bytes;
  std::filesystem::path file;  // when set, the bytes are this file's
  std::uint64_t fileSize = 0;
  std::uint64_t size() const { return file.empty() ? bytes.size() : fileSize; }
};

// One resource of the installer, and the file `build` keeps it in (none for the version and icon
// resources, which only make-installer writes). RT_RCDATA (10) unless `type` says otherwise;
// a resource of another type replaces every resource of that type the stub has.
struct PackageResource {
  std::uint32_t id;
  std::string file;
  std::vector<ResourcePart> parts;
  std::uint32_t type = 10;
  std::uint32_t language = 0;

  std::uint64_t size() const;
  // Calls `write` with the resource's bytes from first to last. Raises PackageError when a file
  // no longer has the size it had when the package was read.
  void forEachBlock(const std::function<void(std::string_view)>& write) const;
};

// Every resource the installer reads its package from, in the order they are written; the one
// list that `build` writes and `make-installer` puts into a stub. The compressed payload is made
// here and held (it is a fraction of the files).
std::vector<PackageResource> packageResources(const PackageSource& package,
                                              PayloadForm form = PayloadForm::compressed);

// Writes each package resource into its file in outFolder, and the resource script; removes the
// other payload form's file of an earlier build. Returns the resources (their ids and files).
std::vector<PackageResource> writeResources(const PackageSource& package, const std::filesystem::path& outFolder,
                                            PayloadForm form = PayloadForm::compressed);

}  // namespace fero::packager
