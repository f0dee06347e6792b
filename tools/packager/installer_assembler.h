// Makes an installer from a prebuilt stub (the installer program without its package) and the
// package resources: the stub's resource section is written anew with the package resources
// added, everything else of the stub is kept. Works for PE32 and PE32+ images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "package_writer.h"
#include "resource_section.h"
#include "stub_check.h"

namespace fero::packager {

// The assembled installer, as pieces of the stub and of the resources (which must outlive it).
class AssembledInstaller {
 public:
  // Calls `write` with the installer's bytes from first to last, the header checksum left zero
  // (the package's files are read only now, so the checksum is known only at the end).
  template <typename Write>
  void forEachPiece(Write write) const;
  std::uint64_t size() const;
  std::uint64_t checksumField() const { return checksumField_; }
  // SizeOfImage: the memory the loader needs for the whole image.
  std::uint64_t imageSize() const { return imageSize_; }

 private:
  friend AssembledInstaller assembleInstaller(std::string_view, const std::vector<PackageResource>&,
                                              std::vector<std::string>&);
  std::string headers_;  // the stub up to the resource section, with the headers brought up to date
  ResourceSectionImage resources_;
  std::uint64_t resourcesRawSize_ = 0;
  std::uint64_t checksumField_ = 0;
  std::uint64_t imageSize_ = 0;
  std::vector<std::string_view> tail_;  // the stub after the resource section, without a signature
};

// Raises PackageError, naming the problem, for a stub that is no program image, is cut short, has
// no resource section, or whose resource section cannot grow (a section after it that code may
// refer to). A signature the stub carried is dropped: `warnings` says so.
AssembledInstaller assembleInstaller(std::string_view stub, const std::vector<PackageResource>& resources,
                                     std::vector<std::string>& warnings);

// Writes the installer to `out` through a temporary file beside it, so that a failure leaves no
// half-written installer; raises PackageError.
void writeInstaller(const AssembledInstaller& installer, const std::filesystem::path& out);

// What make-installer did: the stub it used and what it let pass.
struct MadeInstaller {
  StubDescription stub;
  std::uint64_t size = 0;
  std::vector<std::string> warnings;
};

// make-installer: reads the stub, checks it (that it is this installer's stub, and the size of
// the installer a PE32 image can carry) before the payload is read, and writes the installer
// carrying the package, with the package's version resource and icon when it sets them, to
// `out`. Raises PackageError.
MadeInstaller makeInstaller(const std::filesystem::path& stub, const PackageSource& package,
                            const std::filesystem::path& out, PayloadForm form = PayloadForm::compressed);

// The version and icon resources the package sets, in the languages of the stub's own.
std::vector<PackageResource> installerResources(const PackageSource& package, std::string_view stub);

// The installer's bytes in one string (for tests and small images).
std::string installerBytes(const AssembledInstaller& installer);

template <typename Write>
void AssembledInstaller::forEachPiece(Write write) const {
  static const std::string zeros(4096, '\0');
  auto pad = [&](std::uint64_t count) {
    for (; count > 0; count -= std::min<std::uint64_t>(count, zeros.size())) {
      write(std::string_view(zeros).substr(0, std::min<std::uint64_t>(count, zeros.size())));
    }
  };
  write(std::string_view(headers_));
  write(std::string_view(resources_.head));
  std::uint64_t at = resources_.head.size();
  for (const ResourceSectionImage::Piece& piece : resources_.pieces) {
    pad(piece.offset - at);
    if (piece.package) {
      piece.package->forEachBlock(write);
    } else {
      write(piece.data);
    }
    at = piece.offset + piece.size();
  }
  pad(resourcesRawSize_ - at);
  for (std::string_view part : tail_) write(part);
}

}  // namespace fero::packager
