// The install sequence's operations on a real Windows system.
#include <shlobj.h>
#include <windows.h>

#include "agreement/agreement_stores_win.h"
#include "app/desktop_relaunch_win.h"
#include "app/install_system.h"
#include "base/error.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/values.h"
#include "package/created_files_tracker.h"
#include "package/eula_dialog_win.h"
#include "package/file_placement_win.h"
#include "package/install_dir_win.h"
#include "package/setup_config_win.h"
#include "package/user_context.h"
#include "process/process.h"
#include "registry/product_name.h"
#include "registry/product_registration_win.h"
#include "registry/shell_link_win.h"
#include "registry/shortcut_win.h"
#include "removal/client_shutdown_win.h"
#include "removal/uninstaller_win.h"
#include "windows/agreement_dialog_win.h"
#include "windows/message_box_win.h"

namespace fero {

namespace {

// The user context keeps its registry root and its user token as integers; these two helpers cast
// them back to the handle types that the registry, shell-folder and process calls below take.
HKEY rootKey(const UserContext& user) { return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(user.registryRoot)); }
HANDLE userToken(const UserContext& user) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(user.userToken)); }

// Errors while the package resources are read end the run; they carry the first error along.
template <typename Read>
auto readingPackage(const char16_t* what, Read read) -> decltype(read()) {
  try {
    return read();
  } catch (const InputOutputError&) {
    throw InstallerError(what, std::current_exception());
  } catch (const DataError&) {
    throw InstallerError(what, std::current_exception());
  }
}

// State set by one call is used by later ones. makePrompt must run before placePayload, placeFiles
// and createShortcut, which dereference prompt_. readPayload must run before placePayload, which
// dereferences payload_. createInstallDirectory must succeed for the same directory before either
// placing call. tracker_ gathers everything created so that rollback can undo it.
class WindowsInstallSystem : public InstallSystem {
 public:
  SetupConfig readConfiguration(bool silent, bool pminstall) override {
    return readingPackage(u"When reading the installer's configuration", [&] {
      // The configuration resource is parsed with this run's user context, so later steps work in
      // the same user's folders and registry.
      return readSetupConfig(loadResource(kConfigResource), silent, pminstall, user_);
    });
  }

  std::unique_ptr<UserPrompt> makePrompt(const SetupConfig& config) override {
    MessageBoxSettings settings;
    settings.messages = config.messages;
    settings.group = config.group;
    settings.silent = config.silent;
    auto prompt = std::make_unique<MessageBoxPrompt>(settings);
    // The caller owns the prompt; this keeps only a borrowed pointer, so the returned prompt must
    // outlive every later call that uses it.
    prompt_ = prompt.get();
    return prompt;
  }

  std::optional<int> relaunchAsDesktopUser(const InstallOptions& options, const SetupConfig& config,
                                           UserPrompt& prompt) override {
    return fero::relaunchAsDesktopUser(options, config.group, prompt, systemRelaunchSeams());
  }

  std::vector<PreacceptedEula> findPreaccepted(const SetupConfig& config) override {
    // A trust document in the configuration takes the place of the user's agreement stores; found
    // entries are then moved into the sequence's own type.
    std::vector<FoundAgreement> found = config.trustDocument ? findPreacceptedFromTrust(user_, config.trustDocument)
                                                             : fero::findPreaccepted(user_, config);
    std::vector<PreacceptedEula> agreements;
    for (auto& agreement : found) agreements.push_back({std::move(agreement.id), std::move(agreement.method)});
    return agreements;
  }

  void readPayload() override {
    // A second call replaces the payload reader; placePayload reads whichever one is current.
    payload_ = readingPackage(u"When reading the installer's payload", [&] { return openPayload(); });
  }

  bool acquireInstallLock(const std::u16string& group) override {
    lock_ = fero::acquireInstallLock(group);
    // The held mutex handle answers whether the lock was taken; releaseInstallLock just drops it.
    return static_cast<bool>(lock_);
  }
  void releaseInstallLock() override { lock_.reset(); }

  std::map<std::u16string, std::u16string> readInstallRecord(const std::u16string& group) override {
    XmlNodePtr record = fero::readInstallRecord(group, rootKey(user_));
    std::map<std::u16string, std::u16string> values;
    // Only the root node's attributes are kept, with child nodes ignored; errors from reading the
    // record escape to the caller.
    for (const auto& [name, value] : record->attributes()) values[name] = value;
    return values;
  }

  bool showAgreement(const EulaInfo& eula) override { return showEula(eula); }

  std::vector<FilePath> ownInstallLocations(const std::u16string& group) override {
    std::vector<FilePath> locations;
    // The roaming location is tried first and its errors escape. A LocalLow failure is swallowed,
    // leaving the list with the roaming location alone.
    if (std::optional<FilePath> roaming = determineInstallDir(false, group, user_)) locations.push_back(*roaming);
    try {
      if (std::optional<FilePath> localLow = determineInstallDir(true, group, user_)) locations.push_back(*localLow);
    } catch (const InstallerError&) {
    }
    return locations;
  }

  void stopRunningClient(const std::u16string& group, const FilePath& directory,
                         const std::vector<std::u16string>& programNames) override {
    fero::stopRunningClient(group, directory, programNames);
  }

  void removePreviousVersion(const FilePath& directory, const SetupConfig& config) override {
    RemovalTarget target;
    target.installDir = directory;
    // The base may be absent; it is passed on as found.
    target.installBase = installBaseOf(directory, user_);
    target.group = config.group;
    target.extraProgramNames = config.extraProgramNames;
    target.shortcutNameSets = config.shortcutNameSets;
    target.webDomain = webDomain(config.settings);
    target.user = user_;
    fero::removePreviousVersion(target);
  }

  bool createInstallDirectory(const FilePath& directory) override {
    try {
      // Directories are created from the install base when one is known, otherwise from the
      // directory itself. Each one is recorded in tracker_. If this throws, the assignment never
      // happens and any earlier tree is kept.
      installTree_ = tracker_.createDirectories(installBaseOf(directory, user_).value_or(directory), directory);
      return true;
    } catch (const InputOutputError& error) {
      log({"When creating the installation directory: ", error.text()}, kLogWarning, u"installer");
      return false;
    }
  }

  bool placePayload(const FilePath& directory) override {
    return readingPackage(u"When placing the installer's payload", [&] {
      try {
        return fero::placeFiles(installTree(directory), *payload_, tracker_, *prompt_);
      } catch (const DataError& error) {
        // The error that ends the run names only the step; this says what is wrong with the payload.
        log(error, u"The payload is damaged", kLogError, u"fr");
        // The rethrown DataError then reaches readingPackage, which wraps it in the InstallerError
        // named for this step.
        throw;
      }
    });
  }

  bool placeFiles(const FilePath& directory, FeroBuffer& entries) override {
    return fero::placeFiles(installTree(directory), entries, tracker_, *prompt_);
  }

  void rollback() override {
    // The directories this run created can go only once no handle of ours keeps them open.
    installTree_.reset();
    shortcutTree_.reset();
    // Runs only after both tree handles are dropped above; the tracker then deletes what it
    // recorded.
    tracker_.rollback();
    // The uninstall entry would name a launcher that is gone.
    if (uninstallEntry_) {
      fero::removeUninstallEntry(rootKey(user_), *uninstallEntry_);
      // Cleared so that a second rollback does not remove the entry again.
      uninstallEntry_.reset();
    }
  }

  void writeUninstallEntry(const FilePath& launcher, const std::optional<FilePath>& customIcon,
                           const std::u16string& productName, const std::u16string& localizedProductName) override {
    // The name is recorded before the write, so a later rollback removes the entry whatever the
    // write did.
    uninstallEntry_ = productName;
    fero::writeUninstallEntry(launcher, customIcon, productName, localizedProductName, rootKey(user_));
  }

  std::optional<FilePath> programsFolder() override {
    // The user's Programs folder as it is now, resolved with that user's token.
    return shellFolder(nullptr, CSIDL_PROGRAMS, userToken(user_), SHGFP_TYPE_CURRENT);
  }

  void createShortcutFolder(const FilePath& folder) override {
    if (!com_) com_.emplace();
    // Dropped first, so a missing Programs folder or a failed creation leaves no tree, and
    // createShortcut then falls back to knownFolder.
    shortcutTree_.reset();
    std::optional<FilePath> programs = programsFolder();
    try {
      if (programs) shortcutTree_ = tracker_.createDirectories(*programs, folder);
    } catch (const InputOutputError& error) {
      log({"When creating the start-menu folder: ", error.text()}, kLogWarning, u"installer");
    }
  }

  bool createShortcut(const StartMenuShortcut& shortcut) override {
    ShortcutRequest request;
    request.shortcutPath = shortcut.file;
    request.workingDirectory = shortcut.workingDirectory.text();
    request.targetPath = shortcut.target.text();
    request.arguments = shortcut.arguments;
    if (shortcut.icon) request.iconPath = shortcut.icon->text();
    request.iconIndex = shortcut.iconIndex;
    // The tree is used only when the link sits directly in it. For example, Programs\Group\App.lnk
    // with the tree at Programs\Group uses the tree; Programs\App.lnk uses the Programs folder,
    // which may be nullopt.
    if (shortcutTree_ && shortcut.file.parent() == shortcutTree_->path()) {
      request.folder = shortcutTree_;
    } else {
      request.knownFolder = programsFolder();
    }
    return fero::createShortcut(request, tracker_, *prompt_);
  }

  void writeInstallRecord(const std::u16string& group, const XmlNode& record) override {
    fero::writeInstallRecord(group, rootKey(user_), record);
  }

  void startLauncher(const std::u16string& commandLine) override {
    // The process is started with the user's token and kept in launcher_, so waitForLauncher has a
    // handle to wait on.
    launcher_ = startProcess(std::nullopt, commandLine, std::nullopt, std::nullopt, false, true, userToken(user_));
  }

  void waitForLauncher() override {
    // Waits with no timeout; does nothing if no launcher was started.
    if (launcher_) waitForObject(launcher_->process.get(), INFINITE);
  }

  bool showSilverlightOffer(const SetupConfig& config) override {
    return fero::showSilverlightOffer(config.messages, config.group);
  }

  void openPage(const std::u16string& address) override {
    // Hands the address to the shell's "open" verb in a normally shown window.
    shellOpen(nullptr, std::u16string(u"open"), address, std::nullopt, std::nullopt, SW_SHOWNORMAL);
  }

 private:
  OwnedDirectory& installTree(const FilePath& directory) {
    // Placing is allowed only into the directory that createInstallDirectory last created. For
    // example, creating C:\B and then placing into C:\A throws here.
    if (!installTree_ || installTree_->path() != directory)
      throw InstallerError(concat({"No installation directory ", directory.text()}));
    return *installTree_;
  }

  // Released last, after everything that may hold a COM object.
  // COM stays initialised from the shortcut folder on: when each shortcut initialised and released
  // it, every one of them set up the shell's link objects anew.
  std::optional<ComInitialization> com_;
  UserContext user_;
  std::shared_ptr<OwnedDirectory> installTree_;
  std::shared_ptr<OwnedDirectory> shortcutTree_;
  UserPrompt* prompt_ = nullptr;
  std::unique_ptr<PayloadReader> payload_;
  MutexHandle lock_;
  // Records every directory, file and shortcut this run creates, for rollback.
  CreatedFilesTracker tracker_;
  // The product name of the uninstall entry this run wrote, for rollback.
  std::optional<std::u16string> uninstallEntry_;
  // Kept open until the process ends.
  std::optional<ProcessStart> launcher_;
};

}  // namespace

int runInstallSequence(const InstallOptions& options, RunContext& context) {
  // The system lives on this stack frame; when the sequence returns, its destructor releases the
  // lock and the process and directory handles, with COM released last.
  WindowsInstallSystem system;
  return runInstallSequence(options, context, system);
}

}  // namespace fero
