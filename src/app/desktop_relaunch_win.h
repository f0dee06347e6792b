// Starting the installer again as the desktop's owner, when an administrator's elevated token
// runs it on another user's desktop.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/install_options.h"
#include "base/handles.h"
#include "base/user_prompt.h"

namespace fero {

struct RelaunchSeams {
  // The desktop user's token when a relaunch is needed, else an empty handle.
  std::function<TokenHandle()> desktopUserToken;
  // The program to start again; the running module by default.
  std::function<std::u16string()> programPath;
  // Writes the browser pre-approval key of the group's control (after a successful child).
  std::function<void(const std::u16string& group)> preapproveControl;
};
RelaunchSeams systemRelaunchSeams();

// Nullopt when no relaunch is needed. Otherwise starts the program again under the desktop
// user's token with the options plus "restarted", waits for it without a time limit and answers
// its exit code; an input/output error on the way shows InstallStandard and answers 501.
std::optional<int> relaunchAsDesktopUser(const InstallOptions& options, const std::u16string& group,
                                         UserPrompt& prompt, const RelaunchSeams& seams);

}  // namespace fero
