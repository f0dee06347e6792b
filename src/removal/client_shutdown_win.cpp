/*
 * Stops a running client before its files are replaced. stopRunningClient polls the group's
 * running mutex and sends the main window a quit request until the polite phase ends, then falls
 * back to killClientProcesses. That step keeps only processes carrying the group's per-process
 * marker whose image file matches a program OwnPrograms::find collected in the installation
 * folder, terminates them and waits. acquireInstallLock separately takes the install lock and
 * returns an empty handle when the name already exists.
 */
#include "removal/client_shutdown_win.h"

#include <vector>

#include "base/error.h"
#include "base/fero_sys.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/values.h"
#include "base/wide.h"
#include "base/win_error.h"
#include "process/process.h"
#include "removal/client_names.h"
#include "removal/installed_files.h"
#include "removal/named_mutex_win.h"
#include "windows/guiapi_win.h"

namespace fero {

namespace {

constexpr char16_t kGroup[] = u"mp";

void logInfo(TextPart message) { log({message}, kLogInfo, kGroup); }

struct OpenedFile {
  FileHandle handle;
  BY_HANDLE_FILE_INFORMATION info = {};
};

// Opens for reading attributes only, sharing everything except as asked; flags as CreateFileW.
OpenedFile openForIdentity(const std::u16string& path, DWORD share, DWORD flags) {
  OpenedFile file;
  file.handle.reset(CreateFileW(wide(path), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING, flags, nullptr));
  // A failed open or query raises an IoError naming the path. Callers treat that as no program or
  // no identity.
  if (!file.handle) throwLastIoError(path);
  checkIo(GetFileInformationByHandle(file.handle.get(), &file.info), path);
  return file;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool endsWithExe(const std::u16string& name) {
  // At least one character must come before the suffix, and the comparison is case-folded, so
  // "A.EXE" counts while ".exe" alone does not.
  return name.size() > 4 && foldCase(name.substr(name.size() - 4)) == foldCase(u".exe");
}

// Asks the window to quit. A reply that doesn't come in time is no failure: a busy client may
// still act on the request.
void sendQuitRequest(HWND window, const ShutdownTiming& timing) {
  static const std::vector<std::uint8_t> kNoData;
  try {
    // SMTO_ABORTIFHUNG makes the call return at once for a hung window instead of waiting out the
    // timeout.
    sendCopyData(window, 0, kQuitRequestKind, &kNoData, SMTO_ABORTIFHUNG, timing.quitRequestTimeoutMillis);
  } catch (const SystemError&) {
    log("Could not send message to old program; may be it is terminated?", kLogInfo, u"");
  }
}

}  // namespace

OwnPrograms OwnPrograms::find(const FilePath& directory, const std::u16string& group,
                              const std::vector<std::u16string>& programNames) {
  OwnPrograms found;
  found.directory_ = directory;
  try {
    // Held without delete sharing, the directory can't be renamed or replaced while its programs
    // are opened by name below it.
    OpenedFile folder = openForIdentity(directory.text(), FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    // A folder that is a link or not a folder yields an empty set, so no process counts as the
    // client's and none is killed.
    if ((folder.info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (folder.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      log({"Looks for no programs in ", directory.text(), ": it is a link or no folder"}, kLogWarning, kGroup);
      return found;
    }
    std::vector<std::u16string> names;
    for (const std::u16string& name : fixedFileNames(group)) {
      if (endsWithExe(name)) names.push_back(name);
    }
    for (const std::u16string& name : programNames) {
      const FilePath relative = FilePath::parse(name);
      // Caller names must be non-empty and relative, and must still lie below the directory once
      // joined. The kept name is the joined path minus the directory and its separator.
      if (!name.empty() && !relative.isAbsolute() && liesBelow(directory, directory.join(relative))) {
        names.push_back(directory.join(relative).text().substr(directory.text().size() + 1));
      }
    }
    for (const std::u16string& name : names) {
      try {
        OpenedFile program = openForIdentity(directory.join(name).text(),
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             FILE_FLAG_OPEN_REPARSE_POINT);
        const DWORD attributes = program.info.dwFileAttributes;
        // Wine shows a file link as its target; only the name it resolves to tells it apart.
        const bool reachedByLink = !equalsIgnoringCase(finalPathOf(program.handle.get()),
                                                       concat({finalPathOf(folder.handle.get()), "\\", name}));
        if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 || reachedByLink ||
            program.info.nNumberOfLinks != 1) {
          log({"Does not count ", directory.join(name).text(),
               " as the client's program: it is a link, a folder "
               "or a file with more than one name"},
              kLogWarning, kGroup);
          continue;
        }
        found.programs_.push_back(identityOf(program.info));
      } catch (const IoError&) {
        // No such program in this installation.
      }
    }
  } catch (const IoError& error) {
    // A failure on the folder itself is logged at info level, and whatever was collected so far is
    // returned.
    log(error, concat({"When looking for the client's programs in ", directory.text()}), kLogInfo, kGroup);
  }
  return found;
}

bool OwnPrograms::contains(const FileIdentity& identity) const {
  for (const FileIdentity& program : programs_) {
    if (program == identity) return true;
  }
  return false;
}

std::optional<FileIdentity> imageIdentity(const std::u16string& imagePath) {
  try {
    // The name is followed to the file it leads to: that file, not the name, is what runs.
    OpenedFile image = openForIdentity(imagePath, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    // An image with more than one name is refused, as in find, so both sides agree on what counts.
    if (image.info.nNumberOfLinks != 1) return std::nullopt;
    return identityOf(image.info);
  } catch (const IoError&) {
    return std::nullopt;
  }
}

MutexHandle acquireInstallLock(const std::u16string& group) {
  std::u16string name = installLockName(group);
  CreatedMutex lock = createNamedMutex(name);
  // An existing name means the lock is held elsewhere; the empty handle returned tells this apart
  // from a real hold.
  if (lock.alreadyExisted) {
    logInfo(concat({"The semaphore ", name, " already exists, so we seem to be uninstalling already"}));
    return MutexHandle();
  }
  return std::move(lock.handle);
}

void stopRunningClient(const std::u16string& group, const FilePath& directory,
                       const std::vector<std::u16string>& programNames, const ShutdownTiming& timing) {
  std::u16string runningName = runningMutexName(group);
  std::u16string className = mainWindowClassName(group);
  // The deadline is absolute in milliseconds. Each round costs at least the window search and
  // cyclePauseMillis, so a 3000 ms phase with 300 ms pauses allows at most about ten rounds.
  std::int64_t deadline = feroSysMillis() + timing.politePhaseMillis;
  while (feroSysMillis() < deadline) {
    // The running mutex vanishing is the only early exit; otherwise the loop ends at the deadline
    // and falls through to killing.
    if (!namedMutexExists(runningName)) {
      logInfo("No old program running; we continue");
      return;
    }
    if (std::optional<HWND> window = findClientMainWindow(className, timing)) {
      logInfo(concat({"Sends a wm_command message to ",
                      toDecimal(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(*window))),
                      " indicating it should terminate"}));
      sendQuitRequest(*window, timing);
    }
    logInfo("Sleeps for 300ms before we will try again");
    Sleep(timing.cyclePauseMillis);
  }
  // The program set is built only here, after the polite phase has run out.
  killClientProcesses(processMutexPrefix(group), OwnPrograms::find(directory, group, programNames), timing);
}

std::optional<HWND> findClientMainWindow(const std::u16string& className, const ShutdownTiming& timing) {
  logInfo("Searches for a main window");
  // findWindow reports absence by an IoError. Each miss waits windowSearchPauseMillis, so a
  // missing window costs the attempts times that pause.
  for (int attempt = 0; attempt < timing.windowSearchAttempts; ++attempt) {
    try {
      return findWindow(className, std::nullopt);
    } catch (const IoError&) {
      Sleep(timing.windowSearchPauseMillis);
    }
  }
  return std::nullopt;
}

bool killClientProcesses(const std::u16string& prefix, const OwnPrograms& programs, const ShutdownTiming& timing) {
  logInfo("Will try to kill everybody else the hard way.");
  std::vector<std::uint32_t> processIds;
  try {
    processIds = listProcessIds();
  } catch (const IoError& error) {
    log(error, u"When trying to enumerate all processed", kLogInfo, kGroup);
    // Without a process list nothing is killed; this is the only path that returns false.
    return false;
  }
  std::uint32_t ownId = GetCurrentProcessId();
  std::vector<ProcessHandle> killed;
  for (std::uint32_t processId : processIds) {
    if (processId == ownId) continue;
    std::u16string marker = processMutexName(prefix, processId);
    if (!namedMutexExists(marker)) continue;
    std::u16string id = toDecimal(static_cast<std::int64_t>(processId));
    logInfo(concat({"Will try to kill process ", id}));
    try {
      // Everything is decided on this one handle: while it is open the id can't pass to another
      // process, so the program and the marker checked are those of the process terminated.
      ProcessHandle process =
          openProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, false, processId);
      std::u16string image = processImagePath(process.get());
      std::optional<FileIdentity> identity = imageIdentity(image);
      // An image that can't be identified, or that is none of the collected programs, keeps the
      // process alive even though it carries the marker.
      if (!identity || !programs.contains(*identity)) {
        log({"Process ", id, " carries the marker ", marker, " but runs ", image,
             ", which is none of the client's programs in ", programs.directory().text(), "; it is left alone"},
            kLogWarning, kGroup);
        continue;
      }
      // The marker is checked again just before terminating, so a process that dropped it during
      // the checks is spared.
      if (!namedMutexExists(marker)) continue;
      terminateProcess(process.get(), 0);
      killed.push_back(std::move(process));
    } catch (const IoError& error) {
      log(error, concat({"When trying to kill process ", id}), kLogInfo, kGroup);
    }
  }
  if (killed.empty()) {
    logInfo("Did not find anyone to kill");
    return true;
  }
  std::vector<HANDLE> handles;
  for (const ProcessHandle& process : killed) handles.push_back(process.get());
  try {
    // A timeout is only logged, and the function still returns true.
    if (waitForObjects(handles, true, timing.killWaitMillis) == WAIT_TIMEOUT) {
      logInfo("Got a timeout while waiting for processes to be killed; we try to continue anyway.");
    }
  } catch (const SystemError& error) {
    log(error, u"Strange; WaitForMultipleObjects threw an exception", kLogError, kGroup);
  }
  return true;
}

}  // namespace fero
