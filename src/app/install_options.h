// The run's options, how they are read from the command line and the environment, and every
// command line the installer builds for another process.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fero {

// Option name -> value. Names are case-sensitive; an option without ":" has the value "".
class InstallOptions {
 public:
  // "-name" or "-name:value" (the value runs to the end, colons included); arguments without
  // a leading dash are ignored; a later occurrence replaces an earlier one.
  static InstallOptions parse(const std::vector<std::u16string>& arguments);

  bool has(const std::u16string& name) const { return values_.count(name) != 0; }
  // The value, or nullopt when the option is absent.
  std::optional<std::u16string> value(const std::u16string& name) const;
  void set(const std::u16string& name, const std::u16string& value) { values_[name] = value; }
  const std::map<std::u16string, std::u16string>& values() const { return values_; }

 private:
  std::map<std::u16string, std::u16string> values_;
};

// What FEROVANE_LOG and the logfile option ask for.
struct DiagnosticSettings {
  bool fileLogging = false;
  bool consoleLogging = false;
  bool faultHandling = true;
};

// `environment` is the value of FEROVANE_LOG, or nullopt when it is not set.
DiagnosticSettings diagnosticSettings(bool logfileOption, const std::optional<std::u16string>& environment);

// The installer's own command line for the relaunch as the desktop user: the quoted program
// path, then every option (plus "restarted") as one quoted element each.
std::u16string relaunchCommandLine(const std::u16string& programPath, const InstallOptions& options);

// The command line that starts the installed launcher after an installation.
std::u16string launcherCommandLine(const std::u16string& launcherPath, bool installOnly,
                                   const std::optional<std::u16string>& afterInstall);

// The uninstall entry's command: the quoted launcher path and the launcher's uninstall options.
std::u16string uninstallCommandLine(const std::u16string& launcherPath);

// Arguments of the start-menu shortcuts to the launcher.
inline constexpr char16_t kStartMenuArguments[] = u"-inv:startmenu";
inline constexpr char16_t kStartMenuUninstallArguments[] = u"-inv:startmenu -uninstall -launchrunonce:false";

}  // namespace fero
