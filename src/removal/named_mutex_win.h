// Named mutexes as the installer uses them: presence probes of objects that a client owns, and
// the install lock that the installer creates itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/handles.h"

namespace fero {

// OpenMutexW. A missing mutex gives no handle; any other failure raises a SystemError.
MutexHandle openNamedMutex(const std::u16string& name, std::uint32_t access, bool inheritable);

// Whether a mutex of that name exists now; raises like openNamedMutex.
bool namedMutexExists(const std::u16string& name);

struct CreatedMutex {
  MutexHandle handle;
  // The system reported ERROR_ALREADY_EXISTS: the handle refers to someone else's mutex.
  bool alreadyExisted = false;
};

// CreateMutexW with default security, not inheritable, not initially owned. Raises a
// SystemError when the system neither creates nor opens it.
CreatedMutex createNamedMutex(const std::u16string& name);

}  // namespace fero
