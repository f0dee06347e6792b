// A package folder as the package builder reads it: the description "package.xml", the message
// tables, the agreements, the trust document and the payload files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/package_config.h"

namespace fero::packager {

// A package the builder refuses; the text names the file and the problem.
class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One payload entry and the file its bytes come from.
struct PayloadSource {
  std::u16string name;
  std::int64_t modified = -1;
  std::filesystem::path file;
  std::uint64_t size = 0;
};

// What the installer's version resource says, when the package sets it (the stub's otherwise).
struct InstallerVersion {
  std::uint16_t fileVersion[4] = {};
  std::uint16_t productVersion[4] = {};
  std::u16string productName, companyName, fileDescription;
};

struct PackageSource {
  PackageConfig config;
  std::optional<InstallerVersion> version;
  // The installer's icon (a .ico file), when the package sets it.
  std::filesystem::path icon;
  // The file the trust document was read from, named when the builder refuses it.
  std::filesystem::path trustFile;
  std::vector<PayloadSource> payload;
  // Things the builder let pass but the release engineer should see.
  std::vector<std::string> warnings;
};

// The description file inside a package folder.
inline constexpr char kDescriptionFile[] = "package.xml";

// Reads and checks the package folder. `replacements` are "name=path" pairs that take the data
// of payload entries from other files (a client built elsewhere, for example).
PackageSource readPackage(const std::filesystem::path& folder, const std::vector<std::string>& replacements = {});

// Checks that the installer can read and use the package; raises PackageError.
void checkPackage(const PackageSource& package, const std::filesystem::path& folder);

// A whole file's bytes; a file that cannot be read raises PackageError naming it and the
// system's reason.
std::string readFileBytes(const std::filesystem::path& file);

// Largest file, and largest payload, that the 32-bit length fields and the installer can hold.
inline constexpr std::uint64_t kMaxLength = 0x7FFFFFFF;

}  // namespace fero::packager
