// The payload's two forms seen from outside: an installation from the compressed payload
// (resource 10701) leaves the same as one from the plain payload (10700), and a damaged
// compressed payload ends the run with 400 and leaves nothing of it behind.
#include <shlobj.h>

#include <map>

#include "base/handles.h"
#include "install_fixture.h"

namespace fero::e2e {
namespace {

// The installer under test is expected to carry its payload only under this resource; the plain
// installer from plainInstallerPath carries it only under kCompressedPayloadResource's neighbour
// below.
constexpr std::uint16_t kPayloadResource = 10700;
constexpr std::uint16_t kCompressedPayloadResource = 10701;

// What an installation leaves, by kind and name: the files of the installation directory with
// their bytes (the payload's files also with their last-write times; the others keep the time of
// writing), the values of the install record and the uninstall entry, and the shortcuts.
using Snapshot = std::map<std::wstring, std::wstring>;

// Gives the 64-bit FILETIME as decimal text, the high half shifted above the low half; for example
// high 1 and low 0 give "4294967296". A file that cannot be queried gives "none", so a file
// missing from one run still yields a comparable entry.
std::wstring lastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return L"none";
  return std::to_wstring(std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime);
}

// Only the top level of the installation directory is read: subdirectories are skipped, not
// descended into.
void addFiles(Snapshot& snapshot) {
  WIN32_FIND_DATAW found;
  FindHandle search(FindFirstFileW((installDir() + L"\\*").c_str(), &found));
  ASSERT_TRUE(search);
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    std::vector<std::uint8_t> bytes = fileBytes(installDir() + L"\\" + found.cFileName);
    // Each byte becomes one wchar_t, so two entries are equal exactly when the files' bytes are
    // equal.
    snapshot[L"file " + std::wstring(found.cFileName)] = std::wstring(bytes.begin(), bytes.end());
  } while (FindNextFileW(search.get(), &found));
  // Times are taken only for the names in kPayload; other files, such as eula.rtf, keep the time
  // of writing and would differ between runs.
  for (const wchar_t* name : kPayload) snapshot[L"time " + std::wstring(name)] = lastWriteTime(installDir() + L"\\" + name);
}

// The key must exist under HKEY_CURRENT_USER, or the assertion fails with the key's name.
void addValues(Snapshot& snapshot, const wchar_t* key) {
  RegistryKeyHandle opened;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, opened.put()), ERROR_SUCCESS) << narrow(key);
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    // nameLength and size are in/out arguments, so they are reset to the buffers' full sizes on
    // every index.
    DWORD nameLength = 256, type = 0;
    std::uint8_t data[4096];
    DWORD size = sizeof data;
    // The loop ends at the first index that does not return ERROR_SUCCESS, normally
    // ERROR_NO_MORE_ITEMS after the last value.
    if (RegEnumValueW(opened.get(), index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    // The value is stored as its type number, a colon, and its raw bytes widened one per
    // character, so a REG_SZ and a REG_BINARY with the same bytes still differ.
    snapshot[L"value " + std::wstring(key) + L"\\" + name] = std::to_wstring(type) + L":" + std::wstring(data, data + size);
  }
}

void addShortcuts(Snapshot& snapshot) {
  CoInitialize(nullptr);
  WIN32_FIND_DATAW found;
  FindHandle search(FindFirstFileW((shortcutFolder() + L"\\*.lnk").c_str(), &found));
  ASSERT_TRUE(search);
  do {
    ComPtr<IShellLinkW> link;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           link.putVoid())));
    ComPtr<IPersistFile> file;
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.putVoid())));
    const std::wstring path = shortcutFolder() + L"\\" + found.cFileName;
    EXPECT_TRUE(SUCCEEDED(file->Load(path.c_str(), STGM_READ))) << narrow(path);
    wchar_t target[MAX_PATH] = {}, arguments[MAX_PATH] = {}, directory[MAX_PATH] = {}, icon[MAX_PATH] = {};
    int iconIndex = 0;
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetArguments(arguments, MAX_PATH);
    link->GetWorkingDirectory(directory, MAX_PATH);
    link->GetIconLocation(icon, MAX_PATH, &iconIndex);
    // Target, arguments, working directory and icon location with its index are joined with "|"
    // and ",", so a change in any of them changes the entry.
    snapshot[L"shortcut " + std::wstring(found.cFileName)] = std::wstring(target) + L"|" + arguments + L"|" + directory +
                                                             L"|" + icon + L"," + std::to_wstring(iconIndex);
  } while (FindNextFileW(search.get(), &found));
  CoUninitialize();
}

Snapshot snapshot() {
  Snapshot snapshot;
  addFiles(snapshot);
  addValues(snapshot, kRecordKey);
  addValues(snapshot, kUninstallKey);
  addShortcuts(snapshot);
  return snapshot;
}

// Counts entries whose key starts with the kind and a space; for "file", "file eula.rtf" counts
// but "time FerovaneClient.exe" does not.
std::size_t countOf(const Snapshot& snapshot, const std::wstring& kind) {
  std::size_t count = 0;
  for (const auto& entry : snapshot) count += entry.first.rfind(kind + L" ", 0) == 0;
  return count;
}

TEST_F(InstallTest, TheCompressedAndThePlainPayloadInstallTheSame) {
  // These four checks establish that each installer carries exactly one of the two resources, so
  // each run really exercises its own form.
  ASSERT_FALSE(installerResource(kCompressedPayloadResource).empty()) << "the installer under test is compressed";
  ASSERT_TRUE(installerResource(kPayloadResource).empty());
  ASSERT_FALSE(installerResource(kPayloadResource, plainInstallerPath()).empty());
  ASSERT_TRUE(installerResource(kCompressedPayloadResource, plainInstallerPath()).empty());
  // The compressed frame must be under half the plain payload's size.
  EXPECT_LT(installerResource(kCompressedPayloadResource).size() * 2, installerResource(kPayloadResource, plainInstallerPath()).size());

  // The same arguments are used for both runs, so only the payload's form differs between them.
  const std::vector<std::wstring> arguments = {L"-silent", L"-accepteulaalways", L"-installonly"};
  ASSERT_EQ(install(arguments).exitCode, 100u);
  const Snapshot compressed = snapshot();
  forgetProduct();
  RunOptions plainRun;
  plainRun.program = plainInstallerPath();
  plainRun.arguments = arguments;
  ASSERT_EQ(runInstaller(plainRun).exitCode, 100u);
  const Snapshot plain = snapshot();

  EXPECT_EQ(countOf(compressed, L"file"), 11u) << "the payload and eula.rtf";
  EXPECT_EQ(countOf(compressed, L"shortcut"), 3u);
  EXPECT_EQ(compressed.at(L"time FerovaneClient.exe"), L"129405323860000000") << "2011-01-26 16:19:46 UTC";
  // Every compressed entry must be in the plain snapshot with the same value; together with the
  // equal sizes checked below, this makes the two maps equal.
  for (const auto& [what, value] : compressed) {
    auto other = plain.find(what);
    ASSERT_NE(other, plain.end()) << narrow(what) << " only from the compressed payload";
    EXPECT_TRUE(value == other->second) << narrow(what) << " differs";
  }
  EXPECT_EQ(compressed.size(), plain.size());
}

// A way of damaging the frame: apply gets its own copy and returns the damaged one, and logged is
// text the run's log must contain.
struct Damage {
  const char* name;
  std::vector<std::uint8_t> (*apply)(std::vector<std::uint8_t> frame);
  const char* logged;
};

TEST_F(InstallTest, ADamagedCompressedPayloadEndsWith400AndLeavesNothing) {
  const std::vector<std::uint8_t> frame = installerResource(kCompressedPayloadResource);
  // The cut-short case removes 64 bytes, so the frame must be well over that for anything to be
  // left to decode.
  ASSERT_GT(frame.size(), 1000u);
  const Damage damages[] = {
      // The checksum is only compared after the last byte: every file but the last has been placed.
      {"checksum", [](std::vector<std::uint8_t> f) { f.back() ^= 0xFF; return f; },
       "The compressed payload is damaged: Restored data doesn't match checksum"},
      // Cut near its end, so that files have been placed when the decoder runs out of input.
      {"cut short", [](std::vector<std::uint8_t> f) { f.resize(f.size() - 64); return f; },
       "The compressed payload ends within"},
      {"trailing bytes", [](std::vector<std::uint8_t> f) { f.insert(f.end(), {'x', 'y', 'z'}); return f; },
       "The compressed payload has 3 bytes after its frame"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    forgetProduct();
    // An empty path means the damaged installer could not be built.
    const std::wstring installer = installerWithResource(kCompressedPayloadResource, damage.apply(frame));
    ASSERT_FALSE(installer.empty());
    const std::wstring logs = makeScratchFolder(L"fero-damaged-payload");
    RunOptions options;
    options.program = installer;
    // With -logfile the log is written in the working directory, which is where logIn reads it
    // from.
    options.arguments = {L"-silent", L"-accepteulaalways", L"-installonly", L"-logfile"};
    options.workingDirectory = logs;
    RunResult result = runInstaller(options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 400u);
    EXPECT_FALSE(exists(folder(CSIDL_APPDATA) + L"\\Ferovane")) << "the run's folders and files are rolled back";
    EXPECT_FALSE(exists(shortcutFolder()));
    EXPECT_FALSE(keyExists(kProductKey));
    EXPECT_FALSE(keyExists(kUninstallKey));
    const std::string log = logIn(logs);
    // Files having been placed first is what makes the rollback checks above meaningful.
    EXPECT_NE(log.find("Created file "), std::string::npos) << "files were placed before the damage showed";
    EXPECT_NE(log.find(damage.logged), std::string::npos) << log;
    // Each case removes its log folder and its installer, so the next case starts without them.
    removeTree(logs);
    DeleteFileW(installer.c_str());
  }
}

}  // namespace
}  // namespace fero::e2e
