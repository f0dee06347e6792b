// The sample client as the installer meets it: it quits when asked, and its uninstall option
// removes the installation it runs from.
#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>

#include "base/handles.h"
#include "package/package_config.h"
#include "registry/product_registration_win.h"
#include "removal/client_names.h"
#include "removal/client_shutdown_win.h"
#include "removal/removal_test_support.h"

namespace fero {
namespace {

FilePath sampleClient() { return FilePath::parse(ownExecutablePath()).parent()->join(u"FerovaneClient.exe"); }

// Runs the program with the arguments and returns its exit code (STILL_ACTIVE after a minute).
DWORD runToEnd(const FilePath& program, const std::u16string& arguments) {
  std::optional<ProcessStart> started = startProcess(std::nullopt, quoteArgument(program.text()) + u" " + arguments,
                                                     std::nullopt, std::nullopt, false, true, nullptr);
  WaitForSingleObject(started->process.get(), 60000);
  DWORD code = 0;
  GetExitCodeProcess(started->process.get(), &code);
  return code;
}

bool waitForMutex(const std::u16string& name) {
  for (int i = 0; i < 300; ++i) {
    MutexHandle mutex(OpenMutexW(READ_CONTROL, FALSE, wide(name)));
    if (mutex) return true;
    Sleep(100);
  }
  return false;
}

void makeShortcut(const FilePath& file, const FilePath& target, const std::u16string& arguments) {
  ComPtr<IShellLinkW> link;
  ASSERT_TRUE(SUCCEEDED(
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.putVoid())));
  link->SetPath(wide(target.text()));
  link->SetArguments(wide(arguments));
  ComPtr<IPersistFile> persist;
  ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, persist.putVoid())));
  ASSERT_TRUE(SUCCEEDED(persist->Save(wide(file.text()), FALSE)));
}

bool keyExists(const std::u16string& path) {
  RegistryKeyHandle key;
  return RegOpenKeyExW(HKEY_CURRENT_USER, wide(path), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

TEST(SampleClientTest, QuitsOnTheInstallersRequest) {
  std::optional<ProcessStart> client = startProcess(
      std::nullopt, quoteArgument(sampleClient().text()) + u" -inv:installer -afterinstall:x", std::nullopt,
      std::nullopt, false, true, nullptr);
  ProcessHandle process = std::move(client->process);
  ASSERT_TRUE(waitForMutex(processMutexName(processMutexPrefix(u""), GetProcessId(process.get()))));
  LogCapture capture;
  stopRunningClient(u"", *sampleClient().parent());
  EXPECT_EQ(WaitForSingleObject(process.get(), 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(capture.has(u"Sends a wm_command message to "));
  EXPECT_FALSE(capture.has(u"Will try to kill everybody else the hard way."));
}

TEST(SampleClientTest, InstallOnlyStartEndsAtOnce) {
  EXPECT_EQ(runToEnd(sampleClient(), u"-inv:installer -launcherwait -installonly"), 0u);
}
// Makes the folder and puts a copy of the client with the group file of the group into it, as an
// installation of that group has them; the copy's path.
FilePath placeClient(const FilePath& folder, const std::string& group) {
  makeDirectory(folder);
  FilePath launcher = folder.join(u"FerovaneClient.exe");
  EXPECT_TRUE(CopyFileW(wide(sampleClient().text()), wide(launcher.text()), FALSE));
  writeFile(folder.join(u"ferolauncher-global.txt"), "\xEF\xBB\xBFgroup:" + group + "\r\n");
  return launcher;
}

// The install record naming the folder and the uninstall entry, as the installer writes them.
void registerInstallation(const std::u16string& group, const FilePath& folder, const FilePath& launcher) {
  XmlNodePtr record = XmlNode::create(u"e");
  record->setAttribute(u"InstallDir", folder.text());
  recordShortcutNames(*record, {{u"Ferovane 100%% %1", u"Licence", u"Remove Ferovane"}});
  writeInstallRecord(group, HKEY_CURRENT_USER, *record);
  writeUninstallEntry(launcher, std::nullopt, u"Ferovane Streaming Services" + group, u"Ferovane " + group,
                      HKEY_CURRENT_USER);
}

// An installation of the group RMTCL as the installer leaves it, with a client of it running;
// the uninstall shortcut's command removes all of it.
TEST(SampleClientTest, UninstallRemovesTheInstallationItRunsFrom) {
  ScratchDirectory scratch(u"SampleClient");
  FilePath dir = scratch.path().join(u"Ferovane Streaming ServicesRMTCL");
  FilePath launcher = placeClient(dir, "RMTCL");
  writeFile(dir.join(u"eula.rtf"), "{\\rtf1 x}");
  writeFile(dir.join(u"sua-1-0-module.xml"), "<module><file name='a.dll'/></module>");
  writeFile(dir.join(u"sua-1-0-a.dll"), "a");

  std::optional<FilePath> programs = shellFolder(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT);
  ASSERT_TRUE(programs);
  FilePath menu = programs->join(u"Ferovane 100% RMTCL");
  makeDirectory(menu);
  CoInitialize(nullptr);
  makeShortcut(menu.join(u"Ferovane 100% RMTCL.lnk"), launcher, u"-inv:startmenu");
  makeShortcut(menu.join(u"Licence.lnk"), dir.join(u"eula.rtf"), u"");
  makeShortcut(menu.join(u"Remove Ferovane.lnk"), launcher, u"-inv:startmenu -uninstall -launchrunonce:false");
  CoUninitialize();

  registerInstallation(u"RMTCL", dir, launcher);

  std::optional<ProcessStart> running = startProcess(std::nullopt, quoteArgument(launcher.text()) + u" -inv:startmenu",
                                                     std::nullopt, dir.text(), false, true, nullptr);
  ProcessHandle runningClient = std::move(running->process);
  ASSERT_TRUE(waitForMutex(runningMutexName(u"RMTCL")));

  EXPECT_EQ(runToEnd(launcher, u"-uninstall -launchrunonce:false"), 0u);

  EXPECT_EQ(WaitForSingleObject(runningClient.get(), 10000), WAIT_OBJECT_0);
  DWORD runningExit = 99;
  GetExitCodeProcess(runningClient.get(), &runningExit);
  EXPECT_EQ(runningExit, 0u);
  EXPECT_FALSE(exists(dir)) << narrow(listNames(dir).empty() ? u"" : listNames(dir).front());
  EXPECT_FALSE(exists(menu));
  EXPECT_FALSE(keyExists(u"Software\\Ferovane\\Ferovane Streaming ServicesRMTCL"));
  EXPECT_FALSE(keyExists(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ferovane Streaming ServicesRMTCL"));
}

// A copy of the client in a folder that is not its group's recorded installation directory
// (copied to Downloads, say) removes nothing there or anywhere else and says so in its exit code.
TEST(SampleClientTest, UninstallOutsideTheRecordedDirectoryRemovesNothing) {
  constexpr DWORD kNotTheInstallationDirectory = 3;
  const std::u16string productKey = u"Software\\Ferovane\\Ferovane Streaming ServicesRMTCLX";
  const std::u16string uninstallKey =
      u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ferovane Streaming ServicesRMTCLX";
  struct Case {
    const char* name;
    bool record;
  };
  const Case cases[] = {{"the record names another folder", true}, {"there is no record", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch(u"SampleClientCopy");
    FilePath installed = scratch.path().join(u"Ferovane Streaming ServicesRMTCLX");
    FilePath launcher = placeClient(installed, "RMTCLX");
    if (c.record) registerInstallation(u"RMTCLX", installed, launcher);
    std::optional<FilePath> programs = shellFolder(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT);
    ASSERT_TRUE(programs);
    FilePath menu = programs->join(u"Ferovane Streaming ServicesRMTCLX");
    makeDirectory(menu);
    CoInitialize(nullptr);
    makeShortcut(menu.join(u"Ferovane Streaming ServicesRMTCLX.lnk"), launcher, u"-inv:startmenu");
    CoUninitialize();

    // The user's folder with the copy and files that look like an installation's leftovers.
    FilePath downloads = scratch.path().join(u"Downloads");
    FilePath copy = placeClient(downloads, "RMTCLX");
    const std::u16string victims[] = {u"tmp-notes.txt", u"eula-signed.rtf", u"setup.cfg", u"install.xml",
                                      u"cache.xml"};
    for (const std::u16string& victim : victims) writeFile(downloads.join(victim), "mine");

    EXPECT_EQ(runToEnd(copy, u"-uninstall -launchrunonce:false"), kNotTheInstallationDirectory);

    for (const std::u16string& victim : victims) EXPECT_TRUE(exists(downloads.join(victim))) << narrow(victim);
    EXPECT_TRUE(exists(copy));
    EXPECT_TRUE(exists(launcher));
    EXPECT_TRUE(exists(menu.join(u"Ferovane Streaming ServicesRMTCLX.lnk")));
    EXPECT_EQ(keyExists(productKey), c.record);
    EXPECT_EQ(keyExists(uninstallKey), c.record);

    test::removeTree(menu);
    RegDeleteTreeW(HKEY_CURRENT_USER, wide(productKey));
    RegDeleteKeyW(HKEY_CURRENT_USER, wide(uninstallKey));
  }
}

}  // namespace
}  // namespace fero
