// What the sample client learns about its own installation from what the installer left: the
// release group, the start-menu shortcuts that lead to it, and the vendor's web domain.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "package/package_config.h"

namespace fero {

// The group written into "ferolauncher-global.txt" of the installation; "" when there is none.
std::u16string installedGroup(const FilePath& installDir);

// The "InstallDir" value of the group's install record as a path; none when there is no record
// or it names no directory.
std::optional<FilePath> recordedInstallDir(const std::u16string& group);

// For each start-menu folder holding a shortcut into the installation, the names of its
// program, licence and uninstall shortcuts, escaped so that formatting leaves them as they are.
std::vector<ShortcutNameSet> installedShortcutNames(const std::optional<FilePath>& programsFolder,
                                                    const FilePath& installDir);

// The vendor's bare web domain from the package settings in the install record, as the installer
// finds it; "" when the record can't be read.
std::u16string installedWebDomain(const std::u16string& group);

}  // namespace fero
