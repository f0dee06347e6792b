// The installer's front door: start-up, options, logging, the install sequence, exit code.
#pragma once

namespace fero {

// Runs one installation from the process's command line and returns the exit code.
int runInstaller();

}  // namespace fero
