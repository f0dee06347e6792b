/*
 * Checks that the plug-in id, file names, MIME-type key and protocol key all carry the group, for
 * both an empty and a named group. It inspects the scripts built for removal and writes no
 * registry keys.
 */
#include "registry/plugin_registration.h"

#include <gtest/gtest.h>

namespace fero {
namespace {

// Keeps only the names of opened keys, in script order, ignoring values and closes.
std::vector<std::u16string> openedKeys(const RegistryScript& script) {
  std::vector<std::u16string> keys;
  for (const RegistryScript::Item& item : script.items()) {
    if (item.kind == RegistryScript::Kind::kOpenKey) keys.push_back(item.name);
  }
  return keys;
}

TEST(PluginRegistrationTest, NamesCarryTheGroup) {
  // With an empty group the product name ends the text directly; with TEST the group is appended
  // to the product name without a space.
  EXPECT_EQ(pluginId(u"", u"ferovane.example"), u"@ferovane.example/Ferovane Streaming Services,version=1.0");
  EXPECT_EQ(pluginId(u"TEST", u"ferovane.example"), u"@ferovane.example/Ferovane Streaming ServicesTEST,version=1.0");
  EXPECT_EQ(pluginLibraryName(u"TEST"), u"npferovaneTEST.dll");
  EXPECT_EQ(pluginInterfaceName(u"TEST"), u"npferovaneTEST.xpt");
  EXPECT_EQ(openedKeys(pluginScript(u"TEST", u"ferovane.example", std::nullopt)),
            (std::vector<std::u16string>{u"Software\\MozillaPlugins",
                                         u"@ferovane.example/Ferovane Streaming ServicesTEST,version=1.0",
                                         u"MimeTypes", u"application/x-ferovanepluginTEST-client"}));
  EXPECT_EQ(openedKeys(protocolScript(u"INT", std::nullopt)),
            (std::vector<std::u16string>{u"Software\\Classes", u"FEROVANEINT", u"DefaultIcon", u"shell", u"open",
                                         u"command"}));
}

}  // namespace
}  // namespace fero
