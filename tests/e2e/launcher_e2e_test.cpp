// The installed client around an installation: a running client is stopped before its files are
// replaced, an install-only run waits for the launcher it starts, and a launcher that cannot be
// started is reported without failing the installation.
#include <windows.h>

#include <tlhelp32.h>

#include "install_fixture.h"
#include "package/package_config.h"

namespace fero::e2e {
namespace {

const std::vector<std::wstring> kSilentInstall = {L"-silent", L"-accepteulaalways", L"-installonly"};

// Ids of the running processes whose program file has the name.
std::vector<DWORD> processesNamed(const std::wstring& name) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) found.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return found;
}

// Starts the installed client as a user would, without options, and waits until its main window
// is up (by then it holds its mutexes).
PROCESS_INFORMATION startClient() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring program = installDir() + L"\\FerovaneClient.exe";
  std::wstring line = L"\"" + program + L"\"";
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return process;
  }
  for (int attempt = 0; attempt < 300 && FindWindowW(L"FerovaneClientMainWindow", nullptr) == nullptr; ++attempt) {
    Sleep(100);
  }
  return process;
}

TEST_F(InstallTest, ARunningClientIsStoppedBeforeItsFilesAreReplaced) {
  ASSERT_EQ(install(kSilentInstall).exitCode, 100u);
  PROCESS_INFORMATION client = startClient();
  ASSERT_NE(client.hProcess, nullptr);
  ASSERT_NE(FindWindowW(L"FerovaneClientMainWindow", nullptr), nullptr) << "the client shows no window";
  HANDLE running = OpenMutexW(SYNCHRONIZE, FALSE, L"FerovaneClientRunning");
  EXPECT_NE(running, nullptr) << "the client holds no running mutex";
  if (running != nullptr) CloseHandle(running);

  RunResult result = install(kSilentInstall);

  // The client has ended by the time the installer is done; the wait only guards against a hang.
  DWORD waited = WaitForSingleObject(client.hProcess, 30000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(client.hProcess, 1);
  CloseHandle(client.hThread);
  CloseHandle(client.hProcess);
  EXPECT_EQ(result.exitCode, 100u);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the client still runs";
  for (const wchar_t* name : kPayload) EXPECT_TRUE(exists(installDir() + L"\\" + name)) << narrow(name);
  EXPECT_EQ(registryText(kRecordKey, L"EulaMethod"), std::wstring(L"installeralways"));
}

TEST_F(InstallTest, AnInstallOnlyRunWaitsForTheLauncher) {
  std::wstring scratch = makeScratchFolder(L"fero-installonly");
  RunOptions options;
  options.arguments = {L"-logfile", L"-silent", L"-accepteulaalways", L"-installonly"};
  options.workingDirectory = scratch;
  RunResult result = runInstaller(options);
  std::vector<DWORD> clientsLeft = processesNamed(L"FerovaneClient.exe");
  std::string log = logIn(scratch);
  removeTree(scratch);

  EXPECT_EQ(result.exitCode, 100u);
  EXPECT_TRUE(clientsLeft.empty()) << "a client still runs after the installer ended";
  std::size_t invoked = log.find("Plugin successfully invoked");
  std::size_t waits = log.find("Waits for plugin to exit");
  std::size_t ended = log.find("Plugin has exit");
  ASSERT_NE(invoked, std::string::npos) << log;
  ASSERT_NE(waits, std::string::npos) << log;
  ASSERT_NE(ended, std::string::npos) << log;
  EXPECT_LT(invoked, waits);
  EXPECT_LT(waits, ended);
  EXPECT_NE(log.find("-installonly", log.find("will invoke the plugin as")), std::string::npos)
      << "the launcher is not told that it only installs";
}

TEST_F(InstallTest, ALauncherThatCannotStartIsReportedAndTheInstallationStands) {
  const std::wstring notAProgram = L"sua-1010122-0-marker.txt";
  std::wstring installer = variantInstaller([&](PackageConfig& config) {
    config.header.launcherExe = std::u16string(notAProgram.begin(), notAProgram.end());
  });
  ASSERT_FALSE(installer.empty());
  std::wstring shown;
  RunOptions options;
  options.program = installer;
  options.arguments = {L"-accepteulaalways", L"-installonly"};
  options.whileRunning = answerBoxes(IDOK, shown);
  RunResult result = runInstaller(options);
  DeleteFileW(installer.c_str());

  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 100u);
  const std::wstring expected = L"Could not execute program " + installDir() + L"\\" + notAProgram + L": ";
  EXPECT_EQ(shown.substr(0, expected.size()), expected) << narrow(shown);
  EXPECT_GT(shown.size(), expected.size()) << "the box names no reason";
  EXPECT_EQ(registryText(kRecordKey, L"LauncherExe"), notAProgram);
  EXPECT_TRUE(exists(installDir() + L"\\FerovaneClient.exe"));
}

}  // namespace
}  // namespace fero::e2e
