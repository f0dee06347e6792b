// Whole installations of the sample package, run as a user would: a command line, the user's
// profile, real files, registry entries, shortcuts and processes.
#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>

#include "installer_run.h"

namespace fero::e2e {
namespace {

constexpr wchar_t kProductKey[] = L"Software\\Ferovane\\Ferovane Streaming Services";
constexpr wchar_t kRecordKey[] = L"Software\\Ferovane\\Ferovane Streaming Services\\Demo Version";
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ferovane Streaming Services";

std::wstring folder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

std::wstring installDir() { return folder(CSIDL_APPDATA) + L"\\Ferovane\\Ferovane Streaming Services"; }
std::wstring shortcutFolder() { return folder(CSIDL_PROGRAMS) + L"\\Ferovane Streaming Services"; }

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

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
  std::uint8_t buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.insert(bytes.end(), buffer, buffer + read);
  CloseHandle(file);
  return bytes;
}

// Every test starts from a profile without the product. The launcher of the previous run has
// ended, but the system may release its image a moment later: removal is retried for a while.
void forgetProduct() {
  const std::wstring vendorFolder = folder(CSIDL_APPDATA) + L"\\Ferovane";
  for (int attempt = 0; attempt < 100; ++attempt) {
    removeTree(vendorFolder);
    removeTree(shortcutFolder());
    if (!exists(vendorFolder) && !exists(shortcutFolder())) break;
    Sleep(100);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Ferovane");
  RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
  ASSERT_FALSE(exists(vendorFolder)) << "the previous installation could not be removed";
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override { forgetProduct(); }
  void TearDown() override { forgetProduct(); }

  RunResult install(std::vector<std::wstring> arguments, std::function<void(DWORD)> whileRunning = nullptr) {
    RunOptions options;
    options.arguments = std::move(arguments);
    options.whileRunning = std::move(whileRunning);
    return runInstaller(options);
  }
};

const wchar_t* const kPayload[] = {
    L"sua-1010122-0-apferovane.dll",        L"sua-1010122-0-dynfiles.zip",
    L"sua-1010122-0-libFerovaneClient.dll", L"sua-1010122-0-libFerovaneClient.sig",
    L"sua-1010122-0-marker.txt",            L"sua-1010122-0-module.xml",
    L"sua-1010122-0-npferovane.dll",        L"sua-1010122-0-confirmed.txt",
    L"sua-1010122-0-suapack-versions.txt",  L"FerovaneClient.exe",
};

TEST_F(InstallTest, SilentInstallWithAnAgreementOfThePackage) {
  RunResult result = install({L"-silent", L"-eulaaccepted:1004130.en", L"-installonly"});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 100u);
  for (const wchar_t* name : kPayload) EXPECT_TRUE(exists(installDir() + L"\\" + name)) << std::string(name, name + wcslen(name));
  EXPECT_TRUE(exists(installDir() + L"\\eula.rtf"));
  EXPECT_FALSE(exists(installDir() + L"\\ferolauncher-global.txt")) << "the standard build writes no group file";

  EXPECT_EQ(registryText(kRecordKey, L"EulaAccepted"), std::wstring(L"true"));
  EXPECT_EQ(registryText(kRecordKey, L"EulaId"), std::wstring(L"1004130.en"));
  EXPECT_EQ(registryText(kRecordKey, L"EulaMethod"), std::wstring(L"installercmdline"));
  EXPECT_EQ(registryText(kRecordKey, L"Language"), std::wstring(L"en"));
  EXPECT_EQ(registryText(kRecordKey, L"LauncherExe"), std::wstring(L"FerovaneClient.exe"));
  EXPECT_EQ(registryText(kRecordKey, L"Variant"), std::wstring(L"SAMPLE01"));

  auto uninstall = registryText(kUninstallKey, L"UninstallString");
  ASSERT_TRUE(uninstall);
  EXPECT_EQ(*uninstall, L"\"" + installDir() + L"\\FerovaneClient.exe\" -uninstall -launchrunonce:false");

  EXPECT_TRUE(exists(shortcutFolder() + L"\\Ferovane Streaming Services.lnk"));
  EXPECT_TRUE(exists(shortcutFolder() + L"\\License.lnk"));
  EXPECT_TRUE(exists(shortcutFolder() + L"\\Uninstall Ferovane Streaming Services.lnk"));
}

struct AgreementCase {
  const char* name;
  std::vector<std::wstring> arguments;
  DWORD exitCode;
  const wchar_t* method;
};

TEST_F(InstallTest, SilentRunsAndTheirAgreements) {
  const AgreementCase cases[] = {
      {"unknown id", {L"-silent", L"-eulaaccepted:999.xx", L"-installonly"}, 200, nullptr},
      {"always", {L"-silent", L"-accepteulaalways", L"-installonly"}, 100, L"installeralways"},
      {"from the page", {L"-silent", L"-eulaaccepted:0810240.de", L"-inv:applet", L"-installonly"}, 100, L"installerapplet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetProduct();
    RunResult result = install(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.method == nullptr) {
      EXPECT_FALSE(exists(installDir()));
      EXPECT_FALSE(keyExists(kProductKey));
    } else {
      EXPECT_EQ(registryText(kRecordKey, L"EulaMethod"), std::wstring(c.method));
    }
  }
}

TEST_F(InstallTest, ASilentReinstallConfirmsAndReplacesTheFiles) {
  ASSERT_EQ(install({L"-silent", L"-accepteulaalways", L"-installonly"}).exitCode, 100u);
  // A leftover of the old version: removed by the reinstall.
  std::wstring leftover = installDir() + L"\\sua-1010122-0-old.txt";
  HANDLE file = CreateFileW(leftover.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_EQ(install({L"-silent", L"-eulaaccepted:1004130.en", L"-installonly"}).exitCode, 100u);
  EXPECT_EQ(registryText(kRecordKey, L"EulaMethod"), std::wstring(L"installercmdline"));
  EXPECT_TRUE(exists(installDir() + L"\\FerovaneClient.exe"));
}

TEST_F(InstallTest, TheReinstallQuestionAnsweredNoEndsWith201) {
  ASSERT_EQ(install({L"-silent", L"-accepteulaalways", L"-installonly"}).exitCode, 100u);
  std::wstring asked;
  RunResult result = install({L"-accepteulaalways", L"-installonly"}, [&](DWORD processId) {
    if (HWND box = findProcessWindow(processId, L"Ferovane Streaming Services")) {
      asked = messageBoxText(box);
      PostMessageW(box, WM_COMMAND, IDNO, 0);
    }
  });
  EXPECT_EQ(result.exitCode, 201u);
  EXPECT_EQ(asked, L"Ferovane Streaming Services is already installed. Reinstall?");
  EXPECT_TRUE(exists(installDir() + L"\\FerovaneClient.exe")) << "the old installation stays";
}

TEST_F(InstallTest, ASecondInstallerWhileTheLockIsHeldEndsWith500) {
  HANDLE lock = CreateMutexW(nullptr, TRUE, L"FerovaneClientUninstall");
  ASSERT_NE(lock, nullptr);
  RunResult result = install({L"-silent", L"-accepteulaalways", L"-installonly"});
  CloseHandle(lock);
  EXPECT_EQ(result.exitCode, 500u);
  EXPECT_FALSE(exists(installDir() + L"\\FerovaneClient.exe"));
}

TEST_F(InstallTest, TheAgreementDialogAcceptedAndDeclined) {
  for (int button : {14, 15}) {
    SCOPED_TRACE(button);
    forgetProduct();
    bool shown = false;
    RunResult result = install({L"-installonly"}, [&](DWORD processId) {
      if (HWND dialog = findProcessWindow(processId, L"Ferovane End User License Agreement")) {
        shown = true;
        PostMessageW(dialog, WM_COMMAND, button, 0);
      }
    });
    EXPECT_TRUE(shown);
    if (button == 14) {
      EXPECT_EQ(result.exitCode, 100u);
      EXPECT_EQ(registryText(kRecordKey, L"EulaMethod"), std::wstring(L"installerwindow"));
    } else {
      EXPECT_EQ(result.exitCode, 200u);
      EXPECT_FALSE(exists(installDir()));
    }
  }
}

TEST_F(InstallTest, TheUninstallEntryRemovesEverything) {
  ASSERT_EQ(install({L"-silent", L"-accepteulaalways", L"-installonly"}).exitCode, 100u);
  auto command = registryText(kUninstallKey, L"UninstallString");
  ASSERT_TRUE(command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring line = *command;
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  WaitForSingleObject(process.hProcess, 120000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (const wchar_t* name : kPayload) EXPECT_FALSE(exists(installDir() + L"\\" + name));
  EXPECT_FALSE(exists(shortcutFolder()));
  EXPECT_FALSE(keyExists(kProductKey));
  EXPECT_FALSE(keyExists(kUninstallKey));
}

}  // namespace
}  // namespace fero::e2e
