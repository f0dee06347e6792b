// Where an installation goes when the run or the package asks for another place than the
// standard one: a protected-mode (-pminstall) run, and a release group's build.
#include <shlobj.h>

#include "install_fixture.h"
#include "package/package_config.h"

namespace fero::e2e {
namespace {

// Runs a silent, install-only copy of the installer whose configuration `change` altered; none
// when the copy can't be made.
std::optional<RunResult> runVariant(const std::function<void(PackageConfig&)>& change) {
  std::wstring installer = variantInstaller(change);
  if (installer.empty()) return std::nullopt;
  RunOptions options;
  options.program = installer;
  options.arguments = {L"-silent", L"-accepteulaalways", L"-installonly"};
  RunResult result = runInstaller(options);
  DeleteFileW(installer.c_str());
  return result;
}

TEST_F(InstallTest, AProtectedModeInstallGoesToTheLowIntegrityFolderWithoutShortcuts) {
  // The protected-mode install places the files straight into the user's LocalLow folder.
  const std::wstring target = lowIntegrityFolder();
  ASSERT_FALSE(target.empty());
  RunResult result = install({L"-silent", L"-accepteulaalways", L"-installonly", L"-pminstall"});
  EXPECT_EQ(result.exitCode, 100u);
  for (const wchar_t* name : kPayload) EXPECT_TRUE(exists(target + L"\\" + name)) << narrow(name);
  EXPECT_TRUE(exists(target + L"\\eula.rtf"));
  EXPECT_FALSE(exists(installDir())) << "the roaming folder is not used";

  EXPECT_FALSE(exists(shortcutFolder()));
  // The launcher's path is quoted when it holds a space.
  std::wstring launcher = target + L"\\FerovaneClient.exe";
  if (launcher.find(L' ') != std::wstring::npos) launcher = L"\"" + launcher + L"\"";
  EXPECT_EQ(registryText(kUninstallKey, L"UninstallString"), launcher + L" -uninstall -launchrunonce:false");
  EXPECT_EQ(registryText(kRecordKey, L"InstallDir"), target);
}

TEST_F(InstallTest, AGroupBuildInstallsUnderNamesOfItsOwn) {
  std::optional<RunResult> result = runVariant([](PackageConfig& config) { config.header.group = u"TEST"; });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitCode, 100u);

  const std::wstring groupDir = folder(CSIDL_APPDATA) + L"\\Ferovane\\Ferovane Streaming ServicesTEST";
  const std::wstring groupShortcuts = folder(CSIDL_PROGRAMS) + L"\\Ferovane Streaming ServicesTEST";
  const std::wstring recordKey = L"Software\\Ferovane\\Ferovane Streaming ServicesTEST\\Demo Version";
  const std::wstring uninstallKey = std::wstring(kUninstallKey) + L"TEST";

  const std::string groupFile = "\xEF\xBB\xBFgroup:TEST\r\n";
  EXPECT_EQ(fileBytes(groupDir + L"\\ferolauncher-global.txt"),
            std::vector<std::uint8_t>(groupFile.begin(), groupFile.end()));
  for (const wchar_t* name : kPayload) EXPECT_TRUE(exists(groupDir + L"\\" + name)) << narrow(name);
  EXPECT_FALSE(exists(installDir())) << "the standard build's folder is not used";

  EXPECT_EQ(registryText(recordKey.c_str(), L"InstallDir"), groupDir);
  EXPECT_FALSE(keyExists(kProductKey)) << "the standard build's product key is not used";
  auto uninstall = registryText(uninstallKey.c_str(), L"UninstallString");
  EXPECT_EQ(uninstall, L"\"" + groupDir + L"\\FerovaneClient.exe\" -uninstall -launchrunonce:false");
  EXPECT_EQ(registryText(uninstallKey.c_str(), L"DisplayName"), std::wstring(L"Ferovane Streaming ServicesTEST"));
  EXPECT_FALSE(keyExists(kUninstallKey));

  for (const wchar_t* name :
       {L"Ferovane Streaming ServicesTEST.lnk", L"License.lnk", L"Uninstall Ferovane Streaming ServicesTEST.lnk"}) {
    EXPECT_TRUE(exists(groupShortcuts + L"\\" + name)) << narrow(name);
  }
  EXPECT_FALSE(exists(shortcutFolder()));

  // The installed client knows its group from the group file and removes that group's installation.
  ASSERT_TRUE(uninstall);
  runUninstallCommand(*uninstall);
  if (HasFatalFailure()) return;
  for (const wchar_t* name : kPayload) EXPECT_FALSE(exists(groupDir + L"\\" + name)) << narrow(name);
  EXPECT_FALSE(exists(groupShortcuts));
  EXPECT_FALSE(keyExists(recordKey.c_str()));
  EXPECT_FALSE(keyExists(uninstallKey.c_str()));
}

// A group is appended to the installation folder's name: one that names a path would install
// into (and first clean) another folder, here the Desktop ("/" also passes the named mutexes,
// where a "\" would not). The installer refuses the configuration before it touches anything.
TEST_F(InstallTest, AGroupThatNamesAPathIsABrokenConfiguration) {
  const std::wstring desktop = folder(CSIDL_DESKTOPDIRECTORY);
  ASSERT_FALSE(desktop.empty());
  const wchar_t* const victims[] = {L"tmp-notes.txt", L"setup.cfg", L"eula-signed.rtf"};
  for (const wchar_t* victim : victims) writeBytes(desktop + L"\\" + victim, "mine");
  std::optional<RunResult> result =
      runVariant([](PackageConfig& config) { config.header.group = u"/../../../../Desktop"; });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitCode, 400u);
  for (const wchar_t* victim : victims) {
    EXPECT_EQ(readAll(desktop + L"\\" + victim), "mine") << narrow(victim);
    DeleteFileW((desktop + L"\\" + victim).c_str());
  }
  std::vector<std::wstring> installed(std::begin(kPayload), std::end(kPayload));
  installed.insert(installed.end(), {L"eula.rtf", L"ferolauncher-global.txt"});
  for (const std::wstring& name : installed) {
    EXPECT_FALSE(exists(desktop + L"\\" + name)) << narrow(name);
    removeTree(desktop + L"\\" + name);
  }
  EXPECT_FALSE(exists(folder(CSIDL_APPDATA) + L"\\Ferovane"));
  EXPECT_FALSE(keyExists(kVendorKey));
  const std::wstring uninstallKey = std::wstring(kUninstallKey) + L"/../../../../Desktop";
  EXPECT_FALSE(keyExists(uninstallKey.c_str()));
  RegDeleteTreeW(HKEY_CURRENT_USER, uninstallKey.c_str());
}

}  // namespace
}  // namespace fero::e2e
