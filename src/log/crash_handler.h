// The last line of defence: when an exception reaches no handler (a processor fault, an error
// that escaped every handler, a fatal collector error), write "tmp-nrt.err" and the minidump
// "tmp-ferovane.dmp" in the working directory and end the process with exit code 127.
// Windows builds only.
#pragma once

#include <cstdint>

namespace fero {

// An error of the program's own kind raised as a system exception; parameter 1 is the Error.
inline constexpr std::uint32_t kProgramErrorException = 0xEC5EBD11;
// A fatal collector error; parameters: the message (8-bit text) and the last-error code.
inline constexpr std::uint32_t kCollectorPanicException = 0xEBAD9C9C;
inline constexpr unsigned kCrashExitCode = 127;
// The collector's fatal error while the handler is not armed.
inline constexpr unsigned kCollectorFatalExitCode = 121;

// At start-up, in every run: registers the unhandled-exception filter, a terminate handler that
// raises an escaping Error as kProgramErrorException, and the collector's fatal-error hook. Until
// armed, the filter lets the system's default handling run and a collector error prints
// "Fatal error in gc: <message> [<last error>]" to standard error and exits with 121.
void installCrashHandler();

// Makes the handler act (never undone). Skipped when FEROVANE_LOG contains "nohandler".
void armCrashHandler();

}  // namespace fero
