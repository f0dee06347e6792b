// Resource 10800, the package configuration: its records and their byte layout. The installer
// reads it record by record (choosing the language on the way); the package builder writes it and
// reads it back whole to show what an installer carries.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/fero_buffer.h"
#include "base/xml_node.h"
#include "package/language.h"

namespace fero {

// The header block of the configuration.
struct ConfigHeader {
  std::u16string group;
  std::u16string launcherExe;
  std::optional<std::u16string> afterInstall;
  std::u16string defaultLanguage;
  bool customIcon = false;
  bool promptAfterUninstall = false;
  bool silverlightOffer = false;
  std::map<std::u16string, std::u16string> settings;

  bool operator==(const ConfigHeader& other) const {
    return group == other.group && launcherExe == other.launcherExe && afterInstall == other.afterInstall &&
           defaultLanguage == other.defaultLanguage && customIcon == other.customIcon &&
           promptAfterUninstall == other.promptAfterUninstall && silverlightOffer == other.silverlightOffer &&
           settings == other.settings;
  }
};

struct AgreementRecord {
  std::u16string eulaLanguage;
  std::u16string id;
  std::u16string rtfText;

  bool operator==(const AgreementRecord& other) const {
    return eulaLanguage == other.eulaLanguage && id == other.id && rtfText == other.rtfText;
  }
};

// Shortcut names of one language, each a format with "%1" for the group.
struct ShortcutNameSet {
  std::u16string productName;
  std::u16string licenseName;
  std::u16string uninstallName;

  bool operator==(const ShortcutNameSet& other) const {
    return productName == other.productName && licenseName == other.licenseName &&
           uninstallName == other.uninstallName;
  }
};

// The whole configuration resource, every language included.
struct PackageConfig {
  ConfigHeader header;
  std::vector<LanguageRecord> languages;
  std::vector<AgreementRecord> agreements;
  // UTF-8 XML text, stored as a 0-terminated string.
  std::optional<std::u16string> trustDocument;
  std::vector<ShortcutNameSet> shortcutNameSets;
  std::vector<std::u16string> extraProgramNames;

  bool operator==(const PackageConfig& other) const {
    return header == other.header && languages == other.languages && agreements == other.agreements &&
           trustDocument == other.trustDocument && shortcutNameSets == other.shortcutNameSets &&
           extraProgramNames == other.extraProgramNames;
  }
};

// ---- Reading, in the order the records are stored. Short or malformed data raises DataError.

// The header length and the header, read from a buffer of its own so that extra bytes in the
// block are skipped.
ConfigHeader readConfigHeader(FeroBuffer& resource);
// A record count; a negative one is malformed data.
std::int32_t readRecordCount(FeroBuffer& resource, const char16_t* what);
LanguageRecord readLanguageRecord(FeroBuffer& resource);
AgreementRecord readAgreementRecord(FeroBuffer& resource);
// The trust flag and, when set, the document text.
std::optional<std::u16string> readTrustDocument(FeroBuffer& resource);
ShortcutNameSet readShortcutNameSet(FeroBuffer& resource);

// Every record of the resource.
PackageConfig decodePackageConfig(const ByteArray& resource);

// ---- Writing.

void writeStringMap(FeroBuffer& out, const std::map<std::u16string, std::u16string>& map);
ByteArray encodePackageConfig(const PackageConfig& config);

// The message keys every language table of a package holds.
const std::vector<std::u16string>& requiredMessageKeys();

// ---- Names. The group ends folder, key and kernel-object names, and shortcut names become file
// names in the user's folders; a name that climbs out of its folder or makes one group's names
// another's would make the installation place or remove what isn't its own.

// None when the group is empty or ASCII letters and digits starting with a letter; else the
// problem.
std::optional<std::u16string> groupProblem(const std::u16string& group);
// None when every shortcut name template (the sets' and the table's ProductName,
// StartMenuLicense and StartMenuUninstall), formatted with the group, is one plain file name:
// not empty, "." or "..", without "\", "/" or ":"; else the first problem.
std::optional<std::u16string> shortcutNamesProblem(const std::vector<ShortcutNameSet>& sets,
                                                   const MessageTable& messages, const std::u16string& group);

// The install record keeps the package's shortcut names, so that the client's own uninstall, which
// has no package, removes the shortcuts these names make and no others: one "Shortcuts" child
// per distinct set, its formats in the attributes "Product", "License" and "Uninstall".
void recordShortcutNames(XmlNode& record, const std::vector<ShortcutNameSet>& sets);
// The recorded sets; raises a DataError when a set lacks a name or a name, formatted with the
// group, is no plain file name (the record lies in the user's registry, so it is outside input).
std::vector<ShortcutNameSet> recordedShortcutNames(const XmlNode& record, const std::u16string& group);

}  // namespace fero
