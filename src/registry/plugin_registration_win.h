// Removing the browser plug-in and the URL protocol of a release group.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "base/file_path.h"

namespace fero {

// Removes the plug-in tree below HKEY_CURRENT_USER, then the plug-in's two files from the
// user's roaming Mozilla\Plugins folder through deleteFile (the removal's file remover). Missing
// keys are logged, never raised.
void removePlugin(const std::u16string& group, const std::u16string& webDomain,
                  const std::function<void(const FilePath&)>& deleteFile);
// Removes the group's protocol keys below root, keeping Software\Classes.
void removeProtocol(HKEY root, const std::u16string& group);

}  // namespace fero
