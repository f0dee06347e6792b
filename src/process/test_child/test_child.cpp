// A small program that the process tests start:
//   fero_test_child exit N            ends with exit code N (decimal, may be negative)
//   fero_test_child sleep MS          sleeps, then ends with 0
//   fero_test_child env NAME VALUE    ends with 0 when the variable has that value, else 1
//   fero_test_child cwd DIRECTORY     ends with 0 when the current directory is that, else 1
#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 2;
  if (wcscmp(argv[1], L"exit") == 0) ExitProcess(static_cast<UINT>(wcstol(argv[2], nullptr, 10)));
  if (wcscmp(argv[1], L"sleep") == 0) {
    Sleep(static_cast<DWORD>(wcstoul(argv[2], nullptr, 10)));
    return 0;
  }
  if (wcscmp(argv[1], L"env") == 0 && argc >= 4) {
    wchar_t value[256] = {};
    DWORD length = GetEnvironmentVariableW(argv[2], value, 256);
    return length > 0 && wcscmp(value, argv[3]) == 0 ? 0 : 1;
  }
  if (wcscmp(argv[1], L"cwd") == 0) {
    wchar_t directory[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH + 1, directory);
    return _wcsicmp(directory, argv[2]) == 0 ? 0 : 1;
  }
  return 2;
}
