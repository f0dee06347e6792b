// Where the product is installed for the user.
#pragma once

#include <optional>
#include <string>

#include "base/file_path.h"
#include "package/user_context.h"

namespace fero {

// A normal run installs into <roaming application data>\Ferovane\Ferovane Streaming Services<group>;
// none when Windows names no application-data folder. A pminstall run installs straight into the
// user's LocalLow folder; failing to find that raises an InstallerError.
std::optional<FilePath> determineInstallDir(bool pminstall, const std::u16string& group, const UserContext& user);

// The known folder an installation directory is made in, from which it is opened: LocalLow when
// the directory is LocalLow itself, else the roaming application data when it lies below it;
// none otherwise.
std::optional<FilePath> installBaseOf(const FilePath& directory, const UserContext& user);

}  // namespace fero
