// Libraries that are not imported at start-up are loaded from the system folder only, never
// from the installer's own (download) folder, where another program may have placed a DLL
// with a system library's name.
#pragma once

#include <windows.h>

namespace fero {

// First thing at start-up: removes the program's folder and the current folder from the DLL
// search path (SetDefaultDllDirectories where Windows has it, else SetDllDirectoryW(L"")).
void restrictLibrarySearch();

// Loads a library from the system folder; nullptr (with GetLastError set) when it fails.
// The library stays loaded until the process ends.
HMODULE loadSystemLibrary(const wchar_t* name);

// An entry point of a system library, looked up by name; nullptr when the library or the
// function is missing (callers take their documented fallback then).
FARPROC systemEntryPoint(const wchar_t* library, const char* function);

template <typename F>
F systemFunction(const wchar_t* library, const char* function) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(systemEntryPoint(library, function)));
}

}  // namespace fero
