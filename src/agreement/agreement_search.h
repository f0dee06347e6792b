// The search for agreements that the user accepted on the vendor's web page: the page leaves a
// record in the browser plug-in storage of the user's profile (a Flash shared object or a file in
// Silverlight's isolated storage), and a record made within the last 24 hours counts as
// acceptance. The search only reads; the file system reaches it through AgreementStoreFiles, so
// every rule about names, timestamps and record contents is the same on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_path.h"
#include "base/xml_node.h"

namespace fero {

inline constexpr char16_t kFlashAgreementMethod[] = u"installerflashcookie";
inline constexpr char16_t kSilverlightAgreementMethod[] = u"installersilvercookie";

// A record counts only when it is younger than this.
inline constexpr std::int64_t kAgreementRecordLifetime = 86'400'000;

// The path of the agreement movie below the vendor's web host; Flash keeps the movie's records
// in a folder of that name.
inline constexpr char16_t kAgreementMoviePath[] = u"/plugin/autoinstall/feroeula.swf";

// An agreement found in a store: its id and how it was found (one of the methods above).
struct FoundAgreement {
  std::u16string id;
  std::u16string method;
  bool operator==(const FoundAgreement& other) const { return id == other.id && method == other.method; }
};

// The store files are small records that other programs write into the user's profile; a file
// larger than this is no record and is not read whole.
inline constexpr std::size_t kAgreementStoreFileLimit = 1024 * 1024;

// What the search needs of the user's profile.
class AgreementStoreFiles {
 public:
  virtual ~AgreementStoreFiles() = default;
  // The folder holding Flash's random folders; none when the profile folder can't be named.
  virtual std::optional<FilePath> flashBase() = 0;
  // Silverlight's isolated-storage folder; none when the profile folder can't be named.
  virtual std::optional<FilePath> silverlightBase() = 0;
  virtual bool exists(const FilePath& path) = 0;
  virtual bool isDirectory(const FilePath& path) = 0;
  // Entries in listing order without "." and ".."; empty when missing or unreadable.
  virtual std::vector<FilePath> list(const FilePath& directory) = 0;
  // Every file named `name` at or below `start`, depth first in listing order.
  virtual std::vector<FilePath> findFiles(const FilePath& start, std::u16string_view name) = 0;
  // The file's bytes; raises InputOutputError when it can't be read and DataError when it holds
  // more than kAgreementStoreFileLimit bytes.
  virtual std::string read(const FilePath& file) = 0;
  // Milliseconds since 1970-01-01 UTC.
  virtual std::int64_t nowMillis() = 0;
};

// Whether a Flash entry may be a record or the first part of a split record name: it starts with
// "feroeula_", or its first "#" is its last character.
bool isFlashRecordCandidate(std::u16string_view name);

// The agreement id of the Flash record name "feroeula_" + timestamp + "_" + id + ".sol" when
// its timestamp is later than `limit`. A malformed name is logged; a stale one is not.
std::optional<std::u16string> flashRecordId(std::u16string_view name, std::int64_t limit);

// The default Flash location for the vendor's web host.
std::u16string defaultFlashLocation(std::u16string_view webHost);

// One search: each store is scanned when its first check runs, and at most once.
class AgreementSearch {
 public:
  explicit AgreementSearch(AgreementStoreFiles& files) : files_(files) {}

  // The first fresh record below `location` in any random folder; none for an absent location.
  std::optional<FoundAgreement> checkFlash(const std::optional<std::u16string>& location);
  // The first fresh record of a site whose key is "http://" + the domain; none for an absent one.
  std::optional<FoundAgreement> checkSilverlight(const std::optional<std::u16string>& domain);

 private:
  struct FlashScan {
    std::int64_t limit = 0;
    std::vector<FilePath> randomFolders;
  };
  struct SilverlightScan {
    std::int64_t limit = 0;
    // Lower-cased id.dat text -> the id.dat files holding it, in walk order.
    std::map<std::u16string, std::vector<FilePath>> sites;
  };

  const FlashScan& flashScan();
  const SilverlightScan& silverlightScan();
  std::optional<std::u16string> readFlashRecord(const FilePath& entry, std::int64_t limit);
  std::u16string glueName(const FilePath& entry);
  std::optional<std::u16string> readSilverlightRecord(const FilePath& file, std::int64_t limit);

  AgreementStoreFiles& files_;
  std::optional<FlashScan> flash_;
  std::optional<SilverlightScan> silverlight_;
};

// The default checks: the Flash record of the default location, then the Silverlight record of
// the web host as domain. Without a web host neither check can find anything.
std::vector<FoundAgreement> findDefaultAgreements(AgreementStoreFiles& files,
                                                  const std::optional<std::u16string>& webHost);

// The "check" elements of a trust document, in document order: kind "oph" checks the Flash
// location in "directory", kind "silver" the Silverlight site in "domain".
std::vector<FoundAgreement> findTrustedAgreements(AgreementStoreFiles& files, const XmlNode& trustDocument);

}  // namespace fero
