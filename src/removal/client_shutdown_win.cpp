#include "removal/client_shutdown_win.h"

#include <vector>

#include "base/error.h"
#include "base/fero_sys.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/values.h"
#include "process/process.h"
#include "removal/client_names.h"
#include "removal/installed_files.h"
#include "removal/named_mutex_win.h"
#include "windows/guiapi_win.h"

namespace fero {

namespace {

constexpr char16_t kGroup[] = u"mp";

void logInfo(const std::u16string& message) { log(message, kLogInfo, kGroup); }

// Asks the window to quit. A reply that doesn't come in time is no failure: a busy client may
// still act on the request.
void sendQuitRequest(HWND window, const ShutdownTiming& timing) {
  static const std::vector<std::uint8_t> kNoData;
  try {
    sendCopyData(window, 0, kQuitRequestKind, &kNoData, SMTO_ABORTIFHUNG, timing.quitRequestTimeoutMillis);
  } catch (const SystemError&) {
    log(u"Could not send message to old program; may be it is terminated?", kLogInfo, u"");
  }
}

}  // namespace

MutexHandle acquireInstallLock(const std::u16string& group) {
  std::u16string name = installLockName(group);
  CreatedMutex lock = createNamedMutex(name);
  if (lock.alreadyExisted) {
    logInfo(u"The semaphore " + name + u" already exists, so we seem to be uninstalling already");
    return MutexHandle();
  }
  return std::move(lock.handle);
}

void stopRunningClient(const std::u16string& group, const FilePath& directory, const ShutdownTiming& timing) {
  std::u16string runningName = runningMutexName(group);
  std::u16string className = mainWindowClassName(group);
  std::int64_t deadline = feroSysMillis() + timing.politePhaseMillis;
  while (feroSysMillis() < deadline) {
    if (!namedMutexExists(runningName)) {
      logInfo(u"No old program running; we continue");
      return;
    }
    if (std::optional<HWND> window = findClientMainWindow(className, timing)) {
      logInfo(u"Sends a wm_command message to " + toDecimal(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(*window))) +
              u" indicating it should terminate");
      sendQuitRequest(*window, timing);
    }
    logInfo(u"Sleeps for 300ms before we will try again");
    Sleep(timing.cyclePauseMillis);
  }
  killClientProcesses(processMutexPrefix(group), directory, timing);
}

std::optional<HWND> findClientMainWindow(const std::u16string& className, const ShutdownTiming& timing) {
  logInfo(u"Searches for a main window");
  for (int attempt = 0; attempt < timing.windowSearchAttempts; ++attempt) {
    try {
      return findWindow(className, std::nullopt);
    } catch (const IoError&) {
      Sleep(timing.windowSearchPauseMillis);
    }
  }
  return std::nullopt;
}

bool killClientProcesses(const std::u16string& prefix, const FilePath& directory, const ShutdownTiming& timing) {
  logInfo(u"Will try to kill everybody else the hard way.");
  std::vector<std::uint32_t> processIds;
  try {
    processIds = listProcessIds();
  } catch (const IoError& error) {
    log(error, u"When trying to enumerate all processed", kLogInfo, kGroup);
    return false;
  }
  const FilePath cleaned = FilePath::parse(absolute(directory));
  std::uint32_t ownId = GetCurrentProcessId();
  std::vector<ProcessHandle> killed;
  for (std::uint32_t processId : processIds) {
    if (processId == ownId) continue;
    std::u16string marker = processMutexName(prefix, processId);
    if (!namedMutexExists(marker)) continue;
    std::u16string id = toDecimal(static_cast<std::int64_t>(processId));
    logInfo(u"Will try to kill process " + id);
    try {
      // Everything is decided on this one handle: while it is open the id can't pass to another
      // process, so the program and the marker checked are those of the process terminated.
      ProcessHandle process =
          openProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, false, processId);
      std::u16string image = processImagePath(process.get());
      if (!liesBelow(cleaned, FilePath::parse(image))) {
        log(u"Process " + id + u" carries the marker " + marker + u" but runs " + image + u", which is not below " +
                cleaned.text() + u"; it is left alone",
            kLogWarning, kGroup);
        continue;
      }
      if (!namedMutexExists(marker)) continue;
      terminateProcess(process.get(), 0);
      killed.push_back(std::move(process));
    } catch (const IoError& error) {
      log(error, u"When trying to kill process " + id, kLogInfo, kGroup);
    }
  }
  if (killed.empty()) {
    logInfo(u"Did not find anyone to kill");
    return true;
  }
  std::vector<HANDLE> handles;
  for (const ProcessHandle& process : killed) handles.push_back(process.get());
  try {
    if (waitForObjects(handles, true, timing.killWaitMillis) == WAIT_TIMEOUT) {
      logInfo(u"Got a timeout while waiting for processes to be killed; we try to continue anyway.");
    }
  } catch (const SystemError& error) {
    log(error, u"Strange; WaitForMultipleObjects threw an exception", kLogError, kGroup);
  }
  return true;
}

}  // namespace fero
