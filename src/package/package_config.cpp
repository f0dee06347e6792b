/*
 * Reads and writes the package configuration in one fixed order. It starts with a length-prefixed
 * header block, then counted lists of language records and agreements, an optional trust document,
 * shortcut name sets and extra program names. The record readers are separate so the installer can
 * consume records one by one, while decodePackageConfig calls them in the order
 * encodePackageConfig writes. The file also holds the checks that keep the group and shortcut
 * names plain, and the storing and rereading of shortcut names in the install record.
 */
#include "package/package_config.h"

#include <algorithm>

#include "base/error.h"
#include "base/message.h"
#include "base/utf8.h"
#include "base/values.h"

namespace fero {

ConfigHeader readConfigHeader(FeroBuffer& resource) {
  std::int32_t length = resource.readInt();
  if (length < 0) throw DataError(concat({"Negative configuration header length ", toDecimal(length)}));
  // Reading the header from its own buffer of exactly length bytes keeps the resource positioned
  // right after the block, whatever the field reads consumed.
  FeroBuffer block(resource.readBytes(length));
  ConfigHeader header;
  header.group = block.readString();
  header.launcherExe = block.readString();
  // afterInstall is present only when its flag byte is set, matching the flag encodePackageConfig
  // writes before it.
  if (block.readBoolean()) header.afterInstall = block.readString();
  header.defaultLanguage = block.readString();
  header.customIcon = block.readBoolean();
  header.promptAfterUninstall = block.readBoolean();
  header.silverlightOffer = block.readBoolean();
  block.readStringMap(header.settings);
  return header;
}

std::int32_t readRecordCount(FeroBuffer& resource, const char16_t* what) {
  std::int32_t count = resource.readInt();
  if (count < 0) throw DataError(concat({"Negative ", what, " count ", toDecimal(count)}));
  return count;
}

LanguageRecord readLanguageRecord(FeroBuffer& resource) {
  LanguageRecord record;
  record.code = resource.readString();
  record.eulaLanguage = resource.readString();
  // The LANGID count is cast to 16-bit unsigned, so it can never be negative; a stored 0xFFFF
  // counts as 65535.
  auto ids = static_cast<std::uint16_t>(resource.readShort());
  record.langIds.reserve(ids);
  for (std::uint16_t i = 0; i < ids; ++i) record.langIds.push_back(static_cast<std::uint16_t>(resource.readShort()));
  resource.readStringMap(record.messages);
  return record;
}

AgreementRecord readAgreementRecord(FeroBuffer& resource) {
  AgreementRecord record;
  record.eulaLanguage = resource.readString();
  record.id = resource.readString();
  record.rtfText = resource.readString();
  return record;
}

std::optional<std::u16string> readTrustDocument(FeroBuffer& resource) {
  if (!resource.readBoolean()) return std::nullopt;
  // The trust document is 0-terminated rather than length-prefixed, matching the raw UTF-8 and 0
  // byte the encoder writes.
  return resource.readCString();
}

ShortcutNameSet readShortcutNameSet(FeroBuffer& resource) {
  ShortcutNameSet set;
  set.productName = resource.readString();
  set.licenseName = resource.readString();
  set.uninstallName = resource.readString();
  return set;
}

PackageConfig decodePackageConfig(const ByteArray& bytes) {
  FeroBuffer resource(bytes);
  PackageConfig config;
  config.header = readConfigHeader(resource);
  // A negative count raises DataError before any record of that list is read, and a zero count
  // reads nothing.
  for (std::int32_t i = readRecordCount(resource, u"language"); i > 0; --i) {
    config.languages.push_back(readLanguageRecord(resource));
  }
  for (std::int32_t i = readRecordCount(resource, u"agreement"); i > 0; --i) {
    config.agreements.push_back(readAgreementRecord(resource));
  }
  config.trustDocument = readTrustDocument(resource);
  for (std::int32_t i = readRecordCount(resource, u"shortcut name set"); i > 0; --i) {
    config.shortcutNameSets.push_back(readShortcutNameSet(resource));
  }
  for (std::int32_t i = readRecordCount(resource, u"extra program"); i > 0; --i) {
    config.extraProgramNames.push_back(resource.readString());
  }
  return config;
}

// Entries are written in std::map key order, after their number as a 32-bit int.
void writeStringMap(FeroBuffer& out, const std::map<std::u16string, std::u16string>& map) {
  out.writeInt(static_cast<std::int32_t>(map.size()));
  for (const auto& [key, value] : map) {
    out.writeString(key);
    out.writeString(value);
  }
}

namespace {

// Every list count is written as a 32-bit int, the width readRecordCount reads.
void writeCount(FeroBuffer& out, std::size_t count) { out.writeInt(static_cast<std::int32_t>(count)); }

}  // namespace

ByteArray encodePackageConfig(const PackageConfig& config) {
  const ConfigHeader& header = config.header;
  FeroBuffer block;
  block.writeString(header.group);
  block.writeString(header.launcherExe);
  block.writeByte(header.afterInstall ? 1 : 0);
  if (header.afterInstall) block.writeString(*header.afterInstall);
  block.writeString(header.defaultLanguage);
  block.writeByte(header.customIcon ? 1 : 0);
  block.writeByte(header.promptAfterUninstall ? 1 : 0);
  block.writeByte(header.silverlightOffer ? 1 : 0);
  writeStringMap(block, header.settings);

  FeroBuffer out;
  // The header's byte length goes first; available() counts the block's unread bytes, and since
  // nothing was read that is all of them.
  writeCount(out, block.available());
  out.write(block.readAll());
  writeCount(out, config.languages.size());
  for (const LanguageRecord& language : config.languages) {
    out.writeString(language.code);
    out.writeString(language.eulaLanguage);
    // The LANGID count is written as a short, the width readLanguageRecord reads.
    out.writeShort(static_cast<int>(language.langIds.size()));
    for (std::uint16_t id : language.langIds) out.writeShort(id);
    writeStringMap(out, language.messages);
  }
  writeCount(out, config.agreements.size());
  for (const AgreementRecord& agreement : config.agreements) {
    out.writeString(agreement.eulaLanguage);
    out.writeString(agreement.id);
    out.writeString(agreement.rtfText);
  }
  // The flag byte tells readTrustDocument whether a document follows.
  out.writeByte(config.trustDocument ? 1 : 0);
  if (config.trustDocument) {
    // The document is written as raw UTF-8 plus a 0 byte, not as a length-prefixed string, so that
    // readCString can read it back.
    out.write(toUtf8(*config.trustDocument));
    out.writeByte(0);
  }
  writeCount(out, config.shortcutNameSets.size());
  for (const ShortcutNameSet& set : config.shortcutNameSets) {
    out.writeString(set.productName);
    out.writeString(set.licenseName);
    out.writeString(set.uninstallName);
  }
  writeCount(out, config.extraProgramNames.size());
  for (const std::u16string& name : config.extraProgramNames) out.writeString(name);
  return out.readAll();
}

// The list is a function-local static, built on the first call and shared after that.
const std::vector<std::u16string>& requiredMessageKeys() {
  static const std::vector<std::u16string> keys = {
      u"AlreadyInstalling", u"CouldNotExecute_program_errormsg", u"ErrorCreatingDirectory",
      u"ErrorDuringInstallation", u"ErrorLocatingAppDataDirectoy", u"ErrorLocatingProgramsDirectory",
      u"ErrorWritingFile", u"ErrorWritingRegistry", u"EulaAcceptButton", u"EulaDescp", u"EulaRejectButton",
      u"EulaTitle", u"InstallDialogCaption", u"InstallStandard", u"ProductName", u"Reinstall",
      u"StartMenuLicense", u"StartMenuUninstall"};
  return keys;
}

namespace {

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Returns the problem with one template, or none when it is a plain name.
std::optional<std::u16string> shortcutNameProblem(const std::u16string& format, const std::u16string& group) {
  // The group adds no separators, so separators can only come from the template itself.
  if (format.find_first_of(u"\\/:") != std::u16string::npos) {
    return concat({"the shortcut name ", format, " holds \"\\\", \"/\" or \":\""});
  }
  // The template is formatted with the group as its only argument, so "Product%1" with group TEST
  // becomes "ProductTEST".
  std::u16string name = formatMessage(format, std::vector<std::u16string>{group});
  // An empty result, "." or ".." would name the folder itself or its parent instead of a file.
  if (name.empty() || name == u"." || name == u"..") {
    return concat({"the shortcut name ", format, " gives \"", name, "\", which names no file"});
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::u16string> groupProblem(const std::u16string& group) {
  // An empty group is valid; otherwise the first character must be a letter. For example, "A1"
  // passes while "1A" and "A-1" fail.
  bool valid = group.empty() || isAsciiLetter(group[0]);
  // Once valid turns false it stays false, so a single bad character anywhere rejects the group.
  for (char16_t c : group) valid = valid && (isAsciiLetter(c) || (c >= u'0' && c <= u'9'));
  if (valid) return std::nullopt;
  return concat({"the group ", group, " must be empty or letters and digits starting with a letter"});
}

std::optional<std::u16string> shortcutNamesProblem(const std::vector<ShortcutNameSet>& sets,
                                                   const MessageTable& messages, const std::u16string& group) {
  std::vector<std::u16string> formats;
  for (const ShortcutNameSet& set : sets) {
    // Each set adds all three templates; table keys are added only when present, so a missing key
    // raises no problem here.
    formats.insert(formats.end(), {set.productName, set.licenseName, set.uninstallName});
  }
  for (const char16_t* key : {u"ProductName", u"StartMenuLicense", u"StartMenuUninstall"}) {
    if (auto found = messages.find(key); found != messages.end()) formats.push_back(found->second);
  }
  for (const std::u16string& format : formats) {
    // Returns the first failing template, checking the sets' templates before the table's.
    if (std::optional<std::u16string> problem = shortcutNameProblem(format, group)) return problem;
  }
  return std::nullopt;
}

void recordShortcutNames(XmlNode& record, const std::vector<ShortcutNameSet>& sets) {
  std::vector<ShortcutNameSet> recorded;
  for (const ShortcutNameSet& set : sets) {
    // Sets already written are skipped by a linear search, so identical sets from several
    // languages become one element.
    if (std::find(recorded.begin(), recorded.end(), set) != recorded.end()) continue;
    recorded.push_back(set);
    XmlNodePtr names = record.addElement(u"Shortcuts");
    names->setAttribute(u"Product", set.productName);
    names->setAttribute(u"License", set.licenseName);
    names->setAttribute(u"Uninstall", set.uninstallName);
  }
}

std::vector<ShortcutNameSet> recordedShortcutNames(const XmlNode& record, const std::u16string& group) {
  std::vector<ShortcutNameSet> sets;
  for (const XmlNodePtr& names : record.getChildren(u"Shortcuts")) {
    sets.push_back({names->requireAttribute(u"Product"), names->requireAttribute(u"License"),
                    names->requireAttribute(u"Uninstall")});
  }
  // The check uses an empty message table, so only the recorded templates are tested; the first
  // problem is raised as a DataError.
  if (std::optional<std::u16string> problem = shortcutNamesProblem(sets, {}, group)) throw DataError(*problem);
  return sets;
}

}  // namespace fero
