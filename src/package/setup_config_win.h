// Reading the package resources embedded in the installer.
#pragma once

#include <memory>

#include "base/fero_buffer.h"
#include "package/payload_reader.h"
#include "package/setup_config.h"
#include "package/user_context.h"

namespace fero {

inline constexpr int kConfigResource = 10800;
inline constexpr int kPayloadResource = 10700;
inline constexpr int kCompressedPayloadResource = 10701;

// A copy of the program's own RT_RCDATA resource with that number (neutral language). A missing
// or unloadable resource raises IoError; a null lock raises InputOutputError. `module` is a
// module handle (HMODULE) to read another loaded module's resources; null is the program.
ByteArray loadResource(int number, void* module = nullptr);

// The same resource read in place: a view (ByteArray::wrap) of the locked resource, which stays
// mapped as long as the module is loaded, so for the program's own resources until it ends. Used
// for the payload, which is far too large to copy into the heap.
ByteArray loadResourceView(int number, void* module = nullptr);

// The program's payload: resource 10701 decoded while it is read when the program carries it,
// otherwise resource 10700 read in place. Raises the errors of loadResourceView, and DataError for
// a resource 10701 that is no checked zstd frame.
std::unique_ptr<PayloadReader> openPayload(void* module = nullptr);

// The configuration for the user's language, with the installation directory determined.
SetupConfig readSetupConfig(const ByteArray& resource, bool silent, bool pminstall, const UserContext& user);

}  // namespace fero
