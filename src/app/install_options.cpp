/*
 * Parses "-name" and "-name:value" arguments into a map sorted by name. The remaining functions
 * build the command lines for the relaunch, the launcher and the uninstall entry, and read the
 * logging and fault-handling settings from the logfile option and FEROVANE_LOG.
 */
#include "app/install_options.h"

#include "base/values.h"

namespace fero {

InstallOptions InstallOptions::parse(const std::vector<std::u16string>& arguments) {
  InstallOptions options;
  for (const auto& argument : arguments) {
    // Empty arguments and arguments that do not start with a dash are skipped.
    if (argument.empty() || argument[0] != u'-') continue;
    std::size_t colon = argument.find(u':');
    if (colon == std::u16string::npos) {
      options.values_[argument.substr(1)] = u"";
    } else {
      // The argument is split at its first colon: "-eulaaccepted:1004130.en" gives the name
      // "eulaaccepted" and the value "1004130.en", and "-a:b:c" gives "a" and "b:c".
      options.values_[argument.substr(1, colon - 1)] = argument.substr(colon + 1);
    }
  }
  return options;
}

std::optional<std::u16string> InstallOptions::value(const std::u16string& name) const {
  auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

// Without the environment value, only the logfile option counts and fault handling stays on. With
// it, each word is found anywhere in the value, so "file,console" turns both kinds of logging on
// and "nohandler" turns fault handling off.
DiagnosticSettings diagnosticSettings(bool logfileOption, const std::optional<std::u16string>& environment) {
  DiagnosticSettings settings;
  settings.fileLogging = logfileOption;
  if (environment) {
    auto contains = [&](const char16_t* word) { return environment->find(word) != std::u16string::npos; };
    settings.fileLogging = logfileOption || contains(u"file");
    settings.consoleLogging = contains(u"console");
    settings.faultHandling = !contains(u"nohandler");
  }
  return settings;
}

std::u16string relaunchCommandLine(const std::u16string& programPath, const InstallOptions& options) {
  // A copy is used so the caller's options stay as they are; set replaces any "restarted" that is
  // already there.
  InstallOptions relaunched = options;
  relaunched.set(u"restarted", u"");
  std::u16string line = quoteArgument(programPath);
  // The map yields its options in name order; an option with an empty value is written as just
  // "-name".
  for (const auto& [name, value] : relaunched.values()) {
    std::u16string element = concat({"-", name});
    if (!value.empty()) element += concat({":", value});
    line += concat({" ", quoteArgument(element)});
  }
  return line;
}

std::u16string launcherCommandLine(const std::u16string& launcherPath, bool installOnly,
                                   const std::optional<std::u16string>& afterInstall) {
  std::u16string line = concat({quoteArgument(launcherPath), " -inv:installer"});
  if (installOnly) line += u" -launcherwait -installonly";
  // The afterInstall value is appended without quoting, unlike the launcher path.
  if (afterInstall) line += concat({" -afterinstall:", *afterInstall});
  return line;
}

std::u16string uninstallCommandLine(const std::u16string& launcherPath) {
  return concat({quoteArgument(launcherPath), " -uninstall -launchrunonce:false"});
}

}  // namespace fero
