#include "registry/plugin_registration_win.h"

#include <shlobj.h>

#include "base/error.h"
#include "base/file_path.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/wide.h"
#include "base/win_error.h"
#include "registry/plugin_registration.h"
#include "registry/registry_script_win.h"

namespace fero {

namespace {

// Deletes one plug-in file; a missing file counts as deleted. This is the removal's file
// deletion reduced to what the plug-in needs; files that are in use stay and are logged.
void deletePluginFile(const FilePath& file) {
  const std::u16string& path = file.text();
  if (DeleteFileW(wide(path))) {
    log(u"Successfully deleted file " + path, kLogInfo, u"");
    return;
  }
  DWORD code = GetLastError();
  IoError error = ioErrorOf(code, path);
  if (!exists(file)) {
    log(u"File " + path + u" did not exists and can thus not be deleted", kLogInfo, u"");
    return;
  }
  log(u"When deleting file " + path + u": " + error.text(), kLogInfo, u"");
}

}  // namespace

void removePlugin(const std::u16string& group, const std::u16string& webDomain) {
  removeScript(pluginScript(group, webDomain, std::nullopt), HKEY_CURRENT_USER);
  const std::optional<FilePath> appData = shellFolder(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT);
  if (!appData) return;
  const FilePath plugins = appData->join(u"Mozilla").join(u"Plugins");
  deletePluginFile(plugins.join(pluginLibraryName(group)));
  deletePluginFile(plugins.join(pluginInterfaceName(group)));
}

void removeProtocol(HKEY root, const std::u16string& group) {
  removeScript(protocolScript(group, std::nullopt), root);
}

}  // namespace fero
