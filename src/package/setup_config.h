// The configuration a run works with: the package's header, the chosen language's messages and
// agreement, everything the removal of an old installation needs, and the installation directory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/fero_buffer.h"
#include "base/file_path.h"
#include "base/message.h"
#include "base/xml_node.h"
#include "package/package_config.h"

namespace fero {

// Package settings that name the vendor's web presence.
inline constexpr char16_t kSettingWebHost[] = u"WebHost";
inline constexpr char16_t kSettingWebSite[] = u"WebSite";
inline constexpr char16_t kSettingWebDomain[] = u"WebDomain";

// The vendor's bare web domain, which names the browser plug-in: the setting "WebDomain", else
// "WebHost" without a leading "www."; "" when the package names neither. The host itself (with
// "www.") stays the place where the web page's agreement records are looked for.
std::u16string webDomain(const std::map<std::u16string, std::u16string>& settings);

// The agreement of the chosen language, with the dialog's texts resolved in that language.
struct EulaInfo {
  std::u16string id;
  std::u16string rtfText;
  std::u16string title;
  std::u16string description;
  std::u16string acceptLabel;
  std::u16string declineLabel;
  // Minimum button widths in dialog units.
  int acceptButtonWidth = 40;
  int declineButtonWidth = 40;
};

struct SetupConfig : ConfigHeader {
  std::u16string languageCode;
  MessageTable messages;
  // Every agreement of the package: id -> RTF text.
  std::map<std::u16string, std::u16string> eulaTexts;
  EulaInfo selectedEula;
  XmlNodePtr trustDocument;
  std::vector<ShortcutNameSet> shortcutNameSets;
  std::vector<std::u16string> extraProgramNames;
  std::optional<FilePath> installDir;
  bool silent = false;
};

// Reads resource 10800, choosing the language for the user's LANGID on the way. The installation
// directory is left absent (the Windows reader fills it in). Raises DataError for truncated or
// malformed data, "Found no language for language num <id>", "No eula found", a group or
// shortcut name that isn't a plain name ("Configuration: " + the problem), or a ParseError for
// a broken trust document.
SetupConfig parseSetupConfig(const ByteArray& resource, bool silent, std::uint16_t userLangId);

// The agreement record with its texts resolved in the table.
EulaInfo makeEulaInfo(const AgreementRecord& agreement, const MessageTable& messages, const std::u16string& group);

}  // namespace fero
