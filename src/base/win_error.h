// Turning a failed Windows call into an error at the call site. Each helper reads
// GetLastError() before doing anything else, so the code is the one of the failed call:
//
//   if (!MoveFileExW(...)) throwLastIoError(path);
//   checkIo(CloseHandle(h));
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace fero {

// The system's text for a Windows error code (FormatMessageW), without the trailing line break;
// "" when the system has none.
std::u16string windowsErrorText(std::uint32_t code);

IoError ioErrorOf(std::uint32_t code);
IoError ioErrorOf(std::uint32_t code, const std::u16string& path);

[[noreturn]] void throwLastIoError();
[[noreturn]] void throwLastIoError(const std::u16string& path);
[[noreturn]] void throwIoError(std::uint32_t code);
[[noreturn]] void throwIoError(std::uint32_t code, const std::u16string& path);
[[noreturn]] void throwLastSystemError();
[[noreturn]] void throwSystemError(std::uint32_t code);

// For calls that report failure with a zero/FALSE result.
inline void checkIo(int ok) {
  if (!ok) throwLastIoError();
}
inline void checkIo(int ok, const std::u16string& path) {
  if (!ok) throwLastIoError(path);
}
inline void checkSystem(int ok) {
  if (!ok) throwLastSystemError();
}
// For calls that return a Windows error code (registry functions): 0 is success.
inline void checkIoStatus(long status) {
  if (status != 0) throwIoError(static_cast<std::uint32_t>(status));
}

}  // namespace fero
