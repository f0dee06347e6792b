// Reading the package resources embedded in the installer.
#pragma once

#include "base/fero_buffer.h"
#include "package/setup_config.h"
#include "package/user_context.h"

namespace fero {

inline constexpr int kConfigResource = 10800;
inline constexpr int kPayloadResource = 10700;

// A copy of the program's own RT_RCDATA resource with that number (neutral language). A missing
// or unloadable resource raises IoError; a null lock raises InputOutputError.
ByteArray loadResource(int number);

// The configuration for the user's language, with the installation directory determined.
SetupConfig readSetupConfig(const ByteArray& resource, bool silent, bool pminstall, const UserContext& user);

}  // namespace fero
