#include "removal/uninstaller_win.h"

#include <windows.h>

#include <shlobj.h>

#include "base/error.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/message.h"
#include "base/xml_node.h"
#include "base/xml_reader.h"
#include "package/content_list_win.h"
#include "registry/control_registration_win.h"
#include "registry/plugin_registration_win.h"
#include "registry/product_name.h"
#include "registry/product_registration_win.h"
#include "removal/installed_files.h"

namespace fero {

namespace {

constexpr char16_t kGroup[] = u"uninst";
// A module description is small; more than this is not one, and isn't read.
constexpr std::size_t kModuleDescriptionLimit = 1 << 20;

void logInfo(const std::u16string& message) { log(message, kLogInfo, kGroup); }

// The files a module's description lists; none when it can't be read or parsed.
std::optional<std::vector<ModuleFile>> readModuleFiles(const FilePath& description, const ModuleId& id) {
  try {
    std::string bytes = readFileBounded(description, kModuleDescriptionLimit);
    return moduleFilesOf(*parseXml(std::string_view(bytes)));
  } catch (const DataError& error) {
    log(u"When parsing module.xml for module " + id.text() + u": " + error.text(), kLogWarning, kGroup);
  } catch (const IoError& error) {
    log(u"When reading module.xml for module " + id.text() + u": " + error.text(), kLogWarning, kGroup);
  }
  return std::nullopt;
}

// Deletes a file named by a file the installer didn't write, unless the name leads out of the
// directory that should contain it. The removal checks the file against scope, the directory
// being cleaned, so that a link anywhere below that is seen.
void deleteFileBelow(FileRemover& remover, const FilePath& directory, const FilePath& path, const std::u16string& what,
                     const FilePath& scope) {
  if (!liesBelow(directory, path)) {
    log(u"Refuses to delete " + path.text() + u" named by " + what + u": it is not inside " + directory.text(),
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
        deleteFileBelow(remover, directory, directory.join(id.text() + u"-" + file.name), description.text(),
                        directory);
      }
    }
    remover.deleteFile(description, directory);
  }
}

void removeProgramDirectory(const FilePath& directory, FileRemover& remover, const std::u16string& name) {
  logInfo(u"Tries to delete program in " + name);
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

void removeProductTempFolder(FileRemover& remover, const RemovalTarget& target) {
  std::optional<FilePath> local = userFolder(CSIDL_LOCAL_APPDATA, target.user);
  if (!local) return;
  FilePath vendor = local->join(u"Ferovane");
  FilePath product = vendor.join(productName(target.group));
  FilePath temp = product.join(u"Temp");
  if (isLink(temp)) {
    log(u"Refuses to clean " + temp.text() + u": it is a link", kLogWarning, kGroup);
  } else {
    for (const std::u16string& name : listNames(temp)) {
      if (foldCase(name).rfind(u"tmp-", 0) == 0) remover.deleteFile(temp.join(name), temp);
    }
  }
  remover.deleteDirectory(temp);
  remover.deleteDirectory(product);
  remover.deleteDirectory(vendor);
}

}  // namespace

void removePreviousVersion(const RemovalTarget& target) {
  FileRemover remover;
  if (target.installDir) removeInstalledFiles(*target.installDir, remover, target.group, target.extraProgramNames);
  removeShortcutsAndRegistration(remover, target);
  remover.scheduleDeferredDeletions();
}

void removeInstalledFiles(const FilePath& directory, FileRemover& remover, const std::u16string& group,
                          const std::vector<std::u16string>& extraProgramNames) {
  logInfo(u"Tries to uninstall from directory " + directory.text());
  // The rules below say what an installation left in its own directory; a link in its place
  // leads somewhere else.
  if (isLink(directory)) {
    log(u"Refuses to clean " + directory.text() + u": it is a link", kLogWarning, kGroup);
    return;
  }
  std::vector<std::u16string> names = listNames(directory);
  removeModules(directory, remover, names);
  for (const std::u16string& name : names) {
    if (isProgramDirectoryName(name)) removeProgramDirectory(directory, remover, name);
  }
  for (const std::u16string& name : names) {
    if (isLeftoverName(name)) remover.deleteFile(directory.join(name), directory);
  }
  for (const std::u16string& name : fixedFileNames(group)) remover.deleteFile(directory.join(name), directory);
  for (const std::u16string& name : extraProgramNames) {
    FilePath relative = FilePath::parse(name);
    if (relative.text().find(u"..") != std::u16string::npos) continue;
    // The join drops a leading backslash, so the name stays below the directory.
    remover.deleteFile(directory.join(relative), directory);
  }
  remover.deleteDirectory(directory);
}

void removeShortcutSet(FileRemover& remover, const std::optional<FilePath>& programsFolder,
                       const std::optional<FilePath>& desktopFolder, const ShortcutNameSet& names) {
  if (programsFolder) {
    FilePath folder = programsFolder->join(names.productName);
    remover.deleteFile(folder.join(names.productName + u".lnk"), *programsFolder);
    remover.deleteFile(folder.join(names.licenseName + u".lnk"), *programsFolder);
    remover.deleteFile(folder.join(names.uninstallName + u".lnk"), *programsFolder);
    remover.deleteDirectory(folder, *programsFolder);
  }
  if (desktopFolder) remover.deleteFile(desktopFolder->join(names.productName + u".lnk"));
}

void removeShortcutsAndRegistration(FileRemover& remover, const RemovalTarget& target) {
  logInfo(u"Deletes from startmenu and from desktop");
  std::optional<FilePath> programs = userFolder(CSIDL_PROGRAMS, target.user);
  std::optional<FilePath> desktop = userFolder(CSIDL_DESKTOPDIRECTORY, target.user);
  std::vector<std::u16string> arguments{target.group};
  for (const ShortcutNameSet& set : target.shortcutNameSets) {
    removeShortcutSet(remover, programs, desktop,
                      {formatMessage(set.productName, arguments), formatMessage(set.licenseName, arguments),
                       formatMessage(set.uninstallName, arguments)});
  }

  HKEY root = rootOf(target.user);
  logInfo(u"Uninstalls activex component.");
  removeControl(target.group, root);
  removeControl(target.group, HKEY_LOCAL_MACHINE);
  removePreapproval(target.group);
  logInfo(u"Uninstalls netscape component.");
  removePlugin(target.group, target.webDomain, [&remover](const FilePath& file) { remover.deleteFile(file); });
  logInfo(u"Uninstalls protocol.");
  removeProtocol(root, target.group);
  logInfo(u"Uninstalls elevation keys.");
  try {
    removeElevationPolicy(root);
  } catch (const IoError& error) {
    logInfo(u"When deleting elevation key: " + error.text());
  }
  logInfo(u"Uninstalls program from registration database.");
  try {
    removeProductKey(root, target.group);
  } catch (const IoError& error) {
    logInfo(u"When deleting our registration keys: " + error.text());
  }
  removeRunEntry(target.group);
  removeUninstallEntry(root, productName(target.group));
  removeProductTempFolder(remover, target);
}

}  // namespace fero
