/*
 * Helpers for the end-to-end installation tests. They find the product's folders and registry keys
 * under the current user, and read files, registry values and logs. They also make shortcuts and
 * changed installer copies, and run uninstall commands. forgetProduct ties them together by
 * deleting every folder and key that the standard and TEST group builds may leave. The fixture
 * calls it before and after each test, so each test starts from a profile without the product.
 */
#include "install_fixture.h"

#include <shellapi.h>
#include <shlobj.h>

#include "base/fero_buffer.h"
#include "base/files_test_support.h"
#include "base/handles.h"
#include "package/package_config.h"

namespace fero::e2e {

const wchar_t* const kPayload[10] = {
    L"sua-1010122-0-apferovane.dll",        L"sua-1010122-0-dynfiles.zip",
    L"sua-1010122-0-libFerovaneClient.dll", L"sua-1010122-0-libFerovaneClient.sig",
    L"sua-1010122-0-marker.txt",            L"sua-1010122-0-module.xml",
    L"sua-1010122-0-npferovane.dll",        L"sua-1010122-0-confirmed.txt",
    L"sua-1010122-0-suapack-versions.txt",  L"FerovaneClient.exe",
};

namespace {

// The groups the tests install besides the standard build's empty one.
const wchar_t* const kGroups[] = {L"", L"TEST"};

// FOLDERID_LocalAppDataLow.
constexpr GUID kLocalAppDataLow = {0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};

}  // namespace

// Only for readable test messages: each character below 0x80 is kept and every other one becomes
// '?'.
std::string narrow(const std::wstring& text) {
  std::string result;
  for (wchar_t c : text) result += c < 0x80 ? static_cast<char>(c) : '?';
  return result;
}

std::wstring folder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

std::wstring lowIntegrityFolder() {
  PWSTR path = nullptr;
  std::wstring result;
  // KF_FLAG_CREATE makes the folder when it is missing. On failure the result stays empty, which
  // forgetProduct treats as no such folder.
  if (SUCCEEDED(SHGetKnownFolderPath(kLocalAppDataLow, KF_FLAG_CREATE, nullptr, &path))) result = path;
  CoTaskMemFree(path);
  return result;
}

std::wstring installDir() { return folder(CSIDL_APPDATA) + L"\\Ferovane\\Ferovane Streaming Services"; }
std::wstring shortcutFolder() { return folder(CSIDL_PROGRAMS) + L"\\Ferovane Streaming Services"; }

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Only REG_SZ values count. A missing key or value, another type, or a value longer than the
// 2048-character buffer gives none.
std::optional<std::wstring> registryText(const wchar_t* key, const wchar_t* name) {
  wchar_t value[2048];
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

bool keyExists(const wchar_t* key) {
  HKEY handle;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

void removeTree(const std::wstring& path) {
  // SHFileOperationW needs pFrom ended by two nulls: the appended one plus the terminator that
  // c_str adds.
  std::wstring from = path + L'\0';
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_NO_UI;
  SHFileOperationW(&operation);
}

std::vector<std::uint8_t> fileBytes(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  // Reads 4096 bytes at a time until ReadFile fails or reports zero bytes at end of file. A file
  // that can't be opened gives an empty vector.
  std::uint8_t buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.insert(bytes.end(), buffer, buffer + read);
  CloseHandle(file);
  return bytes;
}

void writeBytes(const std::wstring& path, std::string_view bytes) {
  test::writeFile(FilePath::parse(std::u16string(path.begin(), path.end())), bytes);
}

std::string readAll(const std::wstring& path) {
  std::vector<std::uint8_t> bytes = fileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::wstring makeScratchFolder(const std::wstring& name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps apart the folders of test processes that run at once. GetTempPathW ends
  // with a backslash, so the name is appended directly.
  std::wstring path = std::wstring(temp) + name + L"-" + std::to_wstring(GetCurrentProcessId());
  removeTree(path);
  CreateDirectoryW(path.c_str(), nullptr);
  return path;
}

std::string logIn(const std::wstring& folder, const std::wstring& program) {
  WIN32_FIND_DATAW found;
  FindHandle search(FindFirstFileW((folder + L"\\log_NORMAL_" + program + L"_*.txt").c_str(), &found));
  if (!search) return "";
  return readAll(folder + L"\\" + found.cFileName);
}

bool hasWarning(const std::string& log, const std::string& text) {
  // Each occurrence is judged by the nearest "#:" record header before it. It counts when the span
  // from that header up to it holds "Level: WARNING". So in "#: Level: INFO x #: Level: WARNING x"
  // the first x is rejected and the second accepted.
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
    std::size_t header = log.rfind("#:", at);
    if (header != std::string::npos && log.substr(header, at - header).find("Level: WARNING") != std::string::npos) {
      return true;
    }
  }
  return false;
}

void makeShortcut(const std::wstring& path, const std::wstring& target) {
  CoInitialize(nullptr);
  ComPtr<IShellLinkW> link;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                         link.putVoid())));
  ASSERT_TRUE(SUCCEEDED(link->SetPath(target.c_str())));
  ComPtr<IPersistFile> file;
  ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.putVoid())));
  ASSERT_TRUE(SUCCEEDED(file->Save(path.c_str(), TRUE))) << narrow(path);
  file.reset();
  link.reset();
  CoUninitialize();
}

DWORD runUninstallCommand(const std::wstring& command, const std::wstring& workingDirectory) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  std::wstring line = command;
  // With no application name, CreateProcessW splits the program from the command line as the shell
  // would. line is a copy because the call may write into its buffer.
  const bool created = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &started);
  EXPECT_TRUE(created) << narrow(command);
  if (!created) return STILL_ACTIVE;
  ProcessHandle process(started.hProcess);
  ThreadHandle thread(started.hThread);
  WaitForSingleObject(process.get(), 120000);
  DWORD exitCode = STILL_ACTIVE;
  GetExitCodeProcess(process.get(), &exitCode);
  return exitCode;
}

std::wstring variantInstaller(const std::function<void(PackageConfig&)>& change) {
  // Resource 10800 holds the encoded package configuration. It is decoded, changed, re-encoded and
  // written into a fresh installer copy by installerWithResource.
  std::vector<std::uint8_t> resource = installerResource(10800);
  PackageConfig config = decodePackageConfig(ByteArray::copyOf(resource.data(), resource.size()));
  change(config);
  ByteArray encoded = encodePackageConfig(config);
  return installerWithResource(10800, std::vector<std::uint8_t>(encoded.data(), encoded.data() + encoded.size()));
}

void forgetProduct() {
  const std::wstring vendorFolder = folder(CSIDL_APPDATA) + L"\\Ferovane";
  const std::wstring low = lowIntegrityFolder();
  std::vector<std::wstring> trees = {vendorFolder};
  for (const wchar_t* group : kGroups) trees.push_back(shortcutFolder() + group);
  if (!low.empty()) {
    trees.push_back(low + L"\\Ferovane");
    // A protected-mode install puts its files straight into LocalLow, so each installed file there
    // is listed on its own rather than as one folder.
    for (const wchar_t* name : kPayload) trees.push_back(low + L"\\" + name);
    trees.push_back(low + L"\\eula.rtf");
    trees.push_back(low + L"\\ferolauncher-global.txt");
  }
  // Up to 100 rounds 100 ms apart, about ten seconds, until no listed path remains.
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool left = false;
    for (const auto& tree : trees) {
      removeTree(tree);
      left = left || exists(tree);
    }
    if (!left) break;
    Sleep(100);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, kVendorKey);
  for (const wchar_t* group : kGroups) RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kUninstallKey) + group).c_str());
  // Registry trees are deleted without checks. Only files and folders are asserted gone, which
  // fails the current test if any path stayed.
  for (const auto& tree : trees) ASSERT_FALSE(exists(tree)) << "could not remove " << narrow(tree);
}

}  // namespace fero::e2e
