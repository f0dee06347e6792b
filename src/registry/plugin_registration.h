// Registry layout of the client's browser plug-in and URL protocol for each release group. The
// installed client registers both; this installer only removes them.
#pragma once

#include <optional>
#include <string>

#include "registry/registry_script.h"

namespace fero {

// "@" + the vendor's bare web domain + "/" + product name + ",version=1.0".
std::u16string pluginId(const std::u16string& group, const std::u16string& webDomain);
// "npferovane" + group + ".dll" and ".xpt", in the roaming Mozilla\Plugins folder.
std::u16string pluginLibraryName(const std::u16string& group);
std::u16string pluginInterfaceName(const std::u16string& group);

// The plug-in tree below HKEY_CURRENT_USER; libraryPath is absent in a script built for removal.
RegistryScript pluginScript(const std::u16string& group, const std::u16string& webDomain,
                            const std::optional<std::u16string>& libraryPath);
// The "FEROVANE" + group URL protocol below Software\Classes; commandLine is absent for removal.
RegistryScript protocolScript(const std::u16string& group, const std::optional<std::u16string>& commandLine);

}  // namespace fero
