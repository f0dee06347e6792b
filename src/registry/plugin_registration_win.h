// Removing the browser plug-in and the URL protocol of a release group.
#pragma once

#include <windows.h>

#include <string>

namespace fero {

// Removes the plug-in tree below HKEY_CURRENT_USER, then the plug-in's two files from the
// user's roaming Mozilla\Plugins folder. Missing keys and files are logged, never raised.
void removePlugin(const std::u16string& group, const std::u16string& webDomain);
// Removes the group's protocol keys below root, keeping Software\Classes.
void removeProtocol(HKEY root, const std::u16string& group);

}  // namespace fero
