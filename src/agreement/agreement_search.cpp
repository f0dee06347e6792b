/*
 * Looks for fresh agreement records in two plug-in stores through AgreementStoreFiles and reports
 * each one found as a FoundAgreement. An AgreementSearch scans each store on that store's first
 * check and keeps the scan, including the freshness limit taken from nowMillis at that moment, so
 * later checks of the same search reuse both the folder list and the limit. Flash checks look
 * below a location in every random folder and read ids from record names, gluing back names split
 * over '#' directories. Silverlight checks map the folded text of every id.dat to its files, then
 * read feroeula.xml records in the subfolders beside each id.dat. findDefaultAgreements and
 * findTrustedAgreements each build one search and run its checks in a fixed order.
 */
#include "agreement/agreement_search.h"

#include <algorithm>

#include "base/error.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/xml_reader.h"

namespace fero {
namespace {

constexpr char16_t kFlashGroup[] = u"flashcook";
// The timestamp error has always been logged under this spelling; log filters rely on it.
constexpr char16_t kFlashTimestampGroup[] = u"FlashCook";
constexpr char16_t kSilverlightGroup[] = u"silvercook";

constexpr std::u16string_view kFlashRecordPrefix = u"feroeula_";
// The ".sol" extension of shared-object files.
constexpr std::size_t kFlashExtensionLength = 4;
constexpr char16_t kSiteKeyPrefix[] = u"http://";
constexpr char16_t kSiteIdFile[] = u"id.dat";
constexpr char16_t kSilverlightRecordFile[] = u"feroeula.xml";

void flashInfo(const std::u16string& message) { log(message, kLogInfo, kFlashGroup); }
void silverlightInfo(const std::u16string& message) { log(message, kLogInfo, kSilverlightGroup); }

// True only for a non-empty name whose last character is '#'.
bool endsWithHash(std::u16string_view name) { return !name.empty() && name.back() == u'#'; }

}  // namespace

bool isFlashRecordCandidate(std::u16string_view name) {
  // find gives the first '#', so "part#" and "#" qualify while "a#b#" does not. The empty check
  // comes first because size() - 1 would wrap for an empty name.
  return startsWith(name, kFlashRecordPrefix) || (!name.empty() && name.find(u'#') == name.size() - 1);
}

// Worked example: "feroeula_1000_1004130.en.sol" loses its 9-character prefix and its last 4
// characters, leaving the middle "1000_1004130.en". The first '_' splits this into the timestamp
// "1000" and the id "1004130.en". The extension itself is never checked: any last four characters
// are dropped.
std::optional<std::u16string> flashRecordId(std::u16string_view name, std::int64_t limit) {
  // Names too short to hold the prefix and the extension have no middle part at all.
  std::u16string_view middle;
  if (name.size() >= kFlashRecordPrefix.size() + kFlashExtensionLength) {
    middle = name.substr(kFlashRecordPrefix.size(),
                         name.size() - kFlashRecordPrefix.size() - kFlashExtensionLength);
  }
  // An empty middle gives npos here, so names shorter than 13 characters end in the format error
  // below.
  std::size_t split = middle.find(u'_');
  // Both a wrong prefix and a middle without '_' are logged under the lower-case group, with the
  // whole name.
  if (!startsWith(name, kFlashRecordPrefix) || split == std::u16string_view::npos) {
    flashInfo(concat({"Flash cookie file format error: ", name}));
    return std::nullopt;
  }
  std::int64_t timestamp;
  try {
    // The timestamp is everything before the first '_'. Text that parseLong refuses (letters,
    // empty text, overflow) is logged with the parser's own message.
    timestamp = parseLong(middle.substr(0, split));
  } catch (const DataError& error) {
    log({"Flash cookie file format error: ", error.text()}, kLogInfo, kFlashTimestampGroup);
    return std::nullopt;
  }
  // Strictly later than the limit: a timestamp equal to it is stale. Stale records are dropped
  // without a log line.
  if (timestamp <= limit) return std::nullopt;
  // The id is everything after the first '_' and may hold more underscores, so "1000__x" gives
  // "_x".
  return std::u16string(middle.substr(split + 1));
}

std::u16string defaultFlashLocation(std::u16string_view webHost) {
  return std::u16string(webHost) + kAgreementMoviePath;
}

const AgreementSearch::FlashScan& AgreementSearch::flashScan() {
  // The scan is done once per search; later calls return the stored result.
  if (flash_) return *flash_;
  FlashScan scan;
  // The limit is fixed here, so every Flash record a search reads is judged against the same
  // moment.
  scan.limit = files_.nowMillis() - kAgreementRecordLifetime;
  // An unknown base leaves the list empty, which is logged the same way as a base with no folders.
  if (std::optional<FilePath> base = files_.flashBase()) scan.randomFolders = files_.list(*base);
  if (scan.randomFolders.empty()) {
    flashInfo(u"No random code dir found.");
  } else {
    std::vector<std::u16string> texts;
    for (const FilePath& folder : scan.randomFolders) texts.push_back(folder.text());
    flashInfo(concat({"Found random dir: ", join(texts, u',')}));
  }
  flash_ = std::move(scan);
  return *flash_;
}

std::optional<FoundAgreement> AgreementSearch::checkFlash(const std::optional<std::u16string>& location) {
  // The scan runs before the absent-location test, so its log line comes first even when the check
  // can find nothing.
  const FlashScan& scan = flashScan();
  flashInfo(concat({"Trying domainAndPath: ", location.value_or(u"")}));
  if (!location) return std::nullopt;
  // Random folders are visited in listing order, and entries within each folder in listing order
  // as well. The first fresh record wins, and later ones are never read.
  for (const FilePath& randomFolder : scan.randomFolders) {
    FilePath folder = randomFolder.join(*location);
    if (!files_.exists(folder)) continue;
    for (const FilePath& entry : files_.list(folder)) {
      // Non-candidates are skipped without a log line.
      if (!isFlashRecordCandidate(entry.lastName())) continue;
      if (std::optional<std::u16string> id = readFlashRecord(entry, scan.limit)) {
        return FoundAgreement{*id, kFlashAgreementMethod};
      }
    }
  }
  return std::nullopt;
}

std::optional<std::u16string> AgreementSearch::readFlashRecord(const FilePath& entry, std::int64_t limit) {
  std::u16string name = entry.lastName();
  // Only a directory whose name ends with '#' is glued; a file with such a name is read by its own
  // name. The found line names the entry, so a glued record is reported by its first directory.
  if (endsWithHash(name) && files_.isDirectory(entry)) name = glueName(entry);
  std::optional<std::u16string> id = flashRecordId(name, limit);
  if (id) flashInfo(concat({"Found eula version (", *id, ") in ", entry.text()}));
  return id;
}

// Flash splits a long record name over directories whose names end with "#"; the rest of the
// name is the first entry of each.
std::u16string AgreementSearch::glueName(const FilePath& entry) {
  std::u16string text;
  FilePath current = entry;
  // This becomes false only when an empty directory ends the walk; in that case no trailing name
  // is added.
  bool stoppedAtEntry = true;
  for (;;) {
    std::u16string name = current.lastName();
    // The walk continues only while the current entry is a '#' directory.
    if (!endsWithHash(name) || !files_.isDirectory(current)) break;
    std::u16string part = name.substr(0, name.size() - 1);
    text += part;
    flashInfo(concat({"Flash cookie glueing back string: '", text, "' (added ", part, ")"}));
    std::vector<FilePath> entries = files_.list(current);
    if (entries.empty()) {
      stoppedAtEntry = false;
      break;
    }
    // Only the first entry of each directory continues the name; any other entries are ignored.
    current = entries.front();
  }
  // Example: "feroeula_T_100#" holding "4130.en.sol" glues to "feroeula_T_1004130.en.sol". A
  // closing file that ends with '#' adds nothing. A closing directory without '#' adds its own
  // name.
  if (stoppedAtEntry && !endsWithHash(current.lastName())) text += current.lastName();
  flashInfo(concat({"Flash cookie glueing back string finished: '", text, "' "}));
  return text;
}

const AgreementSearch::SilverlightScan& AgreementSearch::silverlightScan() {
  // As with Flash, the scan is done once per search and then kept.
  if (silverlight_) return *silverlight_;
  SilverlightScan scan;
  scan.limit = files_.nowMillis() - kAgreementRecordLifetime;
  std::optional<FilePath> base = files_.silverlightBase();
  // A missing or unnamed base leaves the site map empty, so every check of this search finds
  // nothing.
  bool present = base && files_.exists(*base);
  silverlightInfo(concat({"Found dir: ", (base ? base->text() : std::u16string(u"(null)")), " exists:",
                          (present ? u"true" : u"false")}));
  if (present) {
    // id.dat files are found at any depth below the base.
    for (const FilePath& idFile : files_.findFiles(*base, kSiteIdFile)) {
      try {
        std::u16string key = foldCase(fromUtf8(files_.read(idFile)));
        std::vector<FilePath>& sameSite = scan.sites[key];
        // One key can collect several id.dat files, but the same file is never added twice.
        if (std::find(sameSite.begin(), sameSite.end(), idFile) == sameSite.end()) sameSite.push_back(idFile);
      } catch (const InputOutputError& error) {
        silverlightInfo(concat({"Error reading idFile at: ", idFile.text(), ". ", error.text()}));
      } catch (const DataError& error) {
        // Too large to be a site id.
        silverlightInfo(concat({"Error reading idFile at: ", idFile.text(), ". ", error.text()}));
      }
    }
  }
  silverlight_ = std::move(scan);
  return *silverlight_;
}

std::optional<FoundAgreement> AgreementSearch::checkSilverlight(const std::optional<std::u16string>& domain) {
  const SilverlightScan& scan = silverlightScan();
  silverlightInfo(concat({"Trying domain: ", domain.value_or(u"")}));
  // The scan has already run and been logged at this point, even for an absent domain.
  if (!domain || scan.sites.empty()) return std::nullopt;
  // An exact map lookup; the keys were folded during the scan, so the domain is folded here too.
  auto site = scan.sites.find(kSiteKeyPrefix + foldCase(*domain));
  if (site == scan.sites.end()) return std::nullopt;
  for (const FilePath& idFile : site->second) {
    // An id.dat path without a parent has no site folder to search, so it is skipped.
    std::optional<FilePath> siteFolder = idFile.parent();
    if (!siteFolder) continue;
    // A record must be a file named feroeula.xml directly inside a subfolder of the id.dat's
    // folder. Folders of that name, and records lying beside id.dat, are not read.
    for (const FilePath& entry : files_.list(*siteFolder)) {
      if (!files_.isDirectory(entry)) continue;
      FilePath record = entry.join(kSilverlightRecordFile);
      if (!files_.exists(record) || files_.isDirectory(record)) continue;
      // A record that fails to read or parse ends only itself; the loop moves on to the next
      // folder.
      if (std::optional<std::u16string> version = readSilverlightRecord(record, scan.limit)) {
        return FoundAgreement{*version, kSilverlightAgreementMethod};
      }
    }
  }
  return std::nullopt;
}

std::optional<std::u16string> AgreementSearch::readSilverlightRecord(const FilePath& file, std::int64_t limit) {
  try {
    std::string bytes = files_.read(file);
    // The attributes are read from the root element.
    XmlNodePtr root = parseXml(std::string_view(bytes));
    std::u16string version = root->requireAttribute(u"version");
    // The timestamp is parsed with parsePlainLong, whereas Flash names use parseLong. Text such as
    // "12x" or "1K" lands in the DataError handler.
    std::int64_t timestamp = parsePlainLong(root->requireAttribute(u"timestamp"));
    // Stale Silverlight records are also skipped without a log line.
    if (timestamp <= limit) return std::nullopt;
    silverlightInfo(concat({"Found eula version (", version, ") in: ", file.text()}));
    return version;
  } catch (const InputOutputError& error) {
    silverlightInfo(concat({"Error reading xmlFile at: ", file.text(), ". ", error.text()}));
  } catch (const DataError& error) {
    // Malformed XML, a missing attribute and a timestamp that is no number all end here.
    silverlightInfo(concat({"Error parsing xmlFile at: ", file.text(), ". ", error.text()}));
  }
  return std::nullopt;
}

std::vector<FoundAgreement> findDefaultAgreements(AgreementStoreFiles& files,
                                                  const std::optional<std::u16string>& webHost) {
  AgreementSearch search(files);
  std::vector<FoundAgreement> found;
  std::optional<std::u16string> location;
  // A location exists only with a web host. Both checks still run without one, so each logs its
  // scan and its attempt.
  if (webHost) location = defaultFlashLocation(*webHost);
  // Flash comes first, so the result holds at most two entries, always in this order.
  if (auto record = search.checkFlash(location)) found.push_back(*record);
  if (auto record = search.checkSilverlight(webHost)) found.push_back(*record);
  return found;
}

std::vector<FoundAgreement> findTrustedAgreements(AgreementStoreFiles& files, const XmlNode& trustDocument) {
  AgreementSearch search(files);
  std::vector<FoundAgreement> found;
  // Only "check" children are used, in document order. They share one search, so each store is
  // scanned at most once, and only if a check of its kind runs.
  for (const XmlNodePtr& check : trustDocument.getChildren(u"check")) {
    std::u16string kind = check->getAttribute(u"kind");
    std::optional<FoundAgreement> record;
    // A check of any other kind adds nothing and scans no store.
    if (kind == u"oph") {
      std::optional<std::u16string> location = check->findAttribute(u"directory");
      // A missing attribute is logged before the check runs. The check then still scans its store
      // and logs its attempt, and finds nothing.
      if (!location) flashInfo(concat({"No directory attribute in flash cookie node ", check->toCompactString()}));
      record = search.checkFlash(location);
    } else if (kind == u"silver") {
      std::optional<std::u16string> domain = check->findAttribute(u"domain");
      if (!domain)
        silverlightInfo(concat({"No domain attribute in silverlight cookie node ", check->toCompactString()}));
      record = search.checkSilverlight(domain);
    }
    if (record) found.push_back(*record);
  }
  return found;
}

}  // namespace fero
