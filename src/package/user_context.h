// The user who receives the installation. Created once at the start of a run and passed to
// everything that looks up the user's folders, writes the user's registry or starts processes
// for the user.
#pragma once

#include <cstdint>

namespace fero {

struct UserContext {
  // HKEY of the registry root, carried as a number so that portable code can hold it.
  std::uint64_t registryRoot = 0x80000001;  // HKEY_CURRENT_USER
  // HANDLE of the user's token; 0 means the process's own user.
  std::uint64_t userToken = 0;
};

}  // namespace fero
