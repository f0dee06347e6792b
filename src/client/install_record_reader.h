// What the sample client learns about its own installation from what the installer left: the
// release group and the install record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/xml_node.h"

namespace fero {

// The group written into "ferolauncher-global.txt" of the installation; "" when there is none.
std::u16string installedGroup(const FilePath& installDir);

// The group's install record; none when there is none or it can't be read.
XmlNodePtr installRecord(const std::u16string& group);

// The record's "InstallDir" as a path; none when it names no directory.
std::optional<FilePath> recordedInstallDir(const XmlNode& record);

// The vendor's bare web domain from the package settings in the record, as the installer finds it.
std::u16string installedWebDomain(const XmlNode& record);

}  // namespace fero
