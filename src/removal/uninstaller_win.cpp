#include "removal/uninstaller_win.h"

#include <shlobj.h>
#include <windows.h>

#include "base/error.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/message.h"
#include "base/values.h"
#include "base/xml_node.h"
#include "base/xml_reader.h"
#include "package/content_list_win.h"
#include "registry/control_registration_win.h"
#include "registry/plugin_registration_win.h"
#include "registry/product_name.h"
#include "registry/product_registration_win.h"
#include "registry/shortcut_win.h"
#include "removal/installed_files.h"

namespace fero {

namespace {

constexpr char16_t kGroup[] = u"uninst";
// A module description is small; more than this is not one, and isn't read.
constexpr std::size_t kModuleDescriptionLimit = 1 << 20;

void logInfo(TextPart message) { log({message}, kLogInfo, kGroup); }

// The files a module's description lists; none when it can't be read or parsed.
std::optional<std::vector<ModuleFile>> readModuleFiles(const FilePath& description, const ModuleId& id) {
  try {
    std::string bytes = readFileBounded(description, kModuleDescriptionLimit);
    return moduleFilesOf(*parseXml(std::string_view(bytes)));
  } catch (const DataError& error) {
    log({"When parsing module.xml for module ", id.text(), ": ", error.text()}, kLogWarning, kGroup);
  } catch (const IoError& error) {
    log({"When reading module.xml for module ", id.text(), ": ", error.text()}, kLogWarning, kGroup);
  }
  return std::nullopt;
}

// Deletes a file named by a file the installer didn't write, unless the name leads out of the
// directory that should contain it. The removal checks the file against scope, the directory
// being cleaned, so that a link anywhere below that is seen.
void deleteFileBelow(FileRemover& remover, const FilePath& directory, const FilePath& path, const std::u16string& what,
                     const FilePath& scope) {
  if (!liesBelow(directory, path)) {
    log({"Refuses to delete ", path.text(), " named by ", what, ": it is not inside ", directory.text()},
        kLogWarning, kGroup);
    return;
  }
  remover.deleteFile(path, scope);
}

void removeModules(const FilePath& directory, FileRemover& remover, const std::vector<std::u16string>& names) {
  for (const ModuleId& id : moduleIdsOf(names)) {
    FilePath description = directory.join(id.descriptionName());
    if (std::optional<std::vector<ModuleFile>> files = readModuleFiles(description, id)) {
      for (const ModuleFile& file : *files) {
        if (file.launcherOnly) continue;
        deleteFileBelow(remover, directory, directory.join(concat({id.text(), "-", file.name})), description.text(),
                        directory);
      }
    }
    remover.deleteFile(description, directory);
  }
}

void removeProgramDirectory(const FilePath& directory, FileRemover& remover, const std::u16string& name) {
  logInfo(concat({"Tries to delete program in ", name}));
  FilePath program = directory.join(name);
  // A program directory that is a link, or a file, is never entered.
  if (!remover.isOwnDirectory(directory, program)) return;
  FilePath list = program.join(u"content.txt");
  for (const FilePath& file : readContentList(program)) deleteFileBelow(remover, program, file, list.text(), directory);
  remover.deleteFile(list, directory);
  remover.deleteDirectory(program, directory);
}

std::optional<FilePath> userFolder(int folder, const UserContext& user) {
  return shellFolder(nullptr, folder, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(user.userToken)),
                     SHGFP_TYPE_CURRENT);
}

HKEY rootOf(const UserContext& user) { return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(user.registryRoot)); }

std::optional<FilePath> productTempFolder(const RemovalTarget& target) {
  std::optional<FilePath> local = userFolder(CSIDL_LOCAL_APPDATA, target.user);
  if (!local) return std::nullopt;
  return local->join(u"Ferovane").join(productName(target.group)).join(u"Temp");
}

void removeProductTempFolder(FileRemover& remover, const RemovalTarget& target) {
  std::optional<FilePath> temp = productTempFolder(target);
  if (!temp) return;
  const FilePath product = *temp->parent();
  const FilePath vendor = *product.parent();
  // Reached from the known folder down: a link at any level refuses the clean-up.
  for (const std::u16string& name : remover.listNames(*temp)) {
    if (foldCase(name).rfind(u"tmp-", 0) == 0) remover.deleteFile(temp->join(name), *temp);
  }
  remover.deleteDirectory(*temp, *vendor.parent());
  remover.deleteDirectory(product, *vendor.parent());
  remover.deleteDirectory(vendor, *vendor.parent());
}

}  // namespace

void addKnownFolders(FileRemover& remover, const RemovalTarget& target) {
  if (target.installBase) remover.addKnownFolder(*target.installBase);
  for (int folder : {CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY}) {
    if (std::optional<FilePath> known = userFolder(folder, target.user)) remover.addKnownFolder(*known);
  }
  if (std::optional<FilePath> temp = productTempFolder(target)) remover.setTemporaryFolder(*temp);
}

void removePreviousVersion(const RemovalTarget& target) {
  FileRemover remover;
  addKnownFolders(remover, target);
  if (target.installDir) {
    // The LocalLow folder itself holds other programs' files too: only names the product
    // places are deleted there, and the folder stays.
    const bool sharedFolder = target.installBase && *target.installBase == *target.installDir;
    removeInstalledFiles(*target.installDir, remover, target.group, target.extraProgramNames, sharedFolder);
  }
  removeShortcutsAndRegistration(remover, target);
  remover.scheduleDeferredDeletions();
}

void removeInstalledFiles(const FilePath& directory, FileRemover& remover, const std::u16string& group,
                          const std::vector<std::u16string>& extraProgramNames, bool sharedFolder) {
  logInfo(concat({"Tries to uninstall from directory ", directory.text()}));
  // The directory is opened once, from its known folder down, and every name below is reached
  // through that handle: a link in its place, now or later, leads nowhere.
  std::optional<FilePath> parent = directory.parent();
  if (!parent || remover.check(sharedFolder ? directory : *parent, directory, u"clean") ==
                     FileRemover::Directory::refused) {
    return;
  }
  std::vector<std::u16string> names = remover.listNames(directory);
  removeModules(directory, remover, names);
  for (const std::u16string& name : names) {
    if (isProgramDirectoryName(name)) removeProgramDirectory(directory, remover, name);
  }
  if (!sharedFolder) {
    for (const std::u16string& name : names) {
      if (isLeftoverName(name)) remover.deleteFile(directory.join(name), directory);
    }
  }
  // Other programs keep files of these names in LocalLow too; there only those the installer
  // itself writes go.
  const std::vector<std::u16string> fixedNames =
      sharedFolder ? std::vector<std::u16string>{u"eula.rtf", u"ferolauncher-global.txt", u"custom.ico",
                                                 concat({"FerovaneClient", group, ".exe"}), u"custom-error.ico"}
                   : fixedFileNames(group);
  for (const std::u16string& name : fixedNames) remover.deleteFile(directory.join(name), directory);
  for (const std::u16string& name : extraProgramNames) {
    FilePath relative = FilePath::parse(name);
    if (relative.text().find(u"..") != std::u16string::npos) continue;
    // The join drops a leading backslash, so the name stays below the directory.
    remover.deleteFile(directory.join(relative), directory);
  }
  if (!sharedFolder) remover.deleteDirectory(directory);
}

namespace {

// Deletes a shortcut the product made: with an installation directory, only one that leads to a
// program or the agreement in it, so that a same-named shortcut of the user's stays.
void deleteShortcut(FileRemover& remover, const FilePath& file, const FilePath& scope,
                    const std::optional<FilePath>& installDir) {
  if (installDir && exists(file)) {
    std::optional<std::u16string> target = shortcutTargetOf(file);
    const FilePath leadsTo = FilePath::parse(target.value_or(u""));
    const std::u16string name = foldCase(leadsTo.lastName());
    const bool ours = target && leadsTo.parent() == installDir &&
                      (name == u"eula.rtf" || (name.size() > 4 && name.substr(name.size() - 4) == u".exe"));
    if (!ours) {
      log({"Refuses to delete ", file.text(), ": it is not a shortcut to this product in ", installDir->text()},
          kLogWarning, kGroup);
      return;
    }
  }
  remover.deleteFile(file, scope);
}

}  // namespace

void removeShortcutSet(FileRemover& remover, const std::optional<FilePath>& programsFolder,
                       const std::optional<FilePath>& desktopFolder, const ShortcutNameSet& names,
                       const std::optional<FilePath>& installDir) {
  if (programsFolder) {
    FilePath folder = programsFolder->join(names.productName);
    for (const std::u16string& name : {names.productName, names.licenseName, names.uninstallName}) {
      deleteShortcut(remover, folder.join(concat({name, ".lnk"})), *programsFolder, installDir);
    }
    remover.deleteDirectory(folder, *programsFolder);
  }
  if (desktopFolder) {
    deleteShortcut(remover, desktopFolder->join(concat({names.productName, ".lnk"})), *desktopFolder, installDir);
  }
}

void removeShortcutsAndRegistration(FileRemover& remover, const RemovalTarget& target) {
  addKnownFolders(remover, target);
  logInfo("Deletes from startmenu and from desktop");
  std::optional<FilePath> programs = userFolder(CSIDL_PROGRAMS, target.user);
  std::optional<FilePath> desktop = userFolder(CSIDL_DESKTOPDIRECTORY, target.user);
  std::vector<std::u16string> arguments{target.group};
  for (const ShortcutNameSet& set : target.shortcutNameSets) {
    removeShortcutSet(remover, programs, desktop,
                      {formatMessage(set.productName, arguments), formatMessage(set.licenseName, arguments),
                       formatMessage(set.uninstallName, arguments)},
                      target.installDir);
  }

  HKEY root = rootOf(target.user);
  logInfo("Uninstalls activex component.");
  removeControl(target.group, root);
  removeControl(target.group, HKEY_LOCAL_MACHINE);
  removePreapproval(target.group);
  logInfo("Uninstalls netscape component.");
  removePlugin(target.group, target.webDomain, [&remover](const FilePath& file) { remover.deleteFile(file); });
  logInfo("Uninstalls protocol.");
  removeProtocol(root, target.group);
  logInfo("Uninstalls elevation keys.");
  try {
    removeElevationPolicy(root);
  } catch (const IoError& error) {
    logInfo(concat({"When deleting elevation key: ", error.text()}));
  }
  logInfo("Uninstalls program from registration database.");
  try {
    removeProductKey(root, target.group);
  } catch (const IoError& error) {
    logInfo(concat({"When deleting our registration keys: ", error.text()}));
  }
  removeRunEntry(target.group);
  removeUninstallEntry(root, productName(target.group));
  removeProductTempFolder(remover, target);
}

}  // namespace fero
