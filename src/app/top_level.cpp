/*
 * Runs the install sequence so that any exception escaping it is logged, rendered with its stack
 * trace, shown to the user and turned into kExitUnexpectedError. Exceptions from the C++ runtime
 * are first turned into an InstallerError by foreignError, so the log and the shown text both go
 * through the program's own Error rendering.
 */
#include "app/top_level.h"

#include <new>

#include "base/error.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"

namespace fero {

namespace {

// Errors that are not the program's own (the C++ runtime's) are reported through one of ours.
InstallerError foreignError(const std::exception_ptr& error) {
  // Rethrowing is how the dynamic type behind an exception_ptr is tested. bad_alloc is itself a
  // std::exception, so its handler must come first to yield the fixed text "OOM" instead of
  // what().
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return InstallerError("OOM");
  } catch (const std::exception& e) {
    return InstallerError(fromUtf8(e.what()));
  } catch (...) {
    return InstallerError("Unknown error");
  }
}

}  // namespace

std::u16string errorDescription(const std::exception_ptr& error, ModuleLister modules) {
  std::u16string description;
  // With no lister, the trace is rendered against an empty module list.
  ModuleList list = modules != nullptr ? modules() : ModuleList();
  if (const Error* own = errorOf(error)) {
    appendStackTrace(description, *own, list);
  } else {
    appendStackTrace(description, foreignError(error), list);
  }
  return description;
}

int runWithTopLevelHandler(RunContext& context, const std::function<int()>& body, const TopLevelServices& services) {
  int exitCode = kExitUnexpectedError;
  std::exception_ptr escaped;
  try {
    exitCode = body();
  } catch (...) {
    escaped = std::current_exception();
  }
  // A normal return passes the body's own code through unchanged, such as 201; only an escaped
  // exception reaches the reporting below.
  if (!escaped) return exitCode;

  if (const Error* own = errorOf(escaped)) {
    log(*own, u"Caught on toplevel", kLogError, u"installer");
  } else {
    log(foreignError(escaped), u"Caught on toplevel", kLogError, u"installer");
  }
  std::u16string description = errorDescription(escaped, services.modules);
  // A prompt exists once the configuration is read, so the localized message takes the description
  // as its parameter. Without one, a silent run shows nothing, and an empty englishBox is skipped
  // too.
  if (context.prompt) {
    context.prompt->ask(LocalizedMessage("ErrorDuringInstallation", description), kStyleOk, 0);
  } else if (!context.silent && services.englishBox) {
    services.englishBox(concat({"An error occured during installation: ", description}),
                        u"Ferovane Streaming Services");
  }
  // Every escaped error ends with this code, whichever channel showed it or whether any did.
  return kExitUnexpectedError;
}

}  // namespace fero
