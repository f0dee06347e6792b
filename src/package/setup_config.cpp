/*
 * Turns the bytes of the package configuration resource into a SetupConfig. It reads the header,
 * then the language records (from which one language is chosen), the agreement records, an
 * optional trust document, the shortcut name sets and the extra program names, each list behind
 * its count and in that order. Name checks run as soon as what they need has been read. webDomain
 * and makeEulaInfo are helpers for the parse and for users of its result.
 */
#include "package/setup_config.h"

#include "base/error.h"
#include "base/file_path.h"
#include "base/values.h"
#include "base/xml_reader.h"

namespace fero {

std::u16string webDomain(const std::map<std::u16string, std::u16string>& settings) {
  if (auto domain = settings.find(kSettingWebDomain); domain != settings.end()) return domain->second;
  auto host = settings.find(kSettingWebHost);
  if (host == settings.end()) return u"";
  constexpr std::u16string_view kHostPrefix = u"www.";
  std::u16string_view text = host->second;
  bool prefixed =
      text.size() > kHostPrefix.size() && equalsIgnoringCase(text.substr(0, kHostPrefix.size()), kHostPrefix);
  return std::u16string(prefixed ? text.substr(kHostPrefix.size()) : text);
}

EulaInfo makeEulaInfo(const AgreementRecord& agreement, const MessageTable& messages, const std::u16string& group) {
  EulaInfo eula;
  eula.id = agreement.id;
  eula.rtfText = agreement.rtfText;
  // Only the title takes the group as its argument; the button widths keep their defaults of 40.
  eula.title = LocalizedMessage("EulaTitle", group).text(messages);
  eula.description = LocalizedMessage("EulaDescp").text(messages);
  eula.acceptLabel = LocalizedMessage("EulaAcceptButton").text(messages);
  eula.declineLabel = LocalizedMessage("EulaRejectButton").text(messages);
  return eula;
}

SetupConfig parseSetupConfig(const ByteArray& bytes, bool silent, std::uint16_t userLangId) {
  FeroBuffer resource(bytes);
  SetupConfig config;
  config.silent = silent;
  // Assigning through the base part replaces only the header fields, so silent, set just above,
  // survives.
  static_cast<ConfigHeader&>(config) = readConfigHeader(resource);
  if (std::optional<std::u16string> problem = groupProblem(config.group))
    throw DataError(concat({"Configuration: ", *problem}));

  LanguageChooser chooser(config.defaultLanguage, userLangId);
  for (std::int32_t i = readRecordCount(resource, u"language"); i > 0; --i) chooser.consider(readLanguageRecord(resource));
  LanguageRecord language = chooser.finish();
  config.languageCode = language.code;
  config.messages = std::move(language.messages);

  std::optional<AgreementRecord> candidate;
  for (std::int32_t i = readRecordCount(resource, u"agreement"); i > 0; --i) {
    AgreementRecord agreement = readAgreementRecord(resource);
    config.eulaTexts[agreement.id] = agreement.rtfText;
    // Each agreement lands in eulaTexts, but only one whose language equals the chosen language's
    // agreement language is a candidate, and a later match replaces an earlier one.
    if (agreement.eulaLanguage == language.eulaLanguage) candidate = std::move(agreement);
  }
  if (!candidate) throw DataError("No eula found");
  config.selectedEula = makeEulaInfo(*candidate, config.messages, config.group);

  if (std::optional<std::u16string> trust = readTrustDocument(resource)) config.trustDocument = parseXml(*trust);
  for (std::int32_t i = readRecordCount(resource, u"shortcut name set"); i > 0; --i) {
    config.shortcutNameSets.push_back(readShortcutNameSet(resource));
  }
  if (std::optional<std::u16string> problem = shortcutNamesProblem(config.shortcutNameSets, config.messages, config.group)) {
    throw DataError(concat({"Configuration: ", *problem}));
  }
  for (std::int32_t i = readRecordCount(resource, u"extra program"); i > 0; --i) {
    config.extraProgramNames.push_back(resource.readString());
  }
  return config;
}

}  // namespace fero
