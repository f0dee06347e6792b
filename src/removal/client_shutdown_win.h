// Coexistence with a running client of the same release group: the install lock, and shutting
// the client down, first by asking its main window to quit, then by terminating every process
// that carries the client's per-process marker and runs one of the client's own programs in the
// directory being cleaned.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// A file as the file system knows it, whatever name reached it.
struct FileIdentity {
  std::uint32_t volumeSerial = 0;
  std::uint64_t fileId = 0;
  bool operator==(const FileIdentity& other) const {
    return volumeSerial == other.volumeSerial && fileId == other.fileId;
  }
};

// The client's own programs in one directory, known by identity: a process runs one of them
// when the file its image names is one of them, whether it was started through a short name, a
// differently cased one or any other name for the same file.
class OwnPrograms {
 public:
  // The group's program names (those of its fixed files that end in ".exe") and the names given
  // (the launcher's, the package's extra programs; relative to the directory, never leading out
  // of it) in the directory. Only a plain file with a single name counts, found in a directory
  // that is no link itself; a link at a program name, or in the directory's place, is never
  // followed (WARNING).
  static OwnPrograms find(const FilePath& directory, const std::u16string& group,
                          const std::vector<std::u16string>& programNames = {});

  bool contains(const FileIdentity& identity) const;
  const FilePath& directory() const { return directory_; }

 private:
  FilePath directory_;
  std::vector<FileIdentity> programs_;
};

// The identity of the file a process runs, by its image name; a file with several names (hard
// links) gives none, and so does an image that can't be opened.
std::optional<FileIdentity> imageIdentity(const std::u16string& imagePath);

// Creates the install lock of the group and returns its handle, or no handle when another run
// holds it already. Raises a SystemError when the system refuses the mutex.
MutexHandle acquireInstallLock(const std::u16string& group);

// Returns when no client of the group runs any more, or when the forced phase has done what it
// can; the forced phase only touches the client's own programs in the directory being cleaned
// (OwnPrograms::find with the program names, looked up when that phase starts). Raises a
// SystemError when a presence probe fails for another reason than absence.
void stopRunningClient(const std::u16string& group, const FilePath& directory,
                       const std::vector<std::u16string>& programNames = {},
                       const ShutdownTiming& timing = ShutdownTiming());

// The client's main window of that class, or none after the attempts are spent.
std::optional<HWND> findClientMainWindow(const std::u16string& className,
                                         const ShutdownTiming& timing = ShutdownTiming());

// Terminates (exit code 0) every process but this one that runs one of the programs and for
// which a mutex named prefix + its id exists, and waits for them. The marker's name is no proof
// (any program can create it for any id), so a marked process running any other program, a
// same-named one elsewhere or one reached through a link included, is left alone with a
// WARNING. False when the process list can't be read.
bool killClientProcesses(const std::u16string& processMutexPrefix, const OwnPrograms& programs,
                         const ShutdownTiming& timing = ShutdownTiming());

}  // namespace fero
