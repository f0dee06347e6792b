// Runs the built installer as a user would and watches what it shows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fero::e2e {

// The installer under test (Unix path from FERO_INSTALLER, or the one next to the tests).
std::wstring installerPath();
// The same installer with its payload in the plain form (FERO_PLAIN_INSTALLER, or next to the tests).
std::wstring plainInstallerPath();

// A copy of the installer in a temporary folder whose resource `id` (RT_RCDATA) is replaced by
// `data`, or removed when `data` is nullopt.
std::wstring installerWithResource(std::uint16_t id, const std::optional<std::vector<std::uint8_t>>& data);

// A resource of the installer under test (or another program); empty when it has none.
std::vector<std::uint8_t> installerResource(std::uint16_t id, const std::wstring& program = installerPath());

struct RunResult {
  DWORD exitCode = 0;
  bool timedOut = false;
};

struct RunOptions {
  std::wstring program;  // default: installerPath()
  std::vector<std::wstring> arguments;
  std::map<std::wstring, std::wstring> environment;  // added to (or replacing in) ours
  std::wstring workingDirectory;                     // default: ours
  DWORD timeoutMillis = 120000;
  // Called every 100 ms while the installer runs, with its process id; for answering windows.
  std::function<void(DWORD processId)> whileRunning;
};

RunResult runInstaller(const RunOptions& options);

// A top-level window of the process with the given caption, or nullptr.
HWND findProcessWindow(DWORD processId, const std::wstring& caption);
// The text of a message box's message (its static control).
std::wstring messageBoxText(HWND box);
std::wstring windowText(HWND window);

}  // namespace fero::e2e
