// The installer's main line: one pass from reading the embedded configuration to starting the
// installed launcher. Returns the process exit code.
#pragma once

#include <memory>

#include "app/install_options.h"
#include "base/user_prompt.h"

namespace fero {

// Exit codes of the process.
inline constexpr int kExitInstalled = 100;
inline constexpr int kExitNoAgreement = 200;
inline constexpr int kExitReinstallDeclined = 201;
inline constexpr int kExitFailed = 300;
inline constexpr int kExitUnexpectedError = 400;
inline constexpr int kExitAlreadyInstalling = 500;
inline constexpr int kExitRelaunchFailed = 501;

// Shared by the install sequence and the top-level error handler.
struct RunContext {
  bool silent = false;
  // Present once the configuration is read and the language chosen: shows localized message
  // boxes (or, in a silent run, logs them and answers for the user).
  std::unique_ptr<UserPrompt> prompt;
};

int runInstallSequence(const InstallOptions& options, RunContext& context);

}  // namespace fero
