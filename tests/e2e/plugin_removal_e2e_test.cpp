// The browser plug-in that the installed client registers is known by the vendor's bare web
// domain ("@ferovane.example/...", not the web host "www.ferovane.example"): both an installation
// over it and the sample client's uninstall option find and remove it.
#include <shlobj.h>

#include "base/handles.h"
#include "install_fixture.h"

namespace fero::e2e {
namespace {

constexpr wchar_t kPluginsKey[] = L"Software\\MozillaPlugins";
constexpr wchar_t kPluginKey[] = L"Software\\MozillaPlugins\\@ferovane.example/Ferovane Streaming Services,version=1.0";
constexpr wchar_t kMimeTypeKey[] =
    L"Software\\MozillaPlugins\\@ferovane.example/Ferovane Streaming Services,version=1.0\\MimeTypes\\"
    L"application/x-ferovaneplugin-client";

std::wstring pluginFolder() { return folder(CSIDL_APPDATA) + L"\\Mozilla\\Plugins"; }

// What the client leaves when it registers its plug-in: the keys, and the library they name.
void registerPlugin() {
  SHCreateDirectoryExW(nullptr, pluginFolder().c_str(), nullptr);
  ASSERT_TRUE(exists(pluginFolder()));
  const std::wstring library = pluginFolder() + L"\\npferovane.dll";
  writeBytes(library, "");
  RegistryKeyHandle key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kMimeTypeKey, 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPluginKey, L"Path", REG_SZ, library.c_str(),
                            static_cast<DWORD>((library.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

class PluginRemovalTest : public InstallTest {
 protected:
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kPluginKey);
    DeleteFileW((pluginFolder() + L"\\npferovane.dll").c_str());
    InstallTest::TearDown();
  }
};

TEST_F(PluginRemovalTest, ThePluginOfTheBareDomainIsRemoved) {
  const std::vector<std::wstring> silentInstall = {L"-silent", L"-accepteulaalways", L"-installonly"};
  for (bool byTheClient : {false, true}) {
    SCOPED_TRACE(byTheClient ? "the uninstall entry (the sample client)" : "an installation over it");
    forgetProduct();
    if (byTheClient) ASSERT_EQ(install(silentInstall).exitCode, 100u);
    registerPlugin();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(keyExists(kMimeTypeKey));

    if (byTheClient) {
      auto command = registryText(kUninstallKey, L"UninstallString");
      ASSERT_TRUE(command);
      runUninstallCommand(*command);
      if (HasFatalFailure()) return;
      EXPECT_FALSE(keyExists(kProductKey)) << "the client did not uninstall";
    } else {
      ASSERT_EQ(install(silentInstall).exitCode, 100u);
    }
    EXPECT_FALSE(keyExists(kPluginKey));
    EXPECT_TRUE(keyExists(kPluginsKey)) << "the plug-ins' shared key is not ours to remove";
    EXPECT_FALSE(exists(pluginFolder() + L"\\npferovane.dll"));
  }
}

}  // namespace
}  // namespace fero::e2e
