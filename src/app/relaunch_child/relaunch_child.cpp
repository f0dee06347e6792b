// Stands in for the installer in the relaunch tests: writes its command line (UTF-8) to the file
// named by FERO_RELAUNCH_RECORD and ends with the code given as -childexit:N.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

int main() {
  const wchar_t* line = GetCommandLineW();
  wchar_t record[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"FERO_RELAUNCH_RECORD", record, MAX_PATH) > 0) {
    if (FILE* out = _wfopen(record, L"wb")) {
      char bytes[8192];
      int length = WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes, sizeof bytes, nullptr, nullptr);
      if (length > 0) fwrite(bytes, 1, length - 1, out);
      fclose(out);
    }
  }
  const wchar_t* code = wcsstr(line, L"-childexit:");
  return code != nullptr ? static_cast<int>(wcstol(code + 11, nullptr, 10)) : 0;
}
