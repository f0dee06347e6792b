/*
 * Builds each shared name by appending the group to a fixed prefix, so an empty group gives the
 * bare prefix.
 */
#include "removal/client_names.h"

#include "base/values.h"

namespace fero {

std::u16string installLockName(const std::u16string& group) { return concat({"FerovaneClientUninstall", group}); }

std::u16string runningMutexName(const std::u16string& group) { return concat({"FerovaneClientRunning", group}); }

std::u16string mainWindowClassName(const std::u16string& group) { return concat({"FerovaneClientMainWindow", group}); }

std::u16string processMutexPrefix(const std::u16string& group) { return concat({"FerovaneClientPid", group}); }

std::u16string processMutexName(const std::u16string& prefix, std::uint32_t processId) {
  // The id is widened to std::int64_t before formatting, so the whole unsigned range fits;
  // 4294967295 appends as 4294967295.
  return prefix + toDecimal(static_cast<std::int64_t>(processId));
}

}  // namespace fero
