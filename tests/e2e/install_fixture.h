// What the end-to-end installation tests share: where the sample product lands in the user's
// profile and registry, small readers for files and registry values, and a fixture that starts
// and ends every test without the product.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "installer_run.h"

namespace fero {
struct PackageConfig;
}

namespace fero::e2e {

constexpr wchar_t kCaption[] = L"Ferovane Streaming Services";
constexpr wchar_t kVendorKey[] = L"Software\\Ferovane";
constexpr wchar_t kProductKey[] = L"Software\\Ferovane\\Ferovane Streaming Services";
constexpr wchar_t kRecordKey[] = L"Software\\Ferovane\\Ferovane Streaming Services\\Demo Version";
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ferovane Streaming Services";
constexpr wchar_t kUninstallFolderKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The files of the sample package's payload.
extern const wchar_t* const kPayload[10];

std::string narrow(const std::wstring& text);

std::wstring folder(int csidl);
// FOLDERID_LocalAppDataLow of the user.
std::wstring lowIntegrityFolder();
// The standard build's places.
std::wstring installDir();
std::wstring shortcutFolder();

bool exists(const std::wstring& path);
std::optional<std::wstring> registryText(const wchar_t* key, const wchar_t* name);
bool keyExists(const wchar_t* key);
void removeTree(const std::wstring& path);
std::vector<std::uint8_t> fileBytes(const std::wstring& path);
std::string readAll(const std::wstring& path);
// Creates or truncates the file and writes the bytes; raises IoError when it can't.
void writeBytes(const std::wstring& path, std::string_view bytes);

// Runs an uninstall entry's command line as Windows would, in the working directory when one is
// given, and waits for it (two minutes at most); its exit code, or STILL_ACTIVE.
DWORD runUninstallCommand(const std::wstring& command, const std::wstring& workingDirectory = L"");
// A folder of its own below the temporary folder, removed with its contents by removeTree.
std::wstring makeScratchFolder(const std::wstring& name);
// The log that -logfile left in the folder (the program's own, by its log name), or "" when there
// is none.
std::string logIn(const std::wstring& folder, const std::wstring& program = L"setupwinbase");
// Whether the log holds a record of level WARNING whose message starts with text.
bool hasWarning(const std::string& log, const std::string& text);
// Makes a shell shortcut at path that leads to target.
void makeShortcut(const std::wstring& path, const std::wstring& target);

// A copy of the installer whose package configuration is changed by `change`; "" on failure.
std::wstring variantInstaller(const std::function<void(PackageConfig&)>& change);

// Removes every trace of the sample product (the standard build and the group variants) from the
// profile. The launcher of the previous run has ended, but the system may release its image a
// moment later: removal is retried for a while.
void forgetProduct();

// A watcher for RunOptions::whileRunning: answers every box of ours with `answer` and keeps the
// text of the last one in `shown`.
inline std::function<void(DWORD)> answerBoxes(int answer, std::wstring& shown) {
  return [answer, &shown](DWORD processId) {
    if (HWND box = findProcessWindow(processId, kCaption)) {
      shown = messageBoxText(box);
      PostMessageW(box, WM_COMMAND, answer, 0);
    }
  };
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

  // A silent run of an installation with a log file, whose text goes to log.
  RunResult installLogged(std::vector<std::wstring> extra, std::string& log) {
    RunOptions options;
    options.arguments = {L"-silent", L"-accepteulaalways", L"-installonly", L"-logfile"};
    options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
    options.workingDirectory = makeScratchFolder(L"fero-install-log");
    RunResult result = runInstaller(options);
    log = logIn(options.workingDirectory);
    removeTree(options.workingDirectory);
    return result;
  }

  // Runs with -accepteulaalways -installonly (and -silent when asked), answering every box of
  // ours with `answer` and keeping the text of the last one in `shown`.
  RunResult installAnswering(bool silent, int answer, std::wstring& shown) {
    std::vector<std::wstring> arguments = {L"-accepteulaalways", L"-installonly"};
    if (silent) arguments.push_back(L"-silent");
    return install(arguments, answerBoxes(answer, shown));
  }
};

}  // namespace fero::e2e
