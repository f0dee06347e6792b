/*
 * Reads a package folder into a PackageSource: the XML package description, the message tables and
 * agreements it names, the optional trust document, version and icon, and the list of payload
 * files. Each step refuses the package with a PackageError naming the file and, where the parser
 * recorded one, the line, so no mistake is silently skipped. readPackage fills the structure in a
 * fixed order, because messages expand settings read before them, and then checks the payload
 * folder and --payload-file replacements against the list. At the end, checkPackage applies the
 * rules that span the whole package, such as agreements per language, payload names and total
 * size, and the presence of the launcher. readFileBytes is the one place where files are read as
 * bytes.
 */
#include "package_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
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

// Marked noreturn so that callers such as readXml and number may end without a return after
// calling it.
[[noreturn]] void refuse(const fs::path& file, const std::string& problem) {
  throw PackageError(file.generic_string() + ": " + problem);
}

std::string readBytes(const fs::path& file) { return readFileBytes(file); }

std::string withoutByteOrderMark(std::string bytes) {
  // Only a leading UTF-8 byte order mark is removed.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return bytes;
}

// Text files of a package are UTF-8; anything else would be read as other characters.
void checkUtf8(const fs::path& file, std::string_view bytes) {
  // Lines are counted only to place the error message.
  int line = 1;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    // The sequence length comes from the lead byte's high bits: 0xxxxxxx gives 1, 110xxxxx 2,
    // 1110xxxx 3, 11110xxx 4; a continuation byte (10xxxxxx) or 0xF8 and above gives 0, which is
    // refused.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    // Refuses a sequence cut off by the end of the data, the lead bytes 0xC0 and 0xC1, and lead
    // bytes above 0xF4; for example "\xE2\x82" at the end needs 3 bytes but has only 2.
    bool fine = length != 0 && i + length <= bytes.size() && !(lead == 0xC0 || lead == 0xC1 || lead > 0xF4);
    // Every byte after the lead must have the form 10xxxxxx; "\xC3\xA9" passes, since 0xA9 & 0xC0
    // is 0x80.
    for (std::size_t k = 1; fine && k < length; ++k) fine = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    if (!fine) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", lead);
      refuse(file.generic_string() + ":" + std::to_string(line), std::string("is not UTF-8 (byte ") + hex + ")");
    }
    // A newline is always a one-byte sequence, so counting it after the check is exact.
    if (lead == '\n') ++line;
    i += length;
  }
}

std::u16string readText(const fs::path& file) {
  // The byte order mark is removed before the check, so the error position refers to the text
  // without it.
  std::string bytes = withoutByteOrderMark(readBytes(file));
  checkUtf8(file, bytes);
  return fromUtf8(bytes);
}

// Unlike readText, this passes any byte order mark on to the parser; parser errors come back as
// PackageError naming the file.
XmlNodePtr readXml(const fs::path& file) {
  std::string bytes = readBytes(file);
  checkUtf8(file, bytes);
  try {
    return parseXml(std::string_view(bytes));
  } catch (const Error& error) {
    refuse(file, toUtf8(error.text()));
  }
}

// "file:line" of an element, for messages about it.
std::string at(const fs::path& file, const XmlNodePtr& node) {
  // The line is appended only when the parser recorded a position for the node.
  return file.generic_string() + (node->position() ? ":" + std::to_string(node->position()->line) : "");
}

[[noreturn]] void refuseAt(const fs::path& file, const XmlNodePtr& node, const std::string& problem) {
  throw PackageError(at(file, node) + ": " + problem);
}

// A misspelt element or attribute would otherwise be skipped, and what ships would change
// without a word: every element and attribute must be one the builder reads.
void checkNames(const XmlNodePtr& node, const fs::path& file, std::initializer_list<std::u16string_view> attributes,
                std::initializer_list<std::u16string_view> children = {}) {
  // Only the node's own attributes and direct child elements are checked; each child is checked
  // when it is read.
  for (const auto& [name, value] : node->attributes()) {
    if (std::find(attributes.begin(), attributes.end(), name) == attributes.end()) {
      refuseAt(file, node, "unknown attribute " + toUtf8(name) + " of <" + toUtf8(node->name()) + ">");
    }
  }
  for (const XmlNodePtr& child : node->children()) {
    if (child->isText() || child->isProcessingInstruction()) continue;
    if (std::find(children.begin(), children.end(), child->name()) == children.end()) {
      refuseAt(file, child, "unknown element <" + toUtf8(child->name()) + "> in <" + toUtf8(node->name()) + ">");
    }
  }
}

// An attribute that is present but empty passes; only a missing one is refused.
std::u16string required(const XmlNodePtr& node, const fs::path& file, std::u16string_view attribute) {
  std::optional<std::u16string> value = node->findAttribute(attribute);
  if (!value) refuseAt(file, node, "<" + toUtf8(node->name()) + "> lacks the attribute " + toUtf8(std::u16string(attribute)));
  return *value;
}

bool flag(const XmlNodePtr& node, const fs::path& file, std::u16string_view attribute) {
  // A missing attribute means false; anything other than exactly "true" or "false", such as "True"
  // or "1", is refused.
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
    // An unknown name fails the whole package and is never left in the text as written.
    if (setting == settings.end()) refuse(file, "the text refers to the setting " + toUtf8(name) + ", which the package lacks");
    result += text.substr(at, start - at) + setting->second;
    at = end + 1;
  }
  return result + text.substr(at);
}

// The settings must already be read, because each message text is expanded as it is stored.
MessageTable readMessages(const fs::path& file, const std::map<std::u16string, std::u16string>& settings) {
  XmlNodePtr root = readXml(file);
  if (root->name() != u"messages") refuseAt(file, root, "the root element must be <messages>");
  checkNames(root, file, {u"language"}, {u"message"});
  MessageTable table;
  for (const XmlNodePtr& message : root->getChildren(u"message")) {
    checkNames(message, file, {u"key"});
    std::u16string key = required(message, file, u"key");
    // emplace keeps the first entry; a second use of the same key is an error, not a replacement.
    if (!table.emplace(key, expandSettings(message->text(), settings, file)).second) {
      refuseAt(file, message, "message " + toUtf8(key) + " is given twice");
    }
  }
  return table;
}

std::vector<std::uint16_t> readLangIds(const std::u16string& text, const fs::path& file) {
  std::vector<std::uint16_t> ids;
  // Commas and spaces both separate ids, so "1033, 2057" and "1033 2057" give the same two ids.
  for (const std::u16string& item : split(replaceAll(text, u",", u" "), u' ', false)) {
    std::int64_t id = number(item, file, "LANGID");
    // The range is checked before the cast, so a value such as 70000 is refused rather than cut to
    // 16 bits.
    if (id < 0 || id > 0xFFFF) refuse(file, "LANGID out of range: " + toUtf8(item));
    ids.push_back(static_cast<std::uint16_t>(id));
  }
  return ids;
}

// A name that stays inside the installation directory: relative, without "..", not empty.
bool isPlainRelativeName(const std::u16string& name) {
  // A colon rules out drive-letter paths such as "C:x"; a leading slash of either kind rules out
  // rooted paths.
  if (name.empty() || name.find(u':') != std::u16string::npos) return false;
  if (name[0] == u'\\' || name[0] == u'/') return false;
  for (const std::u16string& part : split(replaceAll(name, u"/", u"\\"), u'\\', true)) {
    // Splitting on backslashes after turning slashes into backslashes refuses "bin//x", "./x" and
    // "a/../b"; "bin/app.exe" passes.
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

// "major.minor.build.revision", each 0 to 65535, as the version resource holds them.
void readVersionNumber(const std::u16string& text, std::uint16_t (&parts)[4], const fs::path& file,
                       const XmlNodePtr& node) {
  std::vector<std::u16string> items = split(text, u'.', true);
  bool fine = items.size() == 4;
  for (std::size_t i = 0; fine && i < 4; ++i) {
    // At most five digits keeps std::stol from overflowing before the range test; "1.2.3.70000"
    // fails that test and "1.2.3" fails the count.
    fine = !items[i].empty() && items[i].size() <= 5 &&
           std::all_of(items[i].begin(), items[i].end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    const long value = fine ? std::stol(toUtf8(items[i])) : 0;
    fine = fine && value <= 0xFFFF;
    // parts is written as the loop goes, so after a refusal it may hold earlier values; the caller
    // never sees them, because refuseAt throws.
    parts[i] = static_cast<std::uint16_t>(value);
  }
  if (!fine) refuseAt(file, node, "the version " + toUtf8(text) + " must be four numbers from 0 to 65535 joined by \".\"");
}

}  // namespace

std::string readFileBytes(const fs::path& file) {
  // errno is cleared so that the reason reported belongs to this open or read.
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) refuse(file, std::string("cannot be read: ") + (errno != 0 ? std::strerror(errno) : "unknown reason"));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Only bad() is a failure; an empty file gives an empty string.
  if (in.bad()) refuse(file, std::string("reading failed: ") + (errno != 0 ? std::strerror(errno) : "unknown reason"));
  return bytes.str();
}

// The order below matters: settings come before languages, because message texts expand them, and
// the payload list is complete before the folder scan and the replacements are matched against it.
PackageSource readPackage(const fs::path& folder, const std::vector<std::string>& replacements) {
  const fs::path description = folder / kDescriptionFile;
  if (!fs::is_regular_file(description)) refuse(description, "no package description");
  XmlNodePtr root = readXml(description);
  if (root->name() != u"package") refuseAt(description, root, "the root element must be <package>");
  checkNames(root, description,
             {u"group", u"launcher", u"afterInstall", u"defaultLanguage", u"customIcon", u"promptAfterUninstall",
              u"silverlightOffer"},
             {u"setting", u"language", u"agreement", u"trust", u"shortcuts", u"extraProgram", u"file", u"version",
              u"icon"});
  // These elements may appear once; getChild below would otherwise take one of several without a
  // word.
  for (const char16_t* single : {u"trust", u"version", u"icon"}) {
    std::vector<XmlNodePtr> nodes = root->getChildren(std::u16string_view(single));
    if (nodes.size() > 1) refuseAt(description, nodes[1], "<" + toUtf8(single) + "> is given twice");
  }

  PackageSource package;
  ConfigHeader& header = package.config.header;
  // group may be absent; checkPackage judges its value through groupProblem.
  header.group = root->getAttribute(u"group");
  header.launcherExe = required(root, description, u"launcher");
  // afterInstall stays an empty optional when the attribute is absent, unlike group, which becomes
  // an empty string.
  header.afterInstall = root->findAttribute(u"afterInstall");
  header.defaultLanguage = required(root, description, u"defaultLanguage");
  header.customIcon = flag(root, description, u"customIcon");
  header.promptAfterUninstall = flag(root, description, u"promptAfterUninstall");
  header.silverlightOffer = flag(root, description, u"silverlightOffer");
  for (const XmlNodePtr& setting : root->getChildren(u"setting")) {
    checkNames(setting, description, {u"name", u"value"});
    std::u16string name = required(setting, description, u"name");
    if (header.settings.count(name)) refuseAt(description, setting, "the setting " + toUtf8(name) + " is given twice");
    header.settings[name] = required(setting, description, u"value");
  }

  std::map<std::u16string, int> languageLines;
  for (const XmlNodePtr& node : root->getChildren(u"language")) {
    checkNames(node, description, {u"code", u"eula", u"langids", u"messages"});
    LanguageRecord language;
    language.code = required(node, description, u"code");
    const int line = node->position() ? node->position()->line : 0;
    if (!languageLines.emplace(language.code, line).second) {
      refuseAt(description, node,
               "language " + toUtf8(language.code) + " is given twice (first in line " +
                   std::to_string(languageLines[language.code]) + ")");
    }
    language.eulaLanguage = required(node, description, u"eula");
    language.langIds = readLangIds(node->getAttribute(u"langids"), description);
    // Message file names are taken relative to the package folder.
    fs::path messages = folder / toUtf8(required(node, description, u"messages"));
    language.messages = readMessages(messages, header.settings);
    for (const std::u16string& key : requiredMessageKeys()) {
      if (!language.messages.count(key)) {
        refuse(messages, "the message table of language " + toUtf8(language.code) + " lacks the key " + toUtf8(key));
      }
    }
    package.config.languages.push_back(std::move(language));
  }
  // Skipped when there are no languages at all; checkPackage then refuses the package with its own
  // message.
  if (!languageLines.empty() && !languageLines.count(header.defaultLanguage)) {
    std::string codes;
    for (const LanguageRecord& language : package.config.languages) codes += (codes.empty() ? "" : ", ") + toUtf8(language.code);
    refuseAt(description, root,
             "the default language " + toUtf8(header.defaultLanguage) + " is not one of the package's languages (" +
                 codes + ")");
  }
  std::set<std::u16string> agreementIds;
  for (const XmlNodePtr& node : root->getChildren(u"agreement")) {
    checkNames(node, description, {u"language", u"id", u"file"});
    fs::path file = folder / toUtf8(required(node, description, u"file"));
    // Agreement texts get the same BOM and UTF-8 handling as readText, then are checked for
    // duplicate ids.
    std::string rtf = withoutByteOrderMark(readBytes(file));
    checkUtf8(file, rtf);
    std::u16string id = required(node, description, u"id");
    // The installer keeps one text per id: a second one would silently replace the first.
    if (!agreementIds.insert(id).second) refuseAt(description, node, "the agreement id " + toUtf8(id) + " is given twice");
    package.config.agreements.push_back({required(node, description, u"language"), id, fromUtf8(rtf)});
  }
  if (XmlNodePtr trust = root->getChild(u"trust")) {
    checkNames(trust, description, {u"file"});
    package.trustFile = folder / toUtf8(required(trust, description, u"file"));
    package.config.trustDocument = readText(package.trustFile);
  }
  for (const XmlNodePtr& node : root->getChildren(u"shortcuts")) {
    checkNames(node, description, {u"product", u"license", u"uninstall"});
    package.config.shortcutNameSets.push_back({required(node, description, u"product"),
                                               required(node, description, u"license"),
                                               required(node, description, u"uninstall")});
  }
  for (const XmlNodePtr& node : root->getChildren(u"extraProgram")) {
    checkNames(node, description, {u"name"});
    package.config.extraProgramNames.push_back(required(node, description, u"name"));
  }
  if (XmlNodePtr node = root->getChild(u"version")) {
    checkNames(node, description, {u"file", u"product", u"productName", u"company", u"description"});
    InstallerVersion version;
    readVersionNumber(required(node, description, u"file"), version.fileVersion, description, node);
    // The product version defaults to the file version; the file attribute is read again here, so
    // a missing one fails either way.
    readVersionNumber(node->getAttribute(u"product", required(node, description, u"file")), version.productVersion,
                      description, node);
    version.productName = required(node, description, u"productName");
    version.companyName = required(node, description, u"company");
    version.fileDescription = required(node, description, u"description");
    package.version = version;
  }
  if (XmlNodePtr node = root->getChild(u"icon")) {
    checkNames(node, description, {u"file"});
    package.icon = folder / toUtf8(required(node, description, u"file"));
    // The icon's presence is checked here; its contents are not read.
    if (!fs::is_regular_file(package.icon)) refuseAt(description, node, "the icon " + package.icon.generic_string() + " is missing");
  }
  std::vector<int> payloadLines;
  for (const XmlNodePtr& node : root->getChildren(u"file")) {
    checkNames(node, description, {u"name", u"time", u"source"});
    PayloadSource entry;
    entry.name = required(node, description, u"name");
    // Without a source, the file is expected at payload/<name> in the package folder.
    entry.file = folder / toUtf8(node->getAttribute(u"source", u"payload/" + entry.name));
    if (std::optional<std::u16string> time = node->findAttribute(u"time")) {
      entry.modified = number(*time, description, "time of " + toUtf8(entry.name));
    }
    package.payload.push_back(std::move(entry));
    payloadLines.push_back(node->position() ? node->position()->line : 0);
  }

  // Every file in the payload folder ships: one that the description does not list is a mistake
  // (a misspelt entry, a file left behind), not something to leave out quietly.
  std::set<fs::path> listed;
  // Both sides are normalised lexically, so "payload/./a" matches "payload/a"; both start from
  // `folder`, so the prefixes agree.
  for (const PayloadSource& entry : package.payload) listed.insert(entry.file.lexically_normal());
  std::error_code error;
  const fs::path payloadFolder = folder / "payload";
  if (fs::is_directory(payloadFolder, error)) {
    std::vector<fs::path> unlisted;
    // Iterates with an error code; the first error ends the loop and is refused just below,
    // instead of throwing out of the iterator.
    for (auto it = fs::recursive_directory_iterator(payloadFolder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      if (!it->is_directory() && !listed.count(it->path().lexically_normal())) unlisted.push_back(it->path());
    }
    if (error) refuse(payloadFolder, "cannot be read: " + error.message());
    if (!unlisted.empty()) {
      // Sorting makes the file named in the message the same on every run.
      std::sort(unlisted.begin(), unlisted.end());
      refuse(unlisted[0], "is in the payload folder, but " + std::string(kDescriptionFile) +
                              " lists it in no <file> entry" +
                              (unlisted.size() > 1 ? " (nor " + std::to_string(unlisted.size() - 1) + " more)" : ""));
    }
  }

  // A replacement names a payload entry case-insensitively and swaps in its source file; every
  // entry with that name is changed.
  for (const std::string& replacement : replacements) {
    std::size_t equals = replacement.find('=');
    if (equals == std::string::npos) throw PackageError("--payload-file wants name=path, not " + replacement);
    std::u16string name = fromUtf8(replacement.substr(0, equals));
    bool found = false;
    for (PayloadSource& entry : package.payload) {
      if (equalsIgnoringCase(entry.name, name)) {
        // The path is used as given, relative to the working directory, not to the package folder.
        entry.file = replacement.substr(equals + 1);
        found = true;
      }
    }
    // The builds pass the client built from this tree to every package; one without it keeps its own files.
    if (!found) package.warnings.push_back("--payload-file names " + toUtf8(name) + ", which is not in the payload; ignored");
  }
  // Runs after the replacements, so sizes and missing-file errors refer to the files that actually
  // ship.
  for (std::size_t i = 0; i < package.payload.size(); ++i) {
    PayloadSource& entry = package.payload[i];
    if (!fs::is_regular_file(entry.file, error)) {
      throw PackageError(description.generic_string() + ":" + std::to_string(payloadLines[i]) + ": payload file " +
                         toUtf8(entry.name) + " is missing: " + entry.file.generic_string() +
                         (error ? " (" + error.message() + ")" : ""));
    }
    entry.size = fs::file_size(entry.file);
  }

  checkPackage(package, folder);
  return package;
}

// Applies rules that span the whole package; each failure names the description, the trust file or
// the payload file concerned.
void checkPackage(const PackageSource& package, const fs::path& folder) {
  const fs::path description = folder / kDescriptionFile;
  const PackageConfig& config = package.config;
  if (config.languages.empty()) refuse(description, "the package has no language");
  if (std::optional<std::u16string> problem = groupProblem(config.header.group)) refuse(description, toUtf8(*problem));
  std::set<std::u16string> agreementLanguages;
  // A language is accepted only when some agreement was given for its eula language.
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
    // The shortcut names are checked once for each language, against that language's messages.
    if (auto problem = shortcutNamesProblem(config.shortcutNameSets, language.messages, config.header.group)) {
      refuse(description, "language " + code + ": " + toUtf8(*problem));
    }
  }
  if (config.trustDocument) {
    // Problems are reported against the trust file, or against the description when no trust file
    // path was recorded.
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
    // Each file is checked against kMaxLength before it is added to the total, so a single
    // oversized file gets its own message.
    if (entry.size > kMaxLength) {
      refuse(entry.file, "payload file " + name + " has " + std::to_string(entry.size) +
                             " bytes, more than the 32-bit length field holds");
    }
    // Each entry adds its size, its UTF-8 name length and 16 bytes more; a 1000-byte file named
    // "a.exe" adds 1000 + 4 + 5 + 12 = 1021.
    total += entry.size + 4 + toUtf8(entry.name).size() + 12;
    // The launcher must match a payload name exactly apart from case; a path variant such as
    // "./x.exe" does not count.
    if (equalsIgnoringCase(entry.name, config.header.launcherExe)) launcherFound = true;
  }
  if (total > kMaxLength) refuse(description, "the payload has " + std::to_string(total) + " bytes, more than an installer holds");
  if (!launcherFound) refuse(description, "the launcher " + toUtf8(config.header.launcherExe) + " is not in the payload");
}

}  // namespace fero::packager
