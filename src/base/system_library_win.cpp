/*
 * Makes system libraries load from the system folder. restrictLibrarySearch narrows the
 * process-wide DLL search path. loadSystemLibrary asks for the system folder by flag where
 * LoadLibraryExW supports it, and by a full path built from GetSystemDirectoryW otherwise.
 * systemEntryPoint reuses a module already in the process before loading one that way.
 */
#include "base/system_library.h"

#include <string>

#include "base/wide.h"

namespace fero {

namespace {

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// Whether LoadLibraryExW understands LOAD_LIBRARY_SEARCH_SYSTEM32 (it arrived together with
// SetDefaultDllDirectories).
bool searchFlagsSupported() {
  // Looked up once; the function-local static keeps the answer for the rest of the process.
  static const bool supported =
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories") != nullptr;
  return supported;
}

}  // namespace

void restrictLibrarySearch() {
  auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  // Older systems: at least take the current folder out of the search path.
  SetDllDirectoryW(L"");
}

HMODULE loadSystemLibrary(const wchar_t* name) {
  if (searchFlagsSupported()) return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // When the buffer is too small, GetSystemDirectoryW returns the size it needs, terminator
  // included, so a length of MAX_PATH or more means the path did not fit.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::u16string path = fromWide(folder, length) + u'\\' + fromWide(name);
  // With an absolute path, this flag makes the loader look for the library's own dependencies in
  // the library's folder.
  return LoadLibraryExW(wide(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC systemEntryPoint(const wchar_t* library, const char* function) {
  HMODULE module = GetModuleHandleW(library);
  if (module == nullptr) module = loadSystemLibrary(library);
  if (module == nullptr) return nullptr;
  return GetProcAddress(module, function);
}

}  // namespace fero
