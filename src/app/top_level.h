// The top-level error handler around the install sequence.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "app/install_sequence.h"
#include "log/log_format.h"

namespace fero {

struct TopLevelServices {
  // Lists the loaded modules for the stack trace (nullptr: frames without module names).
  ModuleLister modules = nullptr;
  // Shows the English box used before the configuration (and so the language) is known.
  std::function<void(const std::u16string& text, const std::u16string& caption)> englishBox;
};

// Runs the body; an error that escapes it is logged ("Caught on toplevel"), shown (localized
// once the configuration is read, else in English; nothing in a silent run) and gives 400.
int runWithTopLevelHandler(RunContext& context, const std::function<int()>& body, const TopLevelServices& services);

// The text shown for an error: the error with its stack trace, as the logger renders it.
std::u16string errorDescription(const std::exception_ptr& error, ModuleLister modules);

}  // namespace fero
