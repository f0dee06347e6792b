// removal_helper.exe: the other processes that the removal tests need.
//   client GROUP EVENT [ignore] [nowindow] [nopid]
//       behaves like a running client of GROUP: the running and per-process mutexes and the main
//       window; quits with exit code 7 on the quit request unless told to ignore it
//   mark GROUP PID EVENT
//       creates the running mutex of GROUP and the per-process marker of process PID, as any
//       program could
//   hold PATH EVENT
//       keeps PATH open without delete sharing
//   lock GROUP EVENT
//       holds the install lock of GROUP, like an installer that is busy
//   run EVENT
//       just runs (a running executable can't be deleted, only moved)
//   swap DIR AWAY TARGET GO EVENT
//       once the named event GO is set, renames the folder DIR to AWAY and puts a symbolic link
//       to TARGET in its place, then sets the event named GO followed by "-done"
// Each mode signals the named event EVENT once it is ready, then waits until it is ended.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

constexpr int kQuitOnRequestExitCode = 7;

bool ignoreRequests = false;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data->dwData == 2 && !ignoreRequests) PostQuitMessage(kQuitOnRequestExitCode);
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void signalReady(const wchar_t* eventName) {
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName);
  if (event != nullptr) {
    SetEvent(event);
    CloseHandle(event);
  }
}

bool hasFlag(int count, wchar_t** arguments, const wchar_t* flag) {
  for (int i = 4; i < count; ++i) {
    if (lstrcmpW(arguments[i], flag) == 0) return true;
  }
  return false;
}

int runClient(int count, wchar_t** arguments) {
  std::wstring group = arguments[2];
  ignoreRequests = hasFlag(count, arguments, L"ignore");
  HANDLE running = CreateMutexW(nullptr, FALSE, (L"FerovaneClientRunning" + group).c_str());
  HANDLE marker = nullptr;
  if (!hasFlag(count, arguments, L"nopid")) {
    marker = CreateMutexW(nullptr, FALSE,
                          (L"FerovaneClientPid" + group + std::to_wstring(GetCurrentProcessId())).c_str());
  }
  if (!hasFlag(count, arguments, L"nowindow")) {
    std::wstring className = L"FerovaneClientMainWindow" + group;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className.c_str();
    RegisterClassW(&windowClass);
    CreateWindowW(className.c_str(), L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                  windowClass.hInstance, nullptr);
  }
  signalReady(arguments[3]);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  if (marker != nullptr) CloseHandle(marker);
  CloseHandle(running);
  return static_cast<int>(message.wParam);
}

}  // namespace

// A symbolic link to a folder: through the system where it makes them, else with the Unix ln that
// Wine can start (its links are reparse points to Windows programs).
bool linkFolder(const wchar_t* link, const wchar_t* target) {
  constexpr DWORD kAllowUnprivileged = 2;
  if (CreateSymbolicLinkW(link, target, SYMBOLIC_LINK_FLAG_DIRECTORY | kAllowUnprivileged)) return true;
  using Convert = char* (*)(const wchar_t*);
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return false;
  // The link's own Unix name is its folder's followed by its name.
  std::wstring linkText = link;
  std::size_t slash = linkText.rfind(L'\\');
  char* folder = convert(linkText.substr(0, slash).c_str());
  char* to = convert(target);
  if (folder == nullptr || to == nullptr) return false;
  std::string from = std::string(folder) + "/";
  for (wchar_t c : linkText.substr(slash + 1)) from += static_cast<char>(c);
  std::wstring commandLine = L"/bin/ln -s \"" + std::wstring(to, to + lstrlenA(to)) + L"\" \"" +
                             std::wstring(from.begin(), from.end()) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(L"Z:\\bin\\ln", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return false;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  // Wine does not wait for a Unix program to end, only for it to start.
  for (int i = 0; i < 500; ++i) {
    DWORD attributes = GetFileAttributesW(link);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    Sleep(10);
  }
  return false;
}

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 3) return 2;
  std::wstring mode = arguments[1];
  if (mode == L"client" && count >= 4) return runClient(count, arguments);
  if (mode == L"mark" && count >= 5) {
    std::wstring group = arguments[2];
    HANDLE running = CreateMutexW(nullptr, FALSE, (L"FerovaneClientRunning" + group).c_str());
    HANDLE marker = CreateMutexW(nullptr, FALSE, (L"FerovaneClientPid" + group + arguments[3]).c_str());
    if (running == nullptr || marker == nullptr) return 3;
    signalReady(arguments[4]);
    Sleep(INFINITE);
  }
  if (mode == L"hold" && count >= 4) {
    HANDLE file = CreateFileW(arguments[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    signalReady(arguments[3]);
    Sleep(INFINITE);
  }
  if (mode == L"lock" && count >= 4) {
    HANDLE lock = CreateMutexW(nullptr, FALSE, (L"FerovaneClientUninstall" + std::wstring(arguments[2])).c_str());
    if (lock == nullptr) return 3;
    signalReady(arguments[3]);
    Sleep(INFINITE);
  }
  if (mode == L"swap" && count >= 7) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, arguments[5]);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, (std::wstring(arguments[5]) + L"-done").c_str());
    signalReady(arguments[6]);
    WaitForSingleObject(go, INFINITE);
    if (!MoveFileExW(arguments[2], arguments[3], 0)) return 3;
    if (!linkFolder(arguments[2], arguments[4])) return 4;
    SetEvent(done);
    Sleep(INFINITE);
  }
  if (mode == L"run") {
    signalReady(arguments[2]);
    Sleep(INFINITE);
  }
  return 2;
}
