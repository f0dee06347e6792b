// Coexistence with a running client of the same release group: the install lock, and shutting
// the client down, first by asking its main window to quit, then by terminating every process
// that runs a program from the directory being cleaned and carries the client's per-process
// marker.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/file_path.h"
#include "base/handles.h"

namespace fero {

// The protocol's time limits, measured on the FeroSys clock. Tests shorten them.
struct ShutdownTiming {
  // The polite phase, from its start.
  std::int64_t politePhaseMillis = 11000;
  int windowSearchAttempts = 20;
  std::uint32_t windowSearchPauseMillis = 200;
  std::uint32_t quitRequestTimeoutMillis = 5000;
  std::uint32_t cyclePauseMillis = 300;
  // How long terminated processes are given to end.
  std::uint32_t killWaitMillis = 10000;
};

// Creates the install lock of the group and returns its handle, or no handle when another run
// holds it already. Raises a SystemError when the system refuses the mutex.
MutexHandle acquireInstallLock(const std::u16string& group);

// Returns when no client of the group runs any more, or when the forced phase has done what it
// can; the forced phase only touches programs in the directory being cleaned. Raises a
// SystemError when a presence probe fails for another reason than absence.
void stopRunningClient(const std::u16string& group, const FilePath& directory,
                       const ShutdownTiming& timing = ShutdownTiming());

// The client's main window of that class, or none after the attempts are spent.
std::optional<HWND> findClientMainWindow(const std::u16string& className,
                                         const ShutdownTiming& timing = ShutdownTiming());

// Terminates (exit code 0) every process but this one whose program lies below the directory
// and for which a mutex named prefix + its id exists, and waits for them. The marker's name is
// no proof (any program can create it for any id), so a marked process running a program from
// elsewhere is left alone with a WARNING. False when the process list can't be read.
bool killClientProcesses(const std::u16string& processMutexPrefix, const FilePath& directory,
                         const ShutdownTiming& timing = ShutdownTiming());

}  // namespace fero
