// The installer speaks the user's Windows language when the package has a table for it, and
// English otherwise.
#include "install_fixture.h"

#include <tlhelp32.h>

namespace fero::e2e {
namespace {

std::wstring environmentVariable(const wchar_t* name) {
  wchar_t value[4096];
  DWORD length = GetEnvironmentVariableW(name, value, 4096);
  return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

// A process whose program file has the name, opened for waiting and its exit code; nullptr when
// none runs.
HANDLE openProcessNamed(const std::wstring& name, DWORD& processId) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE process = nullptr;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && process == nullptr;
       more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, name.c_str()) != 0) continue;
    process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    processId = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return process;
}

// Wine fixes a program's user language when its Unix process starts, from that process's
// locale variables; the environment block of CreateProcess does not reach them. So the
// installer is started as from a user's shell: Wine's loader with the locale in its Unix
// environment. The run must wait on a window that `whileRunning` answers, so that the installer
// is still there to be found and its exit code read.
RunResult runInLocale(const std::wstring& locale, const std::vector<std::wstring>& arguments,
                      const std::function<void(DWORD)>& whileRunning) {
  RunResult result;
  result.exitCode = 0xFFFFFFFF;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring name = L"setupwinbase-locale-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
  const std::wstring copy = std::wstring(temp) + name;
  if (!CopyFileW(installerPath().c_str(), copy.c_str(), FALSE)) return result;

  std::wstring line = L"Z:\\usr\\bin\\env LC_ALL=" + locale + L" LANG=" + locale + L" " +
                      environmentVariable(L"WINELOADER") + L" " + copy;
  for (const auto& argument : arguments) line += L" " + argument;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION shell{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &shell)) {
    CloseHandle(shell.hThread);
    CloseHandle(shell.hProcess);
    DWORD processId = 0;
    HANDLE installer = nullptr;
    for (int attempt = 0; attempt < 600 && installer == nullptr; ++attempt) {
      installer = openProcessNamed(name, processId);
      if (installer == nullptr) Sleep(100);
    }
    if (installer != nullptr) {
      DWORD waited = 0;
      while (WaitForSingleObject(installer, 100) == WAIT_TIMEOUT) {
        whileRunning(processId);
        if ((waited += 100) >= 120000) {
          result.timedOut = true;
          TerminateProcess(installer, 999);
          WaitForSingleObject(installer, 5000);
          break;
        }
      }
      GetExitCodeProcess(installer, &result.exitCode);
      CloseHandle(installer);
    }
  }
  for (int attempt = 0; attempt < 50 && !DeleteFileW(copy.c_str()); ++attempt) Sleep(100);
  return result;
}

struct LanguageCase {
  const wchar_t* locale;
  const wchar_t* language;  // recorded in the install record
  const wchar_t* reinstallQuestion;
};

TEST_F(InstallTest, TheUsersWindowsLanguageChoosesTheMessages) {
  if (environmentVariable(L"WINELOADER").empty()) GTEST_SKIP() << "the user's language is set through Wine's loader";
  const LanguageCase cases[] = {
      {L"de_DE.UTF-8", L"de", L"Ferovane Streaming Services ist bereits installiert. Erneut installieren?"},
      {L"ko_KR.UTF-8", L"ko", L"Ferovane Streaming Services이(가) 이미 설치되어 있습니다. 다시 설치하시겠습니까?"},
      // No table for French: English, the package's default.
      {L"fr_FR.UTF-8", L"en", L"Ferovane Streaming Services is already installed. Reinstall?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.locale));
    forgetProduct();
    // The debug box after the removal holds the installation until it is answered.
    RunResult installed =
        runInLocale(c.locale, {L"-accepteulaalways", L"-installonly", L"-promptafteruninstall"}, [](DWORD processId) {
          if (HWND box = findProcessWindow(processId, kCaption)) PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
    EXPECT_EQ(installed.exitCode, 100u);
    EXPECT_EQ(registryText(kRecordKey, L"Language"), std::wstring(c.language));

    // A second run asks whether to install again, in the same language.
    std::wstring asked;
    RunResult declined = runInLocale(c.locale, {L"-accepteulaalways", L"-installonly"}, answerBoxes(IDNO, asked));
    EXPECT_EQ(declined.exitCode, 201u);
    EXPECT_EQ(asked, c.reinstallQuestion);
  }
}

}  // namespace
}  // namespace fero::e2e
