// The names that the installer and a running client of one release group share: the install
// lock, the client's presence mutex, its main window class and its per-process markers. Every
// name ends in the group, so clients of different groups never see each other.
#pragma once

#include <cstdint>
#include <string>

namespace fero {

// Held by an installer (or uninstaller) while it replaces the client.
std::u16string installLockName(const std::u16string& group);
// Exists while any client of the group runs.
std::u16string runningMutexName(const std::u16string& group);
// The class of the client's main window, the target of the quit request.
std::u16string mainWindowClassName(const std::u16string& group);
// The per-process marker without its process id.
std::u16string processMutexPrefix(const std::u16string& group);
// The prefix followed by the process id in decimal.
std::u16string processMutexName(const std::u16string& prefix, std::uint32_t processId);

// The quit request is WM_COPYDATA carrying this kind and no data.
inline constexpr std::uintptr_t kQuitRequestKind = 2;

}  // namespace fero
