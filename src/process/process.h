// Starting programs (as the current user or under another user's token), waiting for
// processes and other kernel objects, exit codes, the process list, and the shell's "open".
// Nothing here logs; callers do. Failed calls raise IoError, failed waits SystemError.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/handles.h"

namespace fero {

// The handles of a started process, owned by whoever asked for them.
struct ProcessStart {
  ProcessHandle process;
  ThreadHandle thread;
};

// Starts a program. An absent application takes the program from the command line's first
// token; an absent environment (a UTF-16 block ending in two NULs) inherits the installer's,
// an absent directory the installer's current one. With a token (not null) the program runs
// under that user's token and profile (CreateProcessWithTokenW; where Windows lacks it the
// start fails with ERROR_NOT_SUPPORTED), and inheritHandles doesn't apply.
// Returns the handles when wantHandles is set, else closes them and returns none.
std::optional<ProcessStart> startProcess(const std::optional<std::u16string>& application,
                                         const std::u16string& commandLine,
                                         const std::optional<std::u16string>& environment,
                                         const std::optional<std::u16string>& directory, bool inheritHandles,
                                         bool wantHandles, HANDLE token);

// Waits until the object is signalled or the time-out (INFINITE for none) passes; the caller
// can't tell which.
void waitForObject(HANDLE object, std::uint32_t timeoutMillis);
// Alertable wait on up to 64 handles; the system's result code (WAIT_OBJECT_0 + index,
// WAIT_TIMEOUT, WAIT_ABANDONED_0 + index, WAIT_IO_COMPLETION) unchanged.
std::uint32_t waitForObjects(const std::vector<HANDLE>& objects, bool waitAll, std::uint32_t timeoutMillis);

// STILL_ACTIVE (259) while the process runs.
std::int32_t getExitCode(HANDLE process);
// Doesn't wait for the process to end.
void terminateProcess(HANDLE process, std::uint32_t exitCode);
ProcessHandle openProcess(std::uint32_t access, bool inheritHandle, std::uint32_t processId);
// The full path of the program a process runs, asked through its handle (which must carry
// PROCESS_QUERY_LIMITED_INFORMATION). Raises IoError when Windows doesn't tell.
std::u16string processImagePath(HANDLE process);
// Every process identifier, in the system's order.
std::vector<std::uint32_t> listProcessIds();
// Every element of the process's command line after the program path, split as
// CommandLineToArgvW splits it.
std::vector<std::u16string> commandLineArguments();

// The full path of the installer's own executable.
std::u16string ownExecutablePath();

struct ProcessMemoryCounters {
  std::uint32_t pageFaultCount = 0;
  std::uint64_t pagefileUsage = 0;
  std::uint64_t peakPagefileUsage = 0;
  std::uint64_t peakWorkingSetSize = 0;
  std::uint64_t quotaNonPagedPoolUsage = 0;
  std::uint64_t quotaPagedPoolUsage = 0;
  std::uint64_t quotaPeakNonPagedPoolUsage = 0;
  std::uint64_t quotaPeakPagedPoolUsage = 0;
  std::uint64_t workingSetSize = 0;
};
ProcessMemoryCounters processMemoryCounters(HANDLE process);

// The pseudo handle of the own process; needs no closing.
HANDLE currentProcess();

// Hands a document or web page to the shell (ShellExecuteW); the shell's answer is ignored.
void shellOpen(HWND owner, const std::optional<std::u16string>& verb, const std::optional<std::u16string>& file,
               const std::optional<std::u16string>& parameters, const std::optional<std::u16string>& directory,
               int showCommand);

// Loads a library from the system folder; an absent name loads nothing and gives null.
// Raises IoError when the library can't be loaded.
HMODULE loadLibrary(const std::optional<std::u16string>& name);

}  // namespace fero
