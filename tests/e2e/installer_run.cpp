/*
 * Starts the installer under test as a child process with a built command line and environment,
 * and polls it until it ends or runs out of time. While it runs, its process id goes to a watcher
 * that can find its message boxes with findProcessWindow and read them with messageBoxText.
 * Programs are located through environment variables, with Unix paths mapped for Wine.
 * installerWithResource and installerResource write and read RCDATA resources of an installer. A
 * process that can't be started reports exit code 0xFFFFFFFF.
 */
#include "installer_run.h"

#include <cstdlib>

#include "base/values.h"
#include "base/wide.h"

namespace fero::e2e {

namespace {

std::wstring widen(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring temporaryFolder() {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return folder;
}

// The program that an environment variable names (a Unix path), or `fallback`.
std::wstring programFromEnvironment(const char* variable, const wchar_t* fallback) {
  const char* unixPath = std::getenv(variable);
  // An unset or empty variable gives the fallback. A path not starting with '/' is taken as a
  // Windows path, each byte widened to one character.
  if (unixPath == nullptr || *unixPath == 0) return fallback;
  std::string path(unixPath);
  if (path[0] != '/') return std::wstring(path.begin(), path.end());
  // Wine maps the Unix root to drive Z:.
  std::wstring windowsPath = L"Z:";
  // For example /tmp/setup.exe becomes Z:\tmp\setup.exe.
  for (char c : path) windowsPath += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return windowsPath;
}

}  // namespace

std::wstring installerWithResource(std::uint16_t id, const std::optional<std::vector<std::uint8_t>>& data) {
  // The counter keeps apart the copies made by one process, and the process id separates
  // processes. CopyFileW overwrites a leftover copy of the same name.
  static int counter = 0;
  std::wstring copy = temporaryFolder() + L"setupwinbase-variant-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(++counter) + L".exe";
  if (!CopyFileW(installerPath().c_str(), copy.c_str(), FALSE)) return L"";
  HANDLE update = BeginUpdateResourceW(copy.c_str(), FALSE);
  if (update == nullptr) return L"";
  // Without data, UpdateResourceW gets a null pointer and size zero, which deletes the resource
  // from the copy.
  void* bytes = data ? const_cast<std::uint8_t*>(data->data()) : nullptr;
  DWORD size = data ? static_cast<DWORD>(data->size()) : 0;
  BOOL ok = UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(id), 0, bytes, size);
  // A failed update is discarded by EndUpdateResourceW, and either failure gives an empty path.
  if (!EndUpdateResourceW(update, !ok) || !ok) return L"";
  return copy;
}

std::wstring installerPath() { return programFromEnvironment("FERO_INSTALLER", L"setupwinbase.exe"); }

std::wstring plainInstallerPath() { return programFromEnvironment("FERO_PLAIN_INSTALLER", L"setupwinbase_plain.exe"); }

std::vector<std::uint8_t> installerResource(std::uint16_t id, const std::wstring& program) {
  // Loaded as a data file, so none of the installer's code runs. A missing module or resource
  // yields an empty vector.
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  std::vector<std::uint8_t> bytes;
  if (module == nullptr) return bytes;
  HRSRC found = FindResourceExW(module, RT_RCDATA, MAKEINTRESOURCEW(id), 0);
  if (found != nullptr) {
    HGLOBAL loaded = LoadResource(module, found);
    auto* start = static_cast<const std::uint8_t*>(LockResource(loaded));
    if (start != nullptr) bytes.assign(start, start + SizeofResource(module, found));
  }
  FreeLibrary(module);
  return bytes;
}

RunResult runInstaller(const RunOptions& options) {
  std::wstring program = options.program.empty() ? installerPath() : options.program;
  std::u16string line = quoteArgument(std::u16string(program.begin(), program.end()));
  for (const auto& argument : options.arguments) {
    line += u" " + quoteArgument(std::u16string(argument.begin(), argument.end()));
  }

  // The environment: ours, with the requested variables added or replaced.
  std::map<std::wstring, std::wstring> variables;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (wchar_t* entry = block; *entry != 0; entry += wcslen(entry) + 1) {
      std::wstring text(entry);
      // The search for '=' starts at index 1 because Windows keeps entries, such as per-drive
      // current directories, whose names begin with '='.
      std::size_t equals = text.find(L'=', 1);
      if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : options.environment) variables[name] = value;
  std::wstring environment;
  // The map keeps names sorted. The block is name=value entries, each ended by a null, closed by
  // one more null.
  for (const auto& [name, value] : variables) environment += name + L"=" + value + L'\0';
  environment += L'\0';

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring commandLine = widen(line);
  RunResult result;
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                      environment.data(), options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str(),
                      &startup, &process)) {
    result.exitCode = 0xFFFFFFFF;
    return result;
  }
  DWORD waited = 0;
  // Each timed-out 100 ms wait lets whileRunning inspect the process and then checks the budget,
  // so a timeoutMillis of 60000 allows 600 polls. The watcher's own time is not counted.
  while (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
    waited += 100;
    if (options.whileRunning) options.whileRunning(process.dwProcessId);
    if (waited >= options.timeoutMillis) {
      result.timedOut = true;
      // A killed run ends with exit code 999 and timedOut set.
      TerminateProcess(process.hProcess, 999);
      WaitForSingleObject(process.hProcess, 5000);
      break;
    }
  }
  GetExitCodeProcess(process.hProcess, &result.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

namespace {
struct Search {
  DWORD processId;
  const std::wstring* caption;
  HWND found;
};
}  // namespace

// EnumWindows visits top-level windows, and returning FALSE stops the walk. The result is the
// first visible window of the process whose title equals caption exactly, or nullptr when none
// matches.
HWND findProcessWindow(DWORD processId, const std::wstring& caption) {
  Search search{processId, &caption, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != s->processId || !IsWindowVisible(window)) return TRUE;
        if (windowText(window) != *s->caption) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring windowText(HWND window) {
  wchar_t text[8192];
  int length = GetWindowTextW(window, text, 8192);
  // A length of zero or less from GetWindowTextW gives an empty string.
  return std::wstring(text, length > 0 ? length : 0);
}

std::wstring messageBoxText(HWND box) {
  wchar_t text[8192];
  // The message of a standard message box is its static control 0xFFFF.
  UINT length = GetDlgItemTextW(box, 0xFFFF, text, 8192);
  // GetDlgItemTextW returns 0 when the box has no such control, so the text is then empty.
  return std::wstring(text, length);
}

}  // namespace fero::e2e
