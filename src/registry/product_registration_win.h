// The registry entries that name an installed group: the product key with the install record,
// the uninstall entry of the Windows program list, and the start-up (Run) entry.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "base/file_path.h"
#include "base/xml_node.h"

namespace fero {

// Writes the uninstall entry of the product; a failure is logged and the values written so far
// stay. Never raises an IoError.
void writeUninstallEntry(const FilePath& launcherPath, const std::optional<FilePath>& customIconPath,
                         const std::u16string& productName, const std::u16string& displayName, HKEY root);
// Deletes the uninstall entry; logs a failure.
void removeUninstallEntry(HKEY root, const std::u16string& productName);
// Deletes the group's start-up value below HKEY_CURRENT_USER; logs a failure.
void removeRunEntry(const std::u16string& group);

// The install record below Software\Ferovane\<product name>\Demo Version; raises IoError.
void writeInstallRecord(const std::u16string& group, HKEY root, const XmlNode& element);
// Raises IoError (a missing key among them) or a DataError when a value is not text.
XmlNodePtr readInstallRecord(const std::u16string& group, HKEY root);
// Deletes Software\Ferovane\<product name> with everything below it; raises IoError.
void removeProductKey(HKEY root, const std::u16string& group);

// An element stored in a key: attributes as text values, children as subkeys "NN name".
// Values and subkeys that are not part of that form are left alone.
void writeElement(HKEY key, const XmlNode& element);
XmlNodePtr readElement(HKEY key, const std::u16string& name);

}  // namespace fero
