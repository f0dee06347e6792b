#include "app/entry.h"

#include <gc.h>
#include <windows.h>

#include <exception>
#include <vector>

#include "app/fault_guard.h"
#include "app/install_options.h"
#include "app/install_sequence.h"
#include "app/top_level.h"
#include "base/error.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/system_library.h"
#include "base/values.h"
#include "base/wide.h"
#include "base/windows_version.h"
#include "process/process.h"
#include "log/crash_handler.h"
#include "log/logging.h"
#include "log/stack_walk.h"
#include "windows/guiapi_win.h"

namespace fero {

namespace {

void showEnglishBox(const std::u16string& text, const std::u16string& caption) {
  MessageBoxW(nullptr, wide(text), wide(caption), MB_OK);
}

}  // namespace

int runInstaller() {
  // Before anything can load a library: nothing from the (download) folder we were started from.
  restrictLibrarySearch();
  GC_INIT();
  // Before the logger exists: its line goes nowhere, and the command line stays record 0.
  initWindowsLayer();
  startLogging();
  installCrashHandler();
  // The agreement dialog's rich-text control lives in this library (loaded from the system folder).
  // Without it the start-up fails; the failure is raised once logging is configured, so that the
  // top-level handler logs and reports it like any other.
  std::exception_ptr richEditFailure;
  try {
    loadRichEditLibrary();
  } catch (const Error& error) {
    richEditFailure = std::make_exception_ptr(InstallerError(
        concat({"Could not load the rich-text library Riched20.dll: ", error.text()}), std::current_exception()));
  }

  RunContext context;
  TopLevelServices services;
  services.modules = loadedModules;
  services.englishBox = showEnglishBox;

  int exitCode = runWithTopLevelHandler(
      context,
      [&] {
        std::vector<std::u16string> arguments = commandLineArguments();
        InstallOptions options = InstallOptions::parse(arguments);
        log({"We are invoked with arguments ", join(arguments, u',')}, kLogInfo, u"installer");
        DiagnosticSettings settings =
            diagnosticSettings(options.has(u"logfile"), environmentVariable(std::u16string(u"FEROVANE_LOG")));
        context.silent = options.has(u"silent");
        if (settings.faultHandling) armCrashHandler();
        configureLogging(settings.fileLogging, settings.consoleLogging);
        writeLogStartupLines();
        if (richEditFailure) std::rethrow_exception(richEditFailure);
        return runWithFaultHandling(settings.faultHandling, [&] { return runInstallSequence(options, context); });
      },
      services);

  shutdownLogging();
  ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace fero
