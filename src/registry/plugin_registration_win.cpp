/*
 * Removes one group's plug-in keys below HKEY_CURRENT_USER, then its two files from the roaming
 * Mozilla\Plugins folder, and removes the protocol keys below a given root. Both go through
 * removeScript with scripts built for removal.
 */
#include "registry/plugin_registration_win.h"

#include <shlobj.h>

#include "base/file_path.h"
#include "base/files.h"
#include "registry/plugin_registration.h"
#include "registry/registry_script_win.h"

namespace fero {

void removePlugin(const std::u16string& group, const std::u16string& webDomain,
                  const std::function<void(const FilePath&)>& deleteFile) {
  removeScript(pluginScript(group, webDomain, std::nullopt), HKEY_CURRENT_USER);
  const std::optional<FilePath> appData = shellFolder(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT);
  // Without an application-data folder the files are left alone; the registry removal has already
  // run by then.
  if (!appData) return;
  const FilePath plugins = appData->join(u"Mozilla").join(u"Plugins");
  // deleteFile is the caller's remover, which does the logging of each deleted or missing file.
  deleteFile(plugins.join(pluginLibraryName(group)));
  deleteFile(plugins.join(pluginInterfaceName(group)));
}

void removeProtocol(HKEY root, const std::u16string& group) {
  removeScript(protocolScript(group, std::nullopt), root);
}

}  // namespace fero
