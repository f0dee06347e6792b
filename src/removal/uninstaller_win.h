// Removing an installation of one release group: its files, shortcuts, registrations and the
// product's per-user temporary folder. Every installation runs it before placing new files, and
// the client's uninstall option runs it too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "package/package_config.h"
#include "package/user_context.h"
#include "removal/file_remover_win.h"

namespace fero {

// What one removal needs to know about the installation it removes.
struct RemovalTarget {
  // Absent: only shortcuts and registrations are removed.
  std::optional<FilePath> installDir;
  // The known folder the installation directory was made in (the roaming application data, or
  // LocalLow, which a pminstall run installs into directly); absent: the directory is taken as
  // it is named.
  std::optional<FilePath> installBase;
  std::u16string group;
  std::vector<std::u16string> extraProgramNames;
  // Every language's shortcut names, each a format with "%1" for the group.
  std::vector<ShortcutNameSet> shortcutNameSets;
  // The vendor's bare web domain (no "www."), part of the browser plug-in's id.
  std::u16string webDomain;
  UserContext user;
};

// Removes everything and hands what is still in use to Windows for deletion at restart.
void removePreviousVersion(const RemovalTarget& target);

// Registers the user's known folders and the product's temporary folder with the remover.
void addKnownFolders(FileRemover& remover, const RemovalTarget& target);

// Module files, program directories, leftovers, fixed files, extra names, then the directory.
// In a shared folder (LocalLow itself) only names the product places go: no leftover rules,
// and the folder stays.
void removeInstalledFiles(const FilePath& directory, FileRemover& remover, const std::u16string& group,
                          const std::vector<std::u16string>& extraProgramNames, bool sharedFolder = false);

// Shortcuts in every language, registry entries, the product's per-user temporary folder.
void removeShortcutsAndRegistration(FileRemover& remover, const RemovalTarget& target);

// The start-menu folder and shortcuts, and the desktop shortcut, of one set of names that are
// already formatted. Absent folders are skipped. With an installation directory, a shortcut is
// deleted only when it leads to a program or the agreement in that directory.
void removeShortcutSet(FileRemover& remover, const std::optional<FilePath>& programsFolder,
                       const std::optional<FilePath>& desktopFolder, const ShortcutNameSet& names,
                       const std::optional<FilePath>& installDir = std::nullopt);

}  // namespace fero
