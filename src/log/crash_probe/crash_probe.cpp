// A program that starts like the installer (collector, logger, crash handler) and then fails on
// purpose in the way named by its argument, for the crash handler's tests:
//   av        writes through a null pointer
//   error     lets an error of the program's own kind escape
//   gcpanic   calls the collector's fatal-error hook as the collector does when it gives up
//   gclong    the same with a 300-character message
// With FEROVANE_LOG containing "nohandler" the handler stays unarmed, as in the installer.
#include <gc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/error.h"
#include "log/crash_handler.h"
#include "log/logging.h"

namespace {

__attribute__((noinline)) void failWith(const std::string& mode) {
  if (mode == "av") {
    *static_cast<volatile int*>(nullptr) = 1;
  } else if (mode == "error") {
    throw fero::InstallerError(u"Escaped on purpose \u00e4");
  } else if (mode == "gcpanic") {
    GC_get_abort_func()("Simulated collector panic");
  } else if (mode == "gclong") {
    GC_get_abort_func()(std::string(300, 'x').c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  GC_INIT();
  fero::startLogging();
  fero::installCrashHandler();
  const char* settings = std::getenv("FEROVANE_LOG");
  if (settings == nullptr || std::strstr(settings, "nohandler") == nullptr) fero::armCrashHandler();
  failWith(argc > 1 ? argv[1] : "");
  return 3;
}
