/*
 * Wraps the Win32 named-mutex calls in MutexHandle owners. Failures become SystemError, except
 * when the mutex does not exist.
 */
#include "removal/named_mutex_win.h"

#include "base/wide.h"
#include "base/win_error.h"

namespace fero {

MutexHandle openNamedMutex(const std::u16string& name, std::uint32_t access, bool inheritable) {
  HANDLE handle = OpenMutexW(access, inheritable ? TRUE : FALSE, wide(name));
  if (handle == nullptr) {
    DWORD code = GetLastError();
    // A missing mutex is no error here: the empty handle is what lets namedMutexExists answer
    // false.
    if (code == ERROR_FILE_NOT_FOUND) return MutexHandle();
    throwSystemError(code);
  }
  return MutexHandle(handle);
}

bool namedMutexExists(const std::u16string& name) {
  // The handle only serves as a presence test and is closed at once.
  return static_cast<bool>(openNamedMutex(name, READ_CONTROL, false));
}

CreatedMutex createNamedMutex(const std::u16string& name) {
  CreatedMutex result;
  HANDLE handle = CreateMutexW(nullptr, FALSE, wide(name));
  // Read at once, because CreateMutexW also returns a handle for an existing mutex and reports
  // that only through the last error.
  DWORD code = GetLastError();
  if (handle == nullptr) throwSystemError(code);
  result.handle.reset(handle);
  result.alreadyExisted = code == ERROR_ALREADY_EXISTS;
  return result;
}

}  // namespace fero
