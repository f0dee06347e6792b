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
  if (mode == L"run") {
    signalReady(arguments[2]);
    Sleep(INFINITE);
  }
  return 2;
}
