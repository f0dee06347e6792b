// The program's logger, as the front door uses it. At start-up call startLogging() (it makes
// the logger the handler of fero::log() and lets every new error record its stack frames);
// after the options are read, configureLogging() and writeLogStartupLines(); at the end,
// shutdownLogging(). Windows builds only.
#pragma once

#include "log/logger.h"

namespace fero {

// Creates the process's logger (silent until configured) and installs it. Call once, on the
// main thread, which the logger names "Main". Programs other than the installer pass their own
// name for their log files.
void startLogging(const std::u16string& programName = u"");

// The process's logger; startLogging() must have run.
Logger& logger();

// Enables the file sink (log file in the working directory) and/or the console sink.
void configureLogging(bool fileEnabled, bool consoleEnabled);

// The three "pinit" records: platform and process, build, strings-file name.
void writeLogStartupLines();

// Flushes and closes both sinks; later records go nowhere.
void shutdownLogging();

}  // namespace fero
