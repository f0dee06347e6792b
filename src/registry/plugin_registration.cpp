/*
 * Builds the names and registry scripts of the plug-in and URL protocol from the group and web
 * domain. A script opens keys by name, sets values on the key just opened, and closes the keys in
 * reverse order. The outermost key is closed with closeSharedKey; removing the protocol leaves
 * that key (Software\Classes) in place.
 */
#include "registry/plugin_registration.h"

#include "base/values.h"
#include "registry/product_name.h"

namespace fero {

std::u16string pluginId(const std::u16string& group, const std::u16string& webDomain) {
  // For an empty group and domain ferovane.example: "@ferovane.example/" + productName("") +
  // ",version=1.0".
  return concat({"@", webDomain, "/", productName(group), ",version=1.0"});
}

std::u16string pluginLibraryName(const std::u16string& group) { return concat({"npferovane", group, ".dll"}); }
std::u16string pluginInterfaceName(const std::u16string& group) { return concat({"npferovane", group, ".xpt"}); }

RegistryScript pluginScript(const std::u16string& group, const std::u16string& webDomain,
                            const std::optional<std::u16string>& libraryPath) {
  RegistryScript script;
  script.openKey(u"Software\\MozillaPlugins");
  script.openKey(pluginId(group, webDomain)).setValue(u"Path", libraryPath);
  script.openKey(u"MimeTypes");
  // The MIME-type key holds no values; closing it at once returns to MimeTypes.
  script.openKey(concat({"application/x-ferovaneplugin", group, "-client"})).closeKey();
  // These three closes mirror the opens: MimeTypes, then the plug-in id key, then the shared
  // MozillaPlugins root.
  script.closeKey();
  script.closeKey();
  script.closeSharedKey();
  return script;
}

RegistryScript protocolScript(const std::u16string& group, const std::optional<std::u16string>& commandLine) {
  const std::u16string protocol = concat({"FEROVANE", group});
  RegistryScript script;
  script.openKey(u"Software\\Classes");
  // For group INT: key FEROVANEINT, with the default value "URL:FEROVANEINT Protocol" and an empty
  // "URL Protocol" value.
  script.openKey(protocol).setValue(u"", concat({"URL:", protocol, " Protocol"})).setValue(u"URL Protocol", u"");
  script.openKey(u"DefaultIcon").closeKey();
  script.openKey(u"shell");
  script.openKey(u"open");
  // Each close climbs one level: command, open, shell, then the protocol key; the shared
  // Software\Classes is closed last.
  script.openKey(u"command").setValue(u"", commandLine).closeKey();
  script.closeKey();
  script.closeKey();
  script.closeKey();
  script.closeSharedKey();
  return script;
}

}  // namespace fero
