/*
 * Starts the installer again under the desktop user's token and hands back the child's exit code.
 * The three seams supply the token, the program path and the pre-approval step, so tests can
 * replace them; systemRelaunchSeams binds them to the real system functions. relaunchAsDesktopUser
 * duplicates the token as a primary token and builds the child's command line with
 * relaunchCommandLine. It then starts the child in the current directory, waits for it and
 * pre-approves the control when the exit code allows it.
 */
#include "app/desktop_relaunch_win.h"

#include <windows.h>

#include "app/install_sequence.h"
#include "base/error.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/win_error.h"
#include "process/desktop_user_win.h"
#include "process/process.h"
#include "registry/control_registration_win.h"

namespace fero {

namespace {

constexpr char16_t kGroup[] = u"installer";

// Full path of "."; a length of zero (failure) or above MAX_PATH (buffer too small, in which case
// the call reports the size it needs) raises the last I/O error.
std::u16string currentDirectory() {
  wchar_t buffer[MAX_PATH + 1] = {};
  DWORD length = GetFullPathNameW(L".", MAX_PATH + 1, buffer, nullptr);
  if (length == 0 || length > MAX_PATH) throwLastIoError();
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), length);
}

}  // namespace

RelaunchSeams systemRelaunchSeams() {
  RelaunchSeams seams;
  seams.desktopUserToken = [] { return findDesktopUserToken(); };
  seams.programPath = [] { return ownExecutablePath(); };
  seams.preapproveControl = [](const std::u16string& group) { preapproveControl(group); };
  return seams;
}

std::optional<int> relaunchAsDesktopUser(const InstallOptions& options, const std::u16string& group,
                                         UserPrompt& prompt, const RelaunchSeams& seams) {
  // Every handle below is closed on each path out by its owner.
  try {
    TokenHandle desktopToken = seams.desktopUserToken();
    if (!desktopToken) return std::nullopt;
    // A process can only be started under a primary token, so the desktop token is duplicated as
    // one before it is passed to startProcess.
    TokenHandle primary = duplicateToken(desktopToken.get(), TOKEN_ALL_ACCESS, SecurityImpersonation, TokenPrimary);
    std::u16string program = seams.programPath();
    std::u16string commandLine = relaunchCommandLine(program, options);
    log({"In order to impersonate, we will relaunch ourself as ", program, " with commandline ", commandLine},
        kLogInfo, kGroup);
    std::optional<ProcessStart> child =
        startProcess(program, commandLine, std::nullopt, currentDirectory(), false, true, primary.get());
    log("Starts waiting for child process to exit", kLogInfo, kGroup);
    waitForObject(child->process.get(), INFINITE);
    std::int32_t exitCode = getExitCode(child->process.get());
    log({"Child process finsihed with exitcode ", toDecimal(exitCode), " (0x", toHex(exitCode), ")"}, kLogInfo,
        kGroup);
    // Only exit codes from 100 through 199 lead to pre-approval: 100 and 150 do, 200 and 300 do
    // not.
    if (exitCode >= 100 && exitCode <= 199) seams.preapproveControl(group);
    return exitCode;
  } catch (const InputOutputError& error) {
    log(error, u"When trying to impersonate; we better not allow user to install this way", kLogInfo, kGroup);
    prompt.ask(LocalizedMessage("InstallStandard", group), kStyleOk, 0);
    // The caller receives 501 (kExitRelaunchFailed) after the InstallStandard message has been
    // shown.
    return kExitRelaunchFailed;
  }
}

}  // namespace fero
