/*
 * Reads the running system's version and architecture through Win32, works out the 64-bit flag
 * once and logs the start-up line. gIs64Bit stays false until initWindowsLayer sets it, so
 * windowsName and is64BitWindows report the real flag only after that call.
 */
#include <windows.h>

#include "base/log_entry.h"
#include "base/system_library.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/win_error.h"
#include "base/windows_version.h"

namespace fero {

namespace {

// Written only by initWindowsLayer and read without locking afterwards.
bool gIs64Bit = false;

bool detect64Bit() {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  // Looked up at run time, so the program still starts on systems that lack this export; a null
  // lookup or a failing call counts as not 64-bit.
  auto isWow64 = systemFunction<IsWow64ProcessFn>(L"kernel32.dll", "IsWow64Process");
  BOOL wow64 = FALSE;
  if (isWow64 == nullptr || !isWow64(GetCurrentProcess(), &wow64)) return false;
  return wow64 != FALSE;
}

WindowsVersion readVersion() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // The size field tells the call which structure it is filling; the EX form is what supplies
  // wProductType.
  checkSystem(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)));
  SYSTEM_INFO system{};
  using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
  // The native call reports the real processor architecture even to a process running under WOW64;
  // GetSystemInfo is used when that export is missing.
  auto native = systemFunction<GetNativeSystemInfoFn>(L"kernel32.dll", "GetNativeSystemInfo");
  if (native != nullptr) {
    native(&system);
  } else {
    GetSystemInfo(&system);
  }
  WindowsVersion version;
  version.major = info.dwMajorVersion;
  version.minor = info.dwMinorVersion;
  version.productType = info.wProductType;
  version.processorArchitecture = system.wProcessorArchitecture;
  return version;
}

}  // namespace

std::u16string windowsName() {
  WindowsVersion version = readVersion();
  if (version.major == 5 && version.minor == 2) {
    log({"ver.wProductType=", fromAscii(std::to_string(version.productType)), ", ver.wProcessorArchitecture=",
         fromAscii(std::to_string(version.processorArchitecture))},
        kLogInfo, u"platwin");
  }
  return windowsNameOf(version, gIs64Bit);
}

bool is64BitWindows() { return gIs64Bit; }

void initWindowsLayer() {
  // winmm is not one of the libraries Windows always takes from its system folder.
  using TimeBeginPeriodFn = UINT(WINAPI*)(UINT);
  if (auto timeBeginPeriod = systemFunction<TimeBeginPeriodFn>(L"winmm.dll", "timeBeginPeriod")) timeBeginPeriod(1);
  // Must come before windowsName below, which passes this flag into the name.
  gIs64Bit = detect64Bit();
  log(windowsLayerLine(GetACP(), GetUserDefaultLangID(), windowsName()), kLogInfo, u"platwin");
}

}  // namespace fero
