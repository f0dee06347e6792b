// The removal that runs before every installation deletes registry keys and stops processes.
// Another program's key behind a registry link at one of the product's keys, and another
// program's process that carries the client's markers, stay as they are; the installation
// completes.
#include <memory>

#include "base/file_path.h"
#include "base/files_test_support.h"
#include "install_fixture.h"
#include "registry/registry_test_support.h"
#include "removal/removal_test_support.h"

namespace fero::e2e {
namespace {

constexpr wchar_t kVictimKey[] = L"Software\\VictimApp";
constexpr wchar_t kVictimEntryKey[] = L"Software\\VictimAppEntry";

FilePath pathOf(const std::wstring& text) { return FilePath::parse(std::u16string(text.begin(), text.end())); }

std::u16string u16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }
std::wstring text(const FilePath& path) { return std::wstring(path.text().begin(), path.text().end()); }

// The removal tests' helper, built at the top of the build folder, above this program's folder.
FilePath removalHelper() {
  FilePath folder = *FilePath::parse(ownExecutablePath()).parent();
  for (int level = 0; level < 3 && !exists(text(folder.join(u"removal_helper.exe"))); ++level) folder = *folder.parent();
  return folder.join(u"removal_helper.exe");
}

bool isRegistryLink(const std::wstring& path) { return test::RegistryLink::isThere(HKEY_CURRENT_USER, u16(path)); }

// Another program's key: a value and, where asked, subkeys named like the product's.
void writeVictim(const wchar_t* path, bool withSubkeys) {
  RegDeleteTreeW(HKEY_CURRENT_USER, path);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, path, L"Mine", REG_SZ, L"data", 10), ERROR_SUCCESS);
  if (!withSubkeys) return;
  for (const wchar_t* sub : {L"Demo Version", L"Demo Version\\00 x", L"Settings\\Deep"}) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (std::wstring(path) + L"\\" + sub).c_str(), L"Mine", REG_SZ, L"data",
                              10),
              ERROR_SUCCESS);
  }
}

// Each of those subkeys still holds only its own value.
void expectVictimUntouched(const wchar_t* path, bool withSubkeys) {
  std::vector<std::wstring> keys = {path};
  if (withSubkeys) {
    for (const wchar_t* sub : {L"Demo Version", L"Demo Version\\00 x", L"Settings\\Deep"}) {
      keys.push_back(std::wstring(path) + L"\\" + sub);
    }
  }
  for (const std::wstring& key : keys) {
    EXPECT_EQ(registryText(key.c_str(), L"Mine"), std::wstring(L"data")) << narrow(key);
    HKEY handle = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle), ERROR_SUCCESS) << narrow(key);
    DWORD values = 0;
    RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(handle);
    EXPECT_EQ(values, 1u) << narrow(key) << " got values of the product's";
  }
}

class ForeignKeysAndProcessesTest : public InstallTest {
 protected:
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kVictimKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kVictimEntryKey);
    InstallTest::TearDown();
  }
};

// The product key and the uninstall entry are links to another program's keys (the product key's
// target holds a "Demo Version" of its own). The removal deletes the links alone; the new record
// and entry go into keys of the product's own.
TEST_F(ForeignKeysAndProcessesTest, ProductKeysThatAreLinksAreDeletedAsLinks) {
  writeVictim(kVictimKey, true);
  writeVictim(kVictimEntryKey, false);
  HKEY vendor = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kVendorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &vendor, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(vendor);
  HKEY entries = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kUninstallFolderKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &entries,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(entries);
  test::RegistryLink productLink(HKEY_CURRENT_USER, u16(kProductKey), u16(kVictimKey));
  test::RegistryLink entryLink(HKEY_CURRENT_USER, u16(kUninstallKey), u16(kVictimEntryKey));
  ASSERT_TRUE(productLink.made());
  ASSERT_TRUE(entryLink.made());

  std::string log;
  RunResult result = installLogged({}, log);

  EXPECT_EQ(result.exitCode, 100u);
  expectVictimUntouched(kVictimKey, true);
  expectVictimUntouched(kVictimEntryKey, false);
  EXPECT_FALSE(isRegistryLink(kProductKey));
  EXPECT_FALSE(isRegistryLink(kUninstallKey));
  EXPECT_EQ(registryText(kRecordKey, L"InstallDir"), installDir());
  EXPECT_TRUE(registryText(kUninstallKey, L"UninstallString"));
  EXPECT_TRUE(hasWarning(log, "The registry key Software\\Ferovane\\Ferovane Streaming Services is a link; deletes the "
                              "link alone, not what it leads to"))
      << log;
  EXPECT_TRUE(hasWarning(log, "The registry key Ferovane Streaming Services is a link; deletes the link alone")) << log;
}

// A protected-mode installation lives in LocalLow itself, where other programs keep their files
// and where any low-integrity process can create the client's markers. Of the marked processes
// only the client's own program is terminated, here a hung one started by its short name; another
// program in LocalLow and one reached through a link there keep running.
TEST_F(ForeignKeysAndProcessesTest, OnlyTheClientsOwnProgramInLocalLowIsTerminated) {
  const std::wstring low = lowIntegrityFolder();
  ASSERT_FALSE(low.empty());
  ASSERT_EQ(install({L"-silent", L"-accepteulaalways", L"-installonly", L"-pminstall"}).exitCode, 100u);
  const FilePath lowPath = pathOf(low);
  const FilePath client = lowPath.join(u"FerovaneClient.exe");
  const FilePath otherGame = lowPath.join(u"othergame.exe");
  ScratchDirectory foreign(u"fero-foreign-programs");
  const FilePath editor = foreign.path().join(u"editor.exe");
  // The hung client: a program that holds the markers and never answers, at the launcher's name.
  for (const FilePath& copy : {client, otherGame, editor}) {
    ASSERT_TRUE(CopyFileW(wide(removalHelper().text()), wide(copy.text()), FALSE)) << fero::narrow(copy.text());
  }
  const FilePath link = lowPath.join(u"fero-test-bin");
  if (!test::makeLink(link, foreign.path(), true)) GTEST_SKIP() << "no symbolic links here";
  wchar_t shortName[MAX_PATH];
  ASSERT_NE(GetShortPathNameW(wide(client.text()), shortName, MAX_PATH), 0u);
  ASSERT_NE(std::wstring(shortName), std::wstring(client.text().begin(), client.text().end()));

  const std::vector<std::u16string> hung = {u"client", u"", u"EVENT", u"ignore", u"nowindow"};
  auto hungClient = std::make_unique<HelperProcess>(FilePath::parse(fromWide(shortName)), hung);
  auto other = std::make_unique<HelperProcess>(otherGame, hung);
  auto linked = std::make_unique<HelperProcess>(link.join(u"editor.exe"), hung);

  std::string log;
  RunResult result = installLogged({L"-pminstall"}, log);

  EXPECT_EQ(result.exitCode, 100u) << log;
  EXPECT_EQ(hungClient->exitCode(), 0u) << "the hung client is terminated";
  EXPECT_TRUE(other->running());
  EXPECT_TRUE(linked->running());
  for (const auto& survivor : {other.get(), linked.get()}) {
    EXPECT_TRUE(hasWarning(log, "Process " + std::to_string(survivor->id()) + " carries the marker FerovaneClientPid" +
                                    std::to_string(survivor->id()) + " but runs "))
        << log;
  }
  EXPECT_TRUE(exists(low + L"\\FerovaneClient.exe"));
  other.reset();
  linked.reset();
  hungClient.reset();
  test::removeTree(link);
  DeleteFileW(wide(otherGame.text()));
}

}  // namespace
}  // namespace fero::e2e
