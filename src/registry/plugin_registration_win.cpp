#include "registry/plugin_registration_win.h"

#include <shlobj.h>

#include "base/error.h"
#include "base/log_entry.h"
#include "base/wide.h"
#include "base/win_error.h"
#include "registry/plugin_registration.h"
#include "registry/registry_script_win.h"

namespace fero {

namespace {

// Deletes one plug-in file; a missing file counts as deleted. This is the removal's file
// deletion reduced to what the plug-in needs; files that are in use stay and are logged.
void deletePluginFile(const std::u16string& path) {
  if (DeleteFileW(wide(path))) {
    log(u"Successfully deleted file " + path, kLogInfo, u"");
    return;
  }
  DWORD code = GetLastError();
  IoError error = ioErrorOf(code, path);
  if (GetFileAttributesW(wide(path)) == INVALID_FILE_ATTRIBUTES) {
    log(u"File " + path + u" did not exists and can thus not be deleted", kLogInfo, u"");
    return;
  }
  log(u"When deleting file " + path + u": " + error.text(), kLogInfo, u"");
}

}  // namespace

void removePlugin(const std::u16string& group, const std::u16string& webDomain) {
  removeScript(pluginScript(group, webDomain, std::nullopt), HKEY_CURRENT_USER);
  wchar_t folder[MAX_PATH + 1] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return;
  std::u16string plugins = fromWide(folder);
  if (!plugins.empty() && plugins.back() != u'\\') plugins += u'\\';
  plugins += u"Mozilla\\Plugins\\";
  deletePluginFile(plugins + pluginLibraryName(group));
  deletePluginFile(plugins + pluginInterfaceName(group));
}

void removeProtocol(HKEY root, const std::u16string& group) {
  removeScript(protocolScript(group, std::nullopt), root);
}

}  // namespace fero
