#include "package_source.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "base/error.h"
#include "base/file_path.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/xml_node.h"
#include "base/xml_reader.h"

namespace fero::packager {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const fs::path& file, const std::string& problem) {
  throw PackageError(file.generic_string() + ": " + problem);
}

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) refuse(file, "cannot be read");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string withoutByteOrderMark(std::string bytes) {
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return bytes;
}

std::u16string readText(const fs::path& file) { return fromUtf8(withoutByteOrderMark(readBytes(file))); }

XmlNodePtr readXml(const fs::path& file) {
  try {
    return parseXml(std::string_view(readBytes(file)));
  } catch (const Error& error) {
    refuse(file, toUtf8(error.text()));
  }
}

std::u16string required(const XmlNodePtr& node, const fs::path& file, std::u16string_view attribute) {
  std::optional<std::u16string> value = node->findAttribute(attribute);
  if (!value) refuse(file, toUtf8(node->description()) + " lacks the attribute " + toUtf8(std::u16string(attribute)));
  return *value;
}

bool flag(const XmlNodePtr& node, const fs::path& file, std::u16string_view attribute) {
  std::u16string text = node->getAttribute(attribute, u"false");
  if (text != u"true" && text != u"false") {
    refuse(file, toUtf8(std::u16string(attribute)) + " must be true or false, not " + toUtf8(text));
  }
  return text == u"true";
}

std::int64_t number(const std::u16string& text, const fs::path& file, const std::string& what) {
  try {
    return parseLong(text);
  } catch (const Error&) {
    refuse(file, what + " is not a number: " + toUtf8(text));
  }
}

// "${name}" in a message text stands for the package setting of that name.
std::u16string expandSettings(const std::u16string& text, const std::map<std::u16string, std::u16string>& settings,
                              const fs::path& file) {
  std::u16string result;
  std::size_t at = 0;
  for (;;) {
    std::size_t start = text.find(u"${", at);
    if (start == std::u16string::npos) break;
    std::size_t end = text.find(u'}', start);
    if (end == std::u16string::npos) refuse(file, "unfinished ${ in " + toUtf8(text));
    std::u16string name = text.substr(start + 2, end - start - 2);
    auto setting = settings.find(name);
    if (setting == settings.end()) refuse(file, "the text refers to the setting " + toUtf8(name) + ", which the package lacks");
    result += text.substr(at, start - at) + setting->second;
    at = end + 1;
  }
  return result + text.substr(at);
}

MessageTable readMessages(const fs::path& file, const std::map<std::u16string, std::u16string>& settings) {
  XmlNodePtr root = readXml(file);
  MessageTable table;
  for (const XmlNodePtr& message : root->getChildren(u"message")) {
    std::u16string key = required(message, file, u"key");
    if (!table.emplace(key, expandSettings(message->text(), settings, file)).second) {
      refuse(file, "message " + toUtf8(key) + " is given twice");
    }
  }
  return table;
}

std::vector<std::uint16_t> readLangIds(const std::u16string& text, const fs::path& file) {
  std::vector<std::uint16_t> ids;
  for (const std::u16string& item : split(replaceAll(text, u",", u" "), u' ', false)) {
    std::int64_t id = number(item, file, "LANGID");
    if (id < 0 || id > 0xFFFF) refuse(file, "LANGID out of range: " + toUtf8(item));
    ids.push_back(static_cast<std::uint16_t>(id));
  }
  return ids;
}

// A name that stays inside the installation directory: relative, without "..", not empty.
bool isPlainRelativeName(const std::u16string& name) {
  if (name.empty() || name.find(u':') != std::u16string::npos) return false;
  if (name[0] == u'\\' || name[0] == u'/') return false;
  for (const std::u16string& part : split(replaceAll(name, u"/", u"\\"), u'\\', true)) {
    if (part.empty() || part == u".." || part == u".") return false;
  }
  return true;
}

// The installer looks for agreements accepted on the web page only where the trust document's
// checks say; a check it cannot use would quietly find nothing on every user's machine.
void checkTrustDocument(const std::u16string& text, const fs::path& file) {
  XmlNodePtr root;
  try {
    root = parseXml(text);
  } catch (const Error& error) {
    refuse(file, "the trust document does not parse: " + toUtf8(error.text()));
  }
  // Each kind of check and the attribute that says where it looks.
  const std::pair<std::u16string_view, std::u16string_view> kinds[] = {{u"oph", u"directory"},
                                                                       {u"silver", u"domain"}};
  for (const XmlNodePtr& check : root->getChildren(u"check")) {
    const std::string where =
        check->position() ? "the check in line " + std::to_string(check->position()->line) : "a check";
    const std::u16string kind = check->getAttribute(u"kind");
    auto known =
        std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& entry) { return entry.first == kind; });
    if (known == std::end(kinds)) {
      refuse(file, where + " has the kind \"" + toUtf8(kind) + "\"; the installer knows only \"oph\" and \"silver\"");
    }
    if (!check->hasAttribute(known->second)) {
      refuse(file, where + " (kind \"" + toUtf8(kind) + "\") lacks the attribute " +
                       toUtf8(std::u16string(known->second)));
    }
  }
}

}  // namespace

PackageSource readPackage(const fs::path& folder, const std::vector<std::string>& replacements) {
  const fs::path description = folder / kDescriptionFile;
  if (!fs::is_regular_file(description)) refuse(description, "no package description");
  XmlNodePtr root = readXml(description);
  if (root->name() != u"package") refuse(description, "the root element must be <package>");

  PackageSource package;
  ConfigHeader& header = package.config.header;
  header.group = root->getAttribute(u"group");
  header.launcherExe = required(root, description, u"launcher");
  header.afterInstall = root->findAttribute(u"afterInstall");
  header.defaultLanguage = required(root, description, u"defaultLanguage");
  header.customIcon = flag(root, description, u"customIcon");
  header.promptAfterUninstall = flag(root, description, u"promptAfterUninstall");
  header.silverlightOffer = flag(root, description, u"silverlightOffer");
  for (const XmlNodePtr& setting : root->getChildren(u"setting")) {
    header.settings[required(setting, description, u"name")] = required(setting, description, u"value");
  }

  for (const XmlNodePtr& node : root->getChildren(u"language")) {
    LanguageRecord language;
    language.code = required(node, description, u"code");
    language.eulaLanguage = required(node, description, u"eula");
    language.langIds = readLangIds(node->getAttribute(u"langids"), description);
    fs::path messages = folder / toUtf8(required(node, description, u"messages"));
    language.messages = readMessages(messages, header.settings);
    for (const std::u16string& key : requiredMessageKeys()) {
      if (!language.messages.count(key)) {
        refuse(messages, "the message table of language " + toUtf8(language.code) + " lacks the key " + toUtf8(key));
      }
    }
    package.config.languages.push_back(std::move(language));
  }
  for (const XmlNodePtr& node : root->getChildren(u"agreement")) {
    fs::path file = folder / toUtf8(required(node, description, u"file"));
    std::string rtf = withoutByteOrderMark(readBytes(file));
    package.config.agreements.push_back(
        {required(node, description, u"language"), required(node, description, u"id"), fromUtf8(rtf)});
  }
  if (XmlNodePtr trust = root->getChild(u"trust")) {
    package.trustFile = folder / toUtf8(required(trust, description, u"file"));
    package.config.trustDocument = readText(package.trustFile);
  }
  for (const XmlNodePtr& node : root->getChildren(u"shortcuts")) {
    package.config.shortcutNameSets.push_back({required(node, description, u"product"),
                                               required(node, description, u"license"),
                                               required(node, description, u"uninstall")});
  }
  for (const XmlNodePtr& node : root->getChildren(u"extraProgram")) {
    package.config.extraProgramNames.push_back(required(node, description, u"name"));
  }
  for (const XmlNodePtr& node : root->getChildren(u"file")) {
    PayloadSource entry;
    entry.name = required(node, description, u"name");
    entry.file = folder / toUtf8(node->getAttribute(u"source", u"payload/" + entry.name));
    if (std::optional<std::u16string> time = node->findAttribute(u"time")) {
      entry.modified = number(*time, description, "time of " + toUtf8(entry.name));
    }
    package.payload.push_back(std::move(entry));
  }

  for (const std::string& replacement : replacements) {
    std::size_t equals = replacement.find('=');
    if (equals == std::string::npos) throw PackageError("--payload-file wants name=path, not " + replacement);
    std::u16string name = fromUtf8(replacement.substr(0, equals));
    bool found = false;
    for (PayloadSource& entry : package.payload) {
      if (equalsIgnoringCase(entry.name, name)) {
        entry.file = replacement.substr(equals + 1);
        found = true;
      }
    }
    // The builds pass the client built from this tree to every package; one without it keeps its own files.
    if (!found) package.warnings.push_back("--payload-file names " + toUtf8(name) + ", which is not in the payload; ignored");
  }
  for (PayloadSource& entry : package.payload) {
    std::error_code error;
    if (!fs::is_regular_file(entry.file, error)) refuse(entry.file, "payload file " + toUtf8(entry.name) + " is missing");
    entry.size = fs::file_size(entry.file);
  }

  checkPackage(package, folder);
  return package;
}

void checkPackage(const PackageSource& package, const fs::path& folder) {
  const fs::path description = folder / kDescriptionFile;
  const PackageConfig& config = package.config;
  if (config.languages.empty()) refuse(description, "the package has no language");
  if (std::optional<std::u16string> problem = groupProblem(config.header.group)) refuse(description, toUtf8(*problem));
  std::set<std::u16string> agreementLanguages;
  for (const AgreementRecord& agreement : config.agreements) agreementLanguages.insert(agreement.eulaLanguage);
  for (const LanguageRecord& language : config.languages) {
    const std::string code = toUtf8(language.code);
    if (language.langIds.empty()) refuse(description, "language " + code + " has no LANGIDs, so no user ever gets it");
    if (!agreementLanguages.count(language.eulaLanguage)) {
      refuse(description, "language " + code + " shows the agreement of " + toUtf8(language.eulaLanguage) +
                              ", but the package has no agreement for " + toUtf8(language.eulaLanguage));
    }
    for (const std::u16string& key : requiredMessageKeys()) {
      if (!language.messages.count(key)) {
        refuse(description, "the message table of language " + code + " lacks the key " + toUtf8(key));
      }
    }
    if (auto problem = shortcutNamesProblem(config.shortcutNameSets, language.messages, config.header.group)) {
      refuse(description, "language " + code + ": " + toUtf8(*problem));
    }
  }
  if (config.trustDocument) {
    checkTrustDocument(*config.trustDocument, package.trustFile.empty() ? description : package.trustFile);
  }
  std::uint64_t total = 0;
  std::vector<std::u16string> seen;
  bool launcherFound = false;
  for (const PayloadSource& entry : package.payload) {
    const std::string name = toUtf8(entry.name);
    if (!isPlainRelativeName(entry.name)) {
      refuse(description, "payload name " + name + " must be a relative path without \"..\"");
    }
    for (const std::u16string& earlier : seen) {
      if (equalsIgnoringCase(earlier, entry.name)) refuse(description, "payload name " + name + " is given twice");
    }
    seen.push_back(entry.name);
    if (entry.size > kMaxLength) {
      refuse(entry.file, "payload file " + name + " has " + std::to_string(entry.size) +
                             " bytes, more than the 32-bit length field holds");
    }
    total += entry.size + 4 + toUtf8(entry.name).size() + 12;
    if (equalsIgnoringCase(entry.name, config.header.launcherExe)) launcherFound = true;
  }
  if (total > kMaxLength) refuse(description, "the payload has " + std::to_string(total) + " bytes, more than an installer holds");
  if (!launcherFound) refuse(description, "the launcher " + toUtf8(config.header.launcherExe) + " is not in the payload");
}

}  // namespace fero::packager
