/*
 * Tests plug-in removal against the user's real MozillaPlugins key and roaming Mozilla\Plugins
 * folder. A fixture records whether the shared key existed and, afterwards, removes every key and
 * file the tests may add. The tests check that only one group's keys and files go, and that a
 * second removal logs each missing key and file. Protocol removal runs in a scratch key and must
 * keep Software\Classes. It must also delete a link inside the protocol tree without entering the
 * link or touching its target.
 */
#include "registry/plugin_registration_win.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include "registry/plugin_registration.h"
#include "registry/registry_test_support.h"
#include "removal/file_remover_win.h"

namespace fero {
namespace {

using test::keysBelow;
using test::LogCapture;
using test::TestKey;
using Keys = std::vector<std::u16string>;

const std::u16string kDomain = u"ferovane.example";

std::u16string pluginFolder() {
  // The buffer starts zeroed, so a failed call gives an empty folder text rather than leftover
  // data.
  wchar_t folder[MAX_PATH + 1] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  return fromWide(folder) + u"\\Mozilla\\Plugins";
}

void touch(const std::u16string& path) {
  // CREATE_ALWAYS makes an empty file, replacing any file already at the path.
  HANDLE file = CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
}

bool fileExists(const std::u16string& path) { return GetFileAttributesW(wide(path)) != INVALID_FILE_ATTRIBUTES; }

// The plug-in lives below the user's real keys and folder; the fixture removes what it adds.
class PluginRemovalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Recorded so that TearDown deletes the shared MozillaPlugins key only when a test created it.
    hadPluginsKey_ = test::keyExists(HKEY_CURRENT_USER, u"Software\\MozillaPlugins");
    SHCreateDirectoryExW(nullptr, wide(pluginFolder()), nullptr);
  }
  void TearDown() override {
    for (const std::u16string group : {u"", u"TEST"}) {
      RegDeleteTreeW(HKEY_CURRENT_USER, wide(u"Software\\MozillaPlugins\\" + pluginId(group, kDomain)));
      DeleteFileW(wide(pluginFolder() + u"\\" + pluginLibraryName(group)));
      DeleteFileW(wide(pluginFolder() + u"\\" + pluginInterfaceName(group)));
    }
    // RegDeleteKeyW deletes only a key without subkeys, so other programs' plug-in entries keep
    // the key alive.
    if (!hadPluginsKey_) RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\MozillaPlugins");
  }
  bool hadPluginsKey_ = false;
};

TEST_F(PluginRemovalTest, RemovesOneGroupsKeysAndFilesAndLogsWhatIsMissing) {
  const std::u16string folder = pluginFolder();
  for (const std::u16string group : {u"", u"TEST"}) {
    // Both groups are registered and given their files, so the test can show that only TEST's keys
    // and files go.
    test::writeScript(pluginScript(group, kDomain, folder + u"\\" + pluginLibraryName(group)), HKEY_CURRENT_USER);
    touch(folder + u"\\" + pluginLibraryName(group));
    touch(folder + u"\\" + pluginInterfaceName(group));
  }
  const std::u16string standardId = pluginId(u"", kDomain);
  const std::u16string testId = pluginId(u"TEST", kDomain);
  FileRemover remover;
  auto deleteFile = [&remover](const FilePath& file) { remover.deleteFile(file); };
  LogCapture logs;
  removePlugin(u"TEST", kDomain, deleteFile);
  const Keys remaining = keysBelow(HKEY_CURRENT_USER, u"Software\\MozillaPlugins");
  EXPECT_EQ(std::count(remaining.begin(), remaining.end(), standardId), 1);
  EXPECT_EQ(std::count(remaining.begin(), remaining.end(), testId), 0);
  EXPECT_TRUE(test::keyExists(HKEY_CURRENT_USER, u"Software\\MozillaPlugins\\" + standardId +
                                                     u"\\MimeTypes\\application/x-ferovaneplugin-client"));
  EXPECT_FALSE(fileExists(folder + u"\\npferovaneTEST.dll"));
  EXPECT_FALSE(fileExists(folder + u"\\npferovaneTEST.xpt"));
  EXPECT_TRUE(fileExists(folder + u"\\npferovane.dll"));
  // Removing the existing registry keys logs nothing, so the only lines come from the file
  // remover.
  EXPECT_EQ(logs.texts(), (Keys{u"Successfully deleted file " + folder + u"\\npferovaneTEST.dll",
                                u"Successfully deleted file " + folder + u"\\npferovaneTEST.xpt"}));

  logs.clear();
  removePlugin(u"TEST", kDomain, deleteFile);
  EXPECT_EQ(keysBelow(HKEY_CURRENT_USER, u"Software\\MozillaPlugins"), remaining);
  const Keys texts = logs.texts();
  // Five lines: opening the missing id key, opening MimeTypes below it, deleting the id key, then
  // one line for each missing file.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0].rfind(u"When opening " + testId + u": [2] ", 0), 0u);
  EXPECT_EQ(texts[1].rfind(u"When opening MimeTypes: ", 0), 0u);
  EXPECT_EQ(texts[2].rfind(u"When deleting " + testId + u": [2] ", 0), 0u);
  EXPECT_EQ(texts[3], u"File " + folder + u"\\npferovaneTEST.dll did not exists and can thus not be deleted");
  EXPECT_EQ(texts[4], u"File " + folder + u"\\npferovaneTEST.xpt did not exists and can thus not be deleted");
}

TEST(ProtocolRemovalTest, RemovesOneGroupsProtocolAndKeepsClasses) {
  TestKey root(u"Protocol");
  // The standard group's FEROVANE and INT's FEROVANEINT sit side by side under the same
  // Software\Classes.
  test::writeScript(protocolScript(u"", u"\"C:\\l.exe\" -protocol"), root.get());
  test::writeScript(protocolScript(u"INT", u"\"C:\\m.exe\" -protocol"), root.get());
  LogCapture logs;
  removeProtocol(root.get(), u"INT");
  EXPECT_EQ(keysBelow(root.get(), u""),
            (Keys{u"Software", u"Software\\Classes", u"Software\\Classes\\FEROVANE",
                  u"Software\\Classes\\FEROVANE\\DefaultIcon", u"Software\\Classes\\FEROVANE\\shell",
                  u"Software\\Classes\\FEROVANE\\shell\\open", u"Software\\Classes\\FEROVANE\\shell\\open\\command"}));
  // Every key of INT's tree existed, so the removal logs nothing.
  EXPECT_TRUE(logs.all().empty());
  removeProtocol(root.get(), u"");
  // Software\Classes outlives both groups because the script closes it as a shared key.
  EXPECT_EQ(keysBelow(root.get(), u""), (Keys{u"Software", u"Software\\Classes"}));
}

// A link inside the protocol's tree leads to another program's key, which holds a "command" key
// too: the walk enters nothing behind the link, deletes the link alone, and says so.
TEST(ProtocolRemovalTest, ALinkInTheProtocolsTreeIsDeletedAsALink) {
  TestKey root(u"ProtocolLink");
  test::writeScript(protocolScript(u"INT", u"\"C:\\m.exe\" -protocol"), root.get());
  const std::u16string open = u"Software\\Classes\\FEROVANEINT\\shell\\open";
  // The open key is replaced by a link to a victim that holds its own command key. A walk that
  // followed the link would delete the victim's key.
  RegDeleteTreeW(root.get(), wide(open));
  RegDeleteKeyW(root.get(), wide(open));
  test::VictimKey victim(u"ProtocolVictim", false);
  test::createTestKey(HKEY_CURRENT_USER, victim.path() + u"\\command");
  const Keys victimKeys = keysBelow(HKEY_CURRENT_USER, victim.path());
  test::RegistryLink link(root.get(), open, victim.path());
  ASSERT_TRUE(link.made());
  LogCapture logs;
  removeProtocol(root.get(), u"INT");
  EXPECT_EQ(keysBelow(HKEY_CURRENT_USER, victim.path()), victimKeys);
  EXPECT_FALSE(test::RegistryLink::isThere(root.get(), open));
  EXPECT_EQ(keysBelow(root.get(), u""), (Keys{u"Software", u"Software\\Classes"}));
  std::vector<std::u16string> warnings;
  for (const test::CapturedLine& line : logs.all()) {
    if (line.level == kLogWarning) warnings.push_back(line.text);
  }
  // Two warnings: one when the walk reaches the link and stops, and one when it deletes the link
  // itself.
  EXPECT_EQ(warnings, (Keys{u"The registry key open is a link; nothing below it is removed",
                            u"The registry key open is a link; deletes the link alone, not what it leads to"}));
}

}  // namespace
}  // namespace fero
