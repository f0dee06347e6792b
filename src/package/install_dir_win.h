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

}  // namespace fero
