/*
 * Runs the installer as one ordered pass. It reads the configuration, makes the prompt, may hand
 * off to a relaunched process and decides which agreement is accepted. It then takes the install
 * lock, confirms and removes a previous version, places the payload and extra files, and writes
 * the uninstall entry, shortcuts and install record. Last, it releases the lock and starts the
 * launcher. All system work goes through InstallSystem, and every question goes through the
 * UserPrompt made from the configuration, so prompt_ must be set before any ask. Each early end
 * returns an exit code from install_sequence.h, and failures from file placement onward call
 * rollback.
 */
#include "app/install_sequence.h"

#include "app/install_system.h"
#include "base/error.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"
#include "package/payload.h"

namespace fero {

// Builds the log text for the candidate agreements: each candidate's own text(), separated by
// commas and wrapped in braces. The tests show each candidate as "(id,method)", and an empty list
// gives "{}".
std::u16string preacceptedListText(const std::vector<PreacceptedEula>& list) {
  std::u16string text = u"{";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += u',';
    text += list[i].text();
  }
  return concat({text, "}"});
}

namespace {

// Log groups: the tests read lines back as "installer|..." and "uninst|...".
constexpr char16_t kGroupInstaller[] = u"installer";
constexpr char16_t kGroupUninstall[] = u"uninst";

// Logs one message at info level, in the installer group unless another group is given.
void info(TextPart message, std::u16string_view group = kGroupInstaller) {
  log({message}, kLogInfo, group);
}

// Turns UTF-16 text into UTF-8 bytes for a payload entry. It is used for eula.rtf and for the
// group file.
ByteArray utf8Bytes(std::u16string_view text) { return ByteArray::copyOf(toUtf8(text)); }

// The accepted agreement: decided in step 4, completed after the dialog.
struct AcceptedEula {
  // Key into config_.eulaTexts, written to the record as EulaId.
  std::u16string id;
  // Written as EulaMethod: "installercmdline", "installerapplet", "installeralways" or
  // "installerwindow", or the method of a browser record when one of those matched.
  std::u16string method;
  // Written out as eula.rtf. It is the text of the agreement actually accepted, which may differ
  // from the selected one.
  std::u16string rtfText;
};

// Holds one run's state. It is built and run once per call to runInstallSequence, and borrows the
// options, context and system for that time.
class InstallSequence {
 public:
  InstallSequence(const InstallOptions& options, RunContext& context, InstallSystem& system)
      : options_(options), context_(context), system_(system) {}

  int run() {
    // 1. The user who receives the installation: the process's own (HKEY_CURRENT_USER, no token).
    pminstall_ = options_.has(u"pminstall");

    // 2. Configuration and language.
    config_ = system_.readConfiguration(context_.silent, pminstall_);
    // The prompt is stored in the shared RunContext, so the top-level error handler can use it
    // too. prompt_ only borrows it.
    context_.prompt = system_.makePrompt(config_);
    prompt_ = context_.prompt.get();
    // Without an install directory nothing else is tried, not even the relaunch. The test sees
    // only readConfiguration called.
    if (!config_.installDir) {
      ask(LocalizedMessage("ErrorLocatingAppDataDirectoy"), kStyleOkStop, 0);
      return kExitFailed;
    }
    const FilePath installDir = *config_.installDir;

    // 3. Relaunch as the desktop user.
    if (options_.has(u"restarted")) {
      info("We are restarted; we will assume we have correct priviliges");
    } else if (auto exitCode = system_.relaunchAsDesktopUser(options_, config_, *prompt_)) {
      return *exitCode;
    }

    // 4. Which agreement is already accepted.
    accepted_ = preacceptedEula();
    // A silent run cannot show the agreement dialog. Without a pre-accepted agreement it ends with
    // 200 before the payload is read.
    if (!accepted_ && context_.silent) {
      info("Installer is silent so we cannot show an eula; exists");
      return kExitNoAgreement;
    }

    // 5. The payload.
    system_.readPayload();

    // 6. The install lock, held until the install record is written.
    if (!system_.acquireInstallLock(config_.group)) {
      ask(LocalizedMessage("AlreadyInstalling", config_.group), kStyleOk, 0);
      return kExitAlreadyInstalling;
    }

    // 7. Prepare for the new version.
    std::optional<std::map<std::u16string, std::u16string>> previous;
    // A missing record and an unreadable one both leave previous empty. Such a run asks no
    // reinstall question and cleans this run's own directory.
    try {
      previous = system_.readInstallRecord(config_.group);
    } catch (const InputOutputError&) {
    } catch (const DataError&) {
    }
    // Yes is the silent answer, so a silent run reinstalls without asking. Any other answer, No or
    // Cancel, ends with 201 before anything is removed.
    if (previous && ask(LocalizedMessage("Reinstall", config_.group), kStyleYesNoCancel, kAnswerYes) != kAnswerYes) {
      return kExitReinstallDeclined;
    }
    // The dialog is shown only once the lock is held and any reinstall is confirmed. A rejection
    // returns 200 with the old version still in place.
    if (!accepted_) {
      info(concat({"Shows eula ", config_.selectedEula.id}), kGroupUninstall);
      if (!system_.showAgreement(config_.selectedEula)) {
        info("Eula was rejected", kGroupUninstall);
        return kExitNoAgreement;
      }
      info("Eula was accepted", kGroupUninstall);
      // 8. Accepted in the dialog.
      accepted_ = AcceptedEula{config_.selectedEula.id, u"installerwindow", config_.selectedEula.rtfText};
    } else {
      info("We do not prompt for an eula", kGroupUninstall);
    }
    // This run's directory is the default. A recorded InstallDir replaces it only when it is
    // non-empty and passes recordedDirectoryToClean.
    FilePath cleanDir = installDir;
    // The programs a running client may run from there: this package's and the recorded launcher.
    std::vector<std::u16string> programNames = config_.extraProgramNames;
    programNames.push_back(config_.launcherExe);
    if (previous) {
      auto found = previous->find(u"InstallDir");
      if (found != previous->end() && !found->second.empty()) cleanDir = recordedDirectoryToClean(found->second);
      auto launcher = previous->find(u"LauncherExe");
      if (launcher != previous->end()) programNames.push_back(launcher->second);
    }
    // The client is stopped in the same directory that is then removed, so no program outside it
    // is stopped.
    system_.stopRunningClient(config_.group, cleanDir, programNames);
    info(concat({"We will uninstall everything before reinstalling. Installation directory is ", cleanDir.text()}),
         kGroupUninstall);
    info("Uninstalls for user", kGroupUninstall);
    system_.removePreviousVersion(cleanDir, config_);
    info("We are finished uninstalling old version", kGroupUninstall);

    // 9. The debug message after the removal.
    if (config_.promptAfterUninstall || options_.has(u"promptafteruninstall")) {
      ask(FixedMessage("Previous version is uninstalled. This is a debug message always in English."), kStyleOk, 0);
    }

    // 10. The extra files.
    FeroBuffer extraFiles;
    writePayloadFile(extraFiles, u"eula.rtf", kNoModificationTime, utf8Bytes(accepted_->rtfText));
    // Only a non-empty group writes the group file: a byte-order mark, "group:", the group and
    // CRLF, encoded in UTF-8.
    if (!config_.group.empty()) {
      writePayloadFile(extraFiles, u"ferolauncher-global.txt", kNoModificationTime,
                       utf8Bytes(concat({u"\uFEFFgroup:", config_.group, "\r\n"})));
    }

    // 11. The installation directory.
    if (!system_.createInstallDirectory(installDir)) {
      ask(LocalizedMessage("ErrorCreatingDirectory", installDir.text()), kStyleOk, 0);
      return kExitFailed;
    }

    // 12. The files. A payload found damaged while it is placed (a compressed payload's checksum
    // is only known at its end) ends the run with an error, and leaves nothing of the run behind.
    bool placed = false;
    try {
      // Because of &&, the extra files are placed only after the payload succeeds.
      placed = system_.placePayload(installDir) && system_.placeFiles(installDir, extraFiles);
    } catch (const Error&) {
      // The rollback runs before the error is rethrown, so an escaping error leaves nothing of
      // this run behind. The exit code is then decided by the caller's handler.
      system_.rollback();
      throw;
    }
    if (!placed) {
      system_.rollback();
      return kExitFailed;
    }

    // 13. Paths.
    std::optional<FilePath> customIcon;
    // The custom icon path exists only when the configuration says so. Both the uninstall entry
    // and the product shortcut use it.
    if (config_.customIcon) customIcon = installDir.join(u"custom.ico");
    const FilePath launcher = installDir.join(config_.launcherExe);

    // 14. The uninstall entry.
    const std::u16string localizedName = text(LocalizedMessage("ProductName", config_.group));
    // The third argument is the fixed product text followed by the group, so each group gets its
    // own uninstall entry.
    system_.writeUninstallEntry(launcher, customIcon, concat({"Ferovane Streaming Services", config_.group}),
                                localizedName);

    // 15. Shortcuts.
    if (pminstall_) {
      info("Will not create shortcuts etc since we are doing a pm install");
    } else if (!createShortcuts(installDir, launcher, customIcon, localizedName)) {
      return kExitFailed;
    }

    // 16. The product key.
    if (!writeInstallRecord(installDir)) return kExitFailed;

    // 17.
    system_.releaseInstallLock();

    // 18-19. The launcher.
    startLauncher(launcher);

    // 20. The Silverlight offer.
    if (config_.silverlightOffer) {
      info("Shows korean silverlight dialog");
      if (system_.showSilverlightOffer(config_)) {
        info("Launches silverlight page");
        auto page = config_.settings.find(kSettingSilverlightPage);
        system_.openPage(page != config_.settings.end() ? page->second : std::u16string(kSilverlightPage));
      }
    }

    // 21.
    return kExitInstalled;
  }

 private:
  // silentAnswer is the answer the prompt gives without asking in a silent run. The scripted test
  // prompt also gives it when its script is empty.
  int ask(const Message& message, unsigned style, int silentAnswer) {
    return prompt_->ask(message, style, silentAnswer);
  }

  // Renders a message with the configuration's message table, in the chosen language.
  std::u16string text(const Message& message) const { return message.text(config_.messages); }

  // Candidates come in order: first the command-line id, then the records from findPreaccepted.
  // The first whose id exists in eulaTexts wins, and unknown ids are skipped. For example,
  // "-eulaaccepted:9.xx" with a browser record ("2.de", "flash") accepts 2.de with method "flash".
  std::optional<AcceptedEula> preacceptedEula() {
    std::vector<PreacceptedEula> candidates;
    if (auto id = options_.value(u"eulaaccepted")) {
      // The optional compares equal only when "-inv" is present with the value "applet". Otherwise
      // the method is "installercmdline".
      candidates.push_back({*id, options_.value(u"inv") == std::u16string(u"applet") ? u"installerapplet"
                                                                                     : u"installercmdline"});
    }
    for (auto& found : system_.findPreaccepted(config_)) candidates.push_back(std::move(found));

    std::optional<AcceptedEula> accepted;
    for (const auto& candidate : candidates) {
      auto text = config_.eulaTexts.find(candidate.id);
      if (text != config_.eulaTexts.end()) {
        accepted = AcceptedEula{candidate.id, candidate.method, text->second};
        break;
      }
    }
    // "-accepteulaalways" applies only when no candidate matched, so a known browser record takes
    // precedence over it. It accepts the selected agreement.
    if (!accepted && options_.has(u"accepteulaalways")) {
      accepted = AcceptedEula{config_.selectedEula.id, u"installeralways", config_.selectedEula.rtfText};
      info(concat(
          {"No eula was accepted; but we are instructed to accept whatever eula we like to display which is for ",
           accepted->id}));
    }
    if (accepted) {
      info(concat({"We DID have a preaccepted eula we could use. Preaccepted eulas are ",
                   preacceptedListText(candidates), " and we preaccepted eula ", accepted->id}));
    } else {
      std::vector<std::u16string> ids;
      // Lists every id that eulaTexts holds, in the map's iteration order, as the choices the
      // dialog will offer.
      for (const auto& entry : config_.eulaTexts) ids.push_back(entry.first);
      info(concat({"We did NOT have a preaccepted eula we could use. Preaccpeted eulas are ",
                   preacceptedListText(candidates), " and we will require user to select an eula in ",
                   join(ids, u',')}));
    }
    return accepted;
  }

  // The record's directory is cleaned only when it is one of this product's own locations; the
  // record is in the user's registry, where anything may have changed it, and the removal's
  // rules would delete other programs' and the user's files anywhere else.
  FilePath recordedDirectoryToClean(const std::u16string& recorded) {
    // Paths that are not absolute, such as "C:Ferovane" or a bare name, never match. An absolute
    // path is kept only when it equals an own location under FilePath's equality. The test shows
    // this ignores case, separator style and a trailing separator.
    const FilePath path = FilePath::parse(recorded);
    if (path.isAbsolute()) {
      for (const FilePath& own : system_.ownInstallLocations(config_.group)) {
        // The path is returned as parsed, not as the own location it matched. For example,
        // "c:/USERS/jo/appdata/locallow\\" comes back as "C:\\USERS\\jo\\appdata\\locallow".
        if (own == path) return path;
      }
    }
    log({"The recorded installation directory ", recorded, " is not one of this product's own; cleans ",
         config_.installDir->text(), " instead"},
        kLogWarning, kGroupUninstall);
    // config_.installDir was checked at step 2 of run, so it is always present here.
    return *config_.installDir;
  }

  bool createShortcuts(const FilePath& installDir, const FilePath& launcher, const std::optional<FilePath>& customIcon,
                       const std::u16string& localizedName) {
    std::optional<FilePath> programs;
    // Retry asks for the folder again. Abort returns false with no rollback, so run returns 300.
    // Ignore returns true, and the install goes on with no shortcuts. Abort is the silent answer,
    // so a silent run without the folder ends with 300.
    while (!(programs = system_.programsFolder())) {
      int answer = ask(LocalizedMessage("ErrorLocatingProgramsDirectory"), kStyleAbortRetryIgnore, kAnswerAbort);
      if (answer == kAnswerRetry) continue;
      if (answer == kAnswerAbort) return false;
      return true;  // Ignore: no shortcuts
    }
    const FilePath folder = programs->join(localizedName);
    system_.createShortcutFolder(folder);
    const std::u16string license = text(LocalizedMessage("StartMenuLicense"));
    const std::u16string uninstall = text(LocalizedMessage("StartMenuUninstall", config_.group));
    // The three shortcuts, all working in installDir. The product shortcut runs the launcher with
    // the start-menu arguments. The license shortcut opens eula.rtf with no arguments. The
    // uninstall shortcut runs the launcher with the uninstall arguments, using custom-error.ico at
    // index 0 when there is a custom icon and otherwise the launcher's icon at index 1.
    const StartMenuShortcut shortcuts[] = {
        {folder.join(concat({localizedName, ".lnk"})), launcher, std::u16string(kStartMenuArguments), installDir,
         customIcon, 0},
        {folder.join(concat({license, ".lnk"})), installDir.join(u"eula.rtf"), std::nullopt, installDir, std::nullopt,
         0},
        {folder.join(concat({uninstall, ".lnk"})), launcher, std::u16string(kStartMenuUninstallArguments), installDir,
         config_.customIcon ? std::optional<FilePath>(installDir.join(u"custom-error.ico")) : launcher,
         config_.customIcon ? 0 : 1},
    };
    // The first failing shortcut rolls back the whole install and stops, so the shortcuts after it
    // are never attempted.
    for (const auto& shortcut : shortcuts) {
      if (!system_.createShortcut(shortcut)) {
        system_.rollback();
        return false;
      }
    }
    return true;
  }

  bool writeInstallRecord(const FilePath& installDir) {
    XmlNode record(u"e");
    // The settings are written first, so any fixed attribute written after them wins. In the test,
    // a "Language" setting of "xx" ends up as the chosen "en".
    for (const auto& [name, value] : config_.settings) record.setAttribute(name, value);
    record.setAttribute(u"EulaAccepted", u"true");
    record.setAttribute(u"EulaId", accepted_->id);
    record.setAttribute(u"EulaMethod", accepted_->method);
    record.setAttribute(u"InstallDir", installDir.text());
    record.setAttribute(u"Language", config_.languageCode);
    record.setAttribute(u"LauncherExe", config_.launcherExe);
    // The test shows each distinct set of shortcut names written once as a "Shortcuts" child, with
    // its formats still unfilled.
    recordShortcutNames(record, config_.shortcutNameSets);
    try {
      system_.writeInstallRecord(config_.group, record);
    } catch (const InputOutputError& error) {
      ask(LocalizedMessage("ErrorWritingRegistry", error.text()), kStyleOk, 0);
      // A pm install keeps going after the error message, with no rollback, and still starts the
      // launcher.
      if (!pminstall_) {
        system_.rollback();
        return false;
      }
    }
    return true;
  }

  void startLauncher(const FilePath& launcher) {
    // With "-installonly" the launcher gets the wait options, and this process blocks until the
    // launcher exits.
    const bool installOnly = options_.has(u"installonly");
    const std::u16string commandLine = launcherCommandLine(launcher.text(), installOnly, config_.afterInstall);
    info(concat({"We are finished installing and will invoke the plugin as ", commandLine}));
    try {
      system_.startLauncher(commandLine);
    } catch (const IoError& error) {
      log(error, u"When launching process", kLogInfo, kGroupInstaller);
      ask(LocalizedMessage("CouldNotExecute_program_errormsg", launcher.text(), error.systemText()), kStyleOk, 0);
      // After a start failure, the log and the message are all that happen. There is no wait and
      // no change to the exit code.
      return;
    }
    info("Plugin successfully invoked");
    if (installOnly) {
      info("Waits for plugin to exit");
      system_.waitForLauncher();
      info("Plugin has exit");
    }
  }

  const InstallOptions& options_;
  RunContext& context_;
  InstallSystem& system_;
  // Borrows context_.prompt and is set at step 2 of run. ask must not be called before then.
  UserPrompt* prompt_ = nullptr;
  SetupConfig config_;
  bool pminstall_ = false;
  // Set at step 4 from the options or browser records, or at step 8 from the dialog. Every later
  // step reads it.
  std::optional<AcceptedEula> accepted_;
};

}  // namespace

// Each call uses a fresh sequence, so no state carries over from an earlier run.
int runInstallSequence(const InstallOptions& options, RunContext& context, InstallSystem& system) {
  return InstallSequence(options, context, system).run();
}

}  // namespace fero
