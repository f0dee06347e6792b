// What the install sequence asks of the system, one operation per kind of work. The Windows
// implementation calls the package, registry, removal, agreement and dialog modules; tests
// supply a scripted one, so every branch of the sequence is tested without touching a machine.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/install_options.h"
#include "app/install_sequence.h"
#include "base/fero_buffer.h"
#include "base/file_path.h"
#include "base/user_prompt.h"
#include "base/xml_node.h"
#include "package/setup_config.h"

namespace fero {

// An agreement accepted before the installer ran (on the command line or on the vendor's page).
struct PreacceptedEula {
  std::u16string id;
  std::u16string method;
  // "(id,method)"
  std::u16string text() const { return u"(" + id + u"," + method + u")"; }
};

// "{(a,m),(b,n)}"
std::u16string preacceptedListText(const std::vector<PreacceptedEula>& list);

// One start-menu shortcut.
struct StartMenuShortcut {
  FilePath file;
  FilePath target;
  std::optional<std::u16string> arguments;
  FilePath workingDirectory;
  std::optional<FilePath> icon;
  int iconIndex = 0;
};

class InstallSystem {
 public:
  virtual ~InstallSystem() = default;

  // Reads resource 10800 and chooses the language; errors escape (the run ends with 400).
  virtual SetupConfig readConfiguration(bool silent, bool pminstall) = 0;
  // The message boxes of this run, in the chosen language (logged and answered when silent).
  virtual std::unique_ptr<UserPrompt> makePrompt(const SetupConfig& config) = 0;
  // Starts the installer again as the desktop user when it must; the exit code to end with
  // when it did (the child's, or 501 after the InstallStandard box), nullopt to go on here.
  virtual std::optional<int> relaunchAsDesktopUser(const InstallOptions& options, const SetupConfig& config,
                                                   UserPrompt& prompt) = 0;
  // Agreements the vendor's page recorded in the user's browser plug-in storage.
  virtual std::vector<PreacceptedEula> findPreaccepted(const SetupConfig& config) = 0;
  // Opens the payload resource (10701 or 10700); errors escape.
  virtual void readPayload() = 0;
  // False when another installer or uninstaller of the group holds the lock.
  virtual bool acquireInstallLock(const std::u16string& group) = 0;
  virtual void releaseInstallLock() = 0;
  // The previous installation's product key values; raises InputOutputError or DataError.
  virtual std::map<std::u16string, std::u16string> readInstallRecord(const std::u16string& group) = 0;
  virtual bool showAgreement(const EulaInfo& eula) = 0;
  // Where this product installs for the group, as this run finds the folders: below the
  // roaming application data, and LocalLow (a pminstall run's). Folders Windows can't name
  // are left out.
  virtual std::vector<FilePath> ownInstallLocations(const std::u16string& group) = 0;
  // Stops the group's running client; only the client's own programs in `directory` (its fixed
  // program names and programNames) may be terminated.
  virtual void stopRunningClient(const std::u16string& group, const FilePath& directory,
                                 const std::vector<std::u16string>& programNames) = 0;
  // Removes the earlier installation's files in `directory`, its registrations and shortcuts.
  virtual void removePreviousVersion(const FilePath& directory, const SetupConfig& config) = 0;
  // Creates the directory and its missing parents, recording what it creates for rollback.
  virtual bool createInstallDirectory(const FilePath& directory) = 0;
  // Places the payload read by readPayload(), or the given entries; false after Abort.
  // A payload that is cut short or damaged raises DataError (or an error that wraps it).
  virtual bool placePayload(const FilePath& directory) = 0;
  virtual bool placeFiles(const FilePath& directory, FeroBuffer& entries) = 0;
  // Deletes what this run created, newest first.
  virtual void rollback() = 0;
  // Failures are logged and swallowed.
  virtual void writeUninstallEntry(const FilePath& launcher, const std::optional<FilePath>& customIcon,
                                   const std::u16string& productName, const std::u16string& localizedProductName) = 0;
  // The user's start-menu programs folder, or nullopt when Windows can't name it.
  virtual std::optional<FilePath> programsFolder() = 0;
  // Records what it creates; failures are ignored.
  virtual void createShortcutFolder(const FilePath& folder) = 0;
  // False when the shortcut failed and the user chose Abort.
  virtual bool createShortcut(const StartMenuShortcut& shortcut) = 0;
  // Raises InputOutputError when the record cannot be written.
  virtual void writeInstallRecord(const std::u16string& group, const XmlNode& record) = 0;
  // Raises IoError when the launcher cannot be started.
  virtual void startLauncher(const std::u16string& commandLine) = 0;
  virtual void waitForLauncher() = 0;
  // Captioned with the localized InstallDialogCaption of the group.
  virtual bool showSilverlightOffer(const SetupConfig& config) = 0;
  virtual void openPage(const std::u16string& address) = 0;
};

// The address opened when the user takes the Silverlight offer (package setting
// "SilverlightPage" overrides it).
inline constexpr char16_t kSilverlightPage[] = u"http://go.microsoft.com/fwlink/?LinkID=124807";
inline constexpr char16_t kSettingSilverlightPage[] = u"SilverlightPage";

// The sequence itself, on any system.
int runInstallSequence(const InstallOptions& options, RunContext& context, InstallSystem& system);

}  // namespace fero
