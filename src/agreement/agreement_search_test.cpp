/*
 * Tests the agreement search against FakeStoreFiles, an in-memory profile whose clock stands at
 * kNow, so hoursAgo turns ages into exact record timestamps. The fixture routes log output to
 * keepLog, and expected lines take the form group|message collected in gLogged. Many tests compare
 * those lines exactly, so the log wording, the group spellings and the order of the lines are part
 * of what is checked. Cases that need a clean profile build their own FakeStoreFiles; the
 * fixture's files member serves tests that use a single layout.
 */
#include "agreement/agreement_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "agreement/agreement_test_support.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/xml_reader.h"

namespace fero {
namespace {

using namespace agreement_test;

// An exact match against any collected line, for tests that check one line among others whose
// order and count don't matter.
bool logged(const std::u16string& line) { return std::find(gLogged.begin(), gLogged.end(), line) != gLogged.end(); }

// nowMillis returns this value, so the freshness limit of every search is kNow - 86'400'000 =
// 1'699'913'600'000.
constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::int64_t kHour = 3'600'000;

// hoursAgo(23) is 1'699'917'200'000, later than the limit, so the record is fresh. hoursAgo(25) is
// 1'699'910'000'000, which is stale. Negative hours give a time in the future.
std::u16string hoursAgo(int hours) { return toDecimal(kNow - hours * kHour); }

// A profile held in memory: directories list their entries in the order they were added.
class FakeStoreFiles : public AgreementStoreFiles {
 public:
  // These match the fixture's kFlashBase and kSilverBase. Tests reset or replace them to model a
  // profile folder that can't be named, or one that doesn't exist.
  std::optional<FilePath> flash = FilePath::parse(u"C:\\Roaming\\Macromedia\\Flash Player\\#SharedObjects");
  std::optional<FilePath> silverlight = FilePath::parse(u"C:\\Local\\Microsoft\\Silverlight\\is");
  int reads = 0;

  // Each adder creates the missing parent folders first, so a test names only the leaves.
  void addDirectory(const std::u16string& path) { add(FilePath::parse(path), true, "", false); }
  void addFile(const std::u16string& path, const std::string& bytes = "") { add(FilePath::parse(path), false, bytes, false); }
  // An unreadable file exists and is listed like any other file; only read fails.
  void addUnreadableFile(const std::u16string& path) { add(FilePath::parse(path), false, "", true); }

  std::optional<FilePath> flashBase() override { return flash; }
  std::optional<FilePath> silverlightBase() override { return silverlight; }
  bool exists(const FilePath& path) override { return find(path) != nullptr; }
  bool isDirectory(const FilePath& path) override {
    const Entry* entry = find(path);
    return entry && entry->directory;
  }
  // Listing order is insertion order, because entries_ is scanned front to back for entries whose
  // parent equals the directory. A missing path or a file lists as empty.
  std::vector<FilePath> list(const FilePath& directory) override {
    std::vector<FilePath> result;
    for (const Entry& entry : entries_) {
      if (entry.path.parent() == directory) result.push_back(entry.path);
    }
    return result;
  }
  // The walk is depth first in listing order, recursing into every directory, and collects files
  // by exact last name.
  std::vector<FilePath> findFiles(const FilePath& start, std::u16string_view name) override {
    std::vector<FilePath> result;
    walk(start, name, result);
    return result;
  }
  // A missing or unreadable file raises IoError with code 5. The search logs it through its
  // InputOutputError handlers as "path: [5] Access is denied.".
  std::string read(const FilePath& file) override {
    ++reads;
    const Entry* entry = find(file);
    if (!entry || entry->unreadable) throw IoError(5, u"Access is denied.", file.text());
    return entry->bytes;
  }
  std::int64_t nowMillis() override { return kNow; }

 private:
  struct Entry {
    FilePath path;
    bool directory;
    std::string bytes;
    bool unreadable;
  };

  // Recurses up to the root (a parent with no components) before appending, and adds a parent only
  // if it is absent. So each folder enters entries_ before its first child, and folders list in
  // the order they were first mentioned.
  void add(const FilePath& path, bool directory, const std::string& bytes, bool unreadable) {
    if (std::optional<FilePath> parent = path.parent(); parent && !parent->components().empty() && !find(*parent)) {
      add(*parent, true, "", false);
    }
    entries_.push_back({path, directory, bytes, unreadable});
  }
  // A linear lookup that returns the first entry with an equal path.
  const Entry* find(const FilePath& path) const {
    for (const Entry& entry : entries_) {
      if (entry.path == path) return &entry;
    }
    return nullptr;
  }
  void walk(const FilePath& directory, std::u16string_view name, std::vector<FilePath>& result) {
    for (const FilePath& entry : list(directory)) {
      if (isDirectory(entry)) {
        walk(entry, name, result);
      } else if (entry.lastName() == name) {
        result.push_back(entry);
      }
    }
  }

  std::vector<Entry> entries_;
};

class AgreementSearchTest : public ::testing::Test {
 protected:
  // Each test starts with an empty log and captures everything the search logs.
  void SetUp() override {
    gLogged.clear();
    setLogHandler(keepLog);
  }
  // Removing the handler keeps later tests from logging into gLogged.
  void TearDown() override { setLogHandler(nullptr); }

  static constexpr char16_t kFlashBase[] = u"C:\\Roaming\\Macromedia\\Flash Player\\#SharedObjects";
  static constexpr char16_t kSilverBase[] = u"C:\\Local\\Microsoft\\Silverlight\\is";
  static constexpr char16_t kLocation[] = u"www.example.com/plugin/autoinstall/feroeula.swf";

  // A folder for the default location below the random folder.
  static std::u16string flashFolder(const std::u16string& random) {
    return std::u16string(kFlashBase) + u"\\" + random + u"\\www.example.com\\plugin\\autoinstall\\feroeula.swf";
  }
  static std::u16string silverRecord(const std::u16string& version, const std::u16string& timestamp) {
    return u"<root version=\"" + version + u"\" timestamp=\"" + timestamp + u"\"/>";
  }
  // A Silverlight site: its id.dat and one record folder per record (in order).
  void addSite(const std::u16string& site, const std::string& key, const std::vector<std::u16string>& records) {
    // The id.dat holds the key as raw bytes. Records go into r0, r1 and so on, each a directory
    // directly below the site folder, as checkSilverlight requires.
    std::u16string folder = std::u16string(kSilverBase) + u"\\" + site;
    files.addFile(folder + u"\\id.dat", key);
    int index = 0;
    for (const std::u16string& record : records) {
      files.addFile(folder + u"\\r" + toDecimal(index++) + u"\\feroeula.xml", toUtf8(record));
    }
  }

  FakeStoreFiles files;
};

// "#" is a candidate because its first '#' is also its last character. "a#b#" fails because its
// first '#' is not last. "feroeula_12#" meets both rules.
TEST(FlashRecordNameTest, CandidatesStartWithThePrefixOrEndAtTheirFirstHash) {
  struct Case {
    std::u16string name;
    bool candidate;
  } cases[] = {
      {u"feroeula_1_a.sol", true}, {u"feroeula_", true}, {u"feroeula_12#", true}, {u"part#", true},
      {u"#", true},                {u"a#b#", false},     {u"feroeula.sol", false}, {u"", false},
      {u"other.sol", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isFlashRecordCandidate(c.name), c.candidate) << toUtf8(c.name);
}

// For "feroeula_123.sol" the middle is "123", which has no '_'. "feroeula_1" and "feroeula_" are
// shorter than prefix plus extension, so their middle is empty. A limit equal to the timestamp
// makes the record stale, and stale records log nothing. "0x10" parses as 16, which is later than
// 15.
TEST_F(AgreementSearchTest, FlashRecordNamesGiveTheIdOfFreshRecordsAndLogMalformedOnes) {
  struct Case {
    std::u16string name;
    std::int64_t limit;
    std::optional<std::u16string> id;
    // The one line logged, group first; "" for none.
    std::u16string line;
  } cases[] = {
      {u"feroeula_1000_1004130.en.sol", 999, u"1004130.en", u""},
      // Strictly later than the limit.
      {u"feroeula_1000_1004130.en.sol", 1000, std::nullopt, u""},
      {u"feroeula_1000__x.sol", 999, u"_x", u""},
      {u"feroeula_-5_a.sol", -6, u"a", u""},
      // The installer's value parser reads the timestamp, with its hexadecimal form.
      {u"feroeula_0x10_a.sol", 15, u"a", u""},
      {u"feroeula_123.sol", 0, std::nullopt, u"flashcook|Flash cookie file format error: feroeula_123.sol"},
      {u"feroeula_.sol", 0, std::nullopt, u"flashcook|Flash cookie file format error: feroeula_.sol"},
      {u"feroeula_1", 0, std::nullopt, u"flashcook|Flash cookie file format error: feroeula_1"},
      {u"feroeula_", 0, std::nullopt, u"flashcook|Flash cookie file format error: feroeula_"},
      {u"other_1000_1.sol", 0, std::nullopt, u"flashcook|Flash cookie file format error: other_1000_1.sol"},
      // The underscore must lie before the extension.
      {u"feroeula_1000.s_l", 0, std::nullopt, u"flashcook|Flash cookie file format error: feroeula_1000.s_l"},
  };
  for (const Case& c : cases) {
    // Cleared for every case, because all cases share the fixture's log.
    gLogged.clear();
    EXPECT_EQ(flashRecordId(c.name, c.limit), c.id) << toUtf8(c.name);
    if (c.line.empty()) {
      EXPECT_TRUE(gLogged.empty()) << toUtf8(c.name) << "\n" << loggedText();
    } else {
      EXPECT_EQ(gLogged, std::vector<std::u16string>{c.line}) << loggedText();
    }
  }
}

TEST_F(AgreementSearchTest, TimestampErrorsAreLoggedWithTheParsersTextInTheirOwnGroup) {
  // Letters, empty text and a number beyond the int64 range all fail parseLong. The expected line
  // is built from the parser's own message, and the assertion makes sure each case really fails.
  for (std::u16string timestamp : {u"abc", u"", u"99999999999999999999"}) {
    gLogged.clear();
    std::u16string name = u"feroeula_" + timestamp + u"_1004130.en.sol";
    EXPECT_EQ(flashRecordId(name, 0), std::nullopt);
    std::u16string expected;
    try {
      parseLong(timestamp);
    } catch (const DataError& error) {
      expected = u"FlashCook|Flash cookie file format error: " + error.text();
    }
    ASSERT_FALSE(expected.empty()) << toUtf8(timestamp);
    EXPECT_EQ(gLogged, std::vector<std::u16string>{expected}) << loggedText();
  }
}

// Each case gets its own store. A record one hour in the future counts as fresh. For the stale
// case the only lines are the scan and the attempt: no found line and no error.
TEST_F(AgreementSearchTest, FlashCheckCountsRecordsYoungerThanADay) {
  struct Case {
    int hours;
    bool found;
  } cases[] = {{23, true}, {25, false}, {-1, true}};
  for (const Case& c : cases) {
    FakeStoreFiles store;
    store.addFile(flashFolder(u"RANDOM1") + u"\\feroeula_" + hoursAgo(c.hours) + u"_1004130.en.sol");
    gLogged.clear();
    std::optional<FoundAgreement> found = AgreementSearch(store).checkFlash(kLocation);
    if (c.found) {
      EXPECT_EQ(found, (FoundAgreement{u"1004130.en", u"installerflashcookie"})) << c.hours;
    } else {
      EXPECT_EQ(found, std::nullopt) << c.hours;
      // A stale record is ignored silently.
      EXPECT_EQ(gLogged, (std::vector<std::u16string>{
                             u"flashcook|Found random dir: " + std::u16string(kFlashBase) + u"\\RANDOM1",
                             u"flashcook|Trying domainAndPath: " + std::u16string(kLocation)}))
          << loggedText();
    }
  }
}

// "unrelated.sol" is no candidate and is skipped without a log line. The "abc" timestamp is logged
// once under the capitalized group, not under the lower-case one. The loop then goes on to the
// fresh record.
TEST_F(AgreementSearchTest, FlashCheckLogsTheRecordItFindsAndSkipsNonCandidates) {
  files.addFile(flashFolder(u"R") + u"\\unrelated.sol");
  files.addFile(flashFolder(u"R") + u"\\feroeula_abc_1004130.en.sol");
  files.addFile(flashFolder(u"R") + u"\\feroeula_" + hoursAgo(1) + u"_2.sol");
  EXPECT_EQ(AgreementSearch(files).checkFlash(kLocation), (FoundAgreement{u"2", u"installerflashcookie"}));
  EXPECT_EQ(loggedStartingWith(u"FlashCook|Flash cookie file format error: "), 1) << loggedText();
  EXPECT_EQ(loggedStartingWith(u"flashcook|Flash cookie file format error: "), 0) << loggedText();
  EXPECT_TRUE(logged(u"flashcook|Found eula version (2) in " + flashFolder(u"R") + u"\\feroeula_" + hoursAgo(1) +
                     u"_2.sol"))
      << loggedText();
}

TEST_F(AgreementSearchTest, FlashNamesSplitOverHashDirectoriesAreGluedBack) {
  std::u16string t = hoursAgo(2);
  struct Case {
    std::vector<std::u16string> files;  // below the location folder
    std::vector<std::u16string> directories;
    std::optional<std::u16string> id;
    std::vector<std::u16string> glueLines;
  } cases[] = {
      {{u"feroeula_" + t + u"_100#\\4130.en.sol"},
       {},
       u"1004130.en",
       {u"Flash cookie glueing back string: 'feroeula_" + t + u"_100' (added feroeula_" + t + u"_100)",
        u"Flash cookie glueing back string finished: 'feroeula_" + t + u"_1004130.en.sol' "}},
      // Split twice; only the first entry of each directory continues the name.
      {{u"feroeula_#\\" + t + u"_1#\\00.sol", u"feroeula_#\\zzz.sol"},
       {},
       u"100",
       {u"Flash cookie glueing back string: 'feroeula_' (added feroeula_)",
        u"Flash cookie glueing back string: 'feroeula_" + t + u"_1' (added " + t + u"_1)",
        u"Flash cookie glueing back string finished: 'feroeula_" + t + u"_100.sol' "}},
      // An empty directory ends the name where it stands.
      {{},
       {u"feroeula_" + t + u"_12345#"},
       u"1",
       {u"Flash cookie glueing back string: 'feroeula_" + t + u"_12345' (added feroeula_" + t + u"_12345)",
        u"Flash cookie glueing back string finished: 'feroeula_" + t + u"_12345' "}},
      // A file whose name ends with "#" adds nothing.
      {{u"feroeula_" + t + u"_1.sol#\\tail#"},
       {},
       u"1",
       {u"Flash cookie glueing back string: 'feroeula_" + t + u"_1.sol' (added feroeula_" + t + u"_1.sol)",
        u"Flash cookie glueing back string finished: 'feroeula_" + t + u"_1.sol' "}},
      // A directory "x#" below a "#" directory goes on gluing; a directory "y" ends it.
      {{u"fero#\\eula_#\\" + t + u"_abcde\\c.sol"},
       {},
       u"a",
       {u"Flash cookie glueing back string: 'fero' (added fero)",
        u"Flash cookie glueing back string: 'feroeula_' (added eula_)",
        u"Flash cookie glueing back string finished: 'feroeula_" + t + u"_abcde' "}},
  };
  // Traced: "feroeula_T_12345#" is empty, so the name stays "feroeula_T_12345" and flashRecordId
  // drops "2345", leaving the id "1". A file "tail#" adds nothing, which leaves
  // "feroeula_T_1.sol". The directory "T_abcde" ends the gluing with its name appended, and
  // dropping "bcde" leaves "a".
  for (const Case& c : cases) {
    FakeStoreFiles store;
    for (const std::u16string& file : c.files) store.addFile(flashFolder(u"R") + u"\\" + file);
    for (const std::u16string& directory : c.directories) store.addDirectory(flashFolder(u"R") + u"\\" + directory);
    gLogged.clear();
    std::optional<FoundAgreement> found = AgreementSearch(store).checkFlash(kLocation);
    EXPECT_EQ(found ? std::optional<std::u16string>(found->id) : std::nullopt, c.id) << loggedText();
    std::vector<std::u16string> glueLines;
    for (const std::u16string& line : gLogged) {
      // rfind with position 0 is a prefix test, and substr(10) removes "flashcook|".
      if (line.rfind(u"flashcook|Flash cookie glueing", 0) == 0) glueLines.push_back(line.substr(10));
    }
    EXPECT_EQ(glueLines, c.glueLines) << loggedText();
  }
}

// The found line names the first '#' directory, not the glued name or the file inside it.
TEST_F(AgreementSearchTest, FlashGluedRecordIsReportedWithThePathOfItsFirstDirectory) {
  std::u16string t = hoursAgo(2);
  files.addFile(flashFolder(u"R") + u"\\feroeula_" + t + u"_100#\\4130.en.sol");
  EXPECT_EQ(AgreementSearch(files).checkFlash(kLocation), (FoundAgreement{u"1004130.en", u"installerflashcookie"}));
  EXPECT_TRUE(logged(u"flashcook|Found eula version (1004130.en) in " + flashFolder(u"R") + u"\\feroeula_" + t +
                     u"_100#"))
      << loggedText();
}

// AAA holds only a stale record. EMPTY has no location folder, so the exists test skips it. BBB
// holds the first fresh record, so CCC is never read. The scan line still lists all four folders
// in listing order.
TEST_F(AgreementSearchTest, FlashCheckTakesTheFirstRandomFolderThatHoldsAFreshRecord) {
  files.addFile(flashFolder(u"AAA") + u"\\feroeula_" + hoursAgo(30) + u"_stale.sol");
  files.addDirectory(std::u16string(kFlashBase) + u"\\EMPTY");
  files.addFile(flashFolder(u"BBB") + u"\\feroeula_" + hoursAgo(3) + u"_second.sol");
  files.addFile(flashFolder(u"CCC") + u"\\feroeula_" + hoursAgo(1) + u"_third.sol");
  EXPECT_EQ(AgreementSearch(files).checkFlash(kLocation), (FoundAgreement{u"second", u"installerflashcookie"}));
  std::u16string base = kFlashBase;
  EXPECT_TRUE(logged(u"flashcook|Found random dir: " + base + u"\\AAA," + base + u"\\EMPTY," + base + u"\\BBB," + base +
                     u"\\CCC"))
      << loggedText();
}

// A known base that holds nothing lists as empty, which logs the same line as an unknown base. An
// absent location still scans before it gives up.
TEST_F(AgreementSearchTest, FlashCheckWithoutStoreOrLocationFindsNothing) {
  struct Case {
    bool baseKnown;
    std::optional<std::u16string> location;
    std::vector<std::u16string> lines;
  } cases[] = {
      {false, kLocation,
       {u"flashcook|No random code dir found.", u"flashcook|Trying domainAndPath: " + std::u16string(kLocation)}},
      {true, kLocation,
       {u"flashcook|No random code dir found.", u"flashcook|Trying domainAndPath: " + std::u16string(kLocation)}},
      {true, std::nullopt, {u"flashcook|No random code dir found.", u"flashcook|Trying domainAndPath: "}},
  };
  for (const Case& c : cases) {
    FakeStoreFiles store;
    if (!c.baseKnown) store.flash.reset();
    gLogged.clear();
    EXPECT_EQ(AgreementSearch(store).checkFlash(c.location), std::nullopt);
    EXPECT_EQ(gLogged, c.lines) << loggedText();
  }
}

// The key's case is folded but its text is compared exactly. A trailing slash, "https" or a
// different host therefore misses. "unrelated.txt" at the base is no id.dat and is ignored.
TEST_F(AgreementSearchTest, SilverlightSitesMatchTheLowerCasedKeyExactly) {
  struct Case {
    std::string key;
    std::u16string domain;
    bool found;
  } cases[] = {
      {"http://www.example.com", u"www.example.com", true},
      {"HTTP://WWW.EXAMPLE.COM", u"www.example.com", true},
      {"http://www.example.com", u"WWW.Example.COM", true},
      {"http://www.example.com/", u"www.example.com", false},
      {"https://www.example.com", u"www.example.com", false},
      {"http://www.example.com", u"example.com", false},
  };
  for (const Case& c : cases) {
    FakeStoreFiles store;
    store.addFile(std::u16string(kSilverBase) + u"\\unrelated.txt");
    std::u16string folder = std::u16string(kSilverBase) + u"\\s1\\site";
    store.addFile(folder + u"\\id.dat", c.key);
    store.addFile(folder + u"\\a\\feroeula.xml", toUtf8(silverRecord(u"1004130.en", hoursAgo(2))));
    std::optional<FoundAgreement> found = AgreementSearch(store).checkSilverlight(c.domain);
    if (c.found) {
      EXPECT_EQ(found, (FoundAgreement{u"1004130.en", u"installersilvercookie"})) << c.key;
    } else {
      EXPECT_EQ(found, std::nullopt) << c.key;
    }
  }
}

// The first record either fails or is stale, and the fresh second record must still be found. The
// expected line is a prefix because the parser's message follows it. The unreadable case checks
// the whole text, including the IoError's own message.
TEST_F(AgreementSearchTest, SilverlightRecordErrorsEndOnlyThatRecord) {
  std::u16string site = std::u16string(kSilverBase) + u"\\x\\site";
  struct Case {
    std::string content;  // of the first record; the second is always fresh
    bool unreadable;
    std::u16string line;  // expected prefix, "" for none
  } cases[] = {
      {"<root version=\"1\"/>", false, u"silvercook|Error parsing xmlFile at: " + site + u"\\r0\\feroeula.xml. "},
      {"<root timestamp=\"1\"/>", false, u"silvercook|Error parsing xmlFile at: " + site + u"\\r0\\feroeula.xml. "},
      {"<root version=\"1\" timestamp=\"12x\"/>", false,
       u"silvercook|Error parsing xmlFile at: " + site + u"\\r0\\feroeula.xml. "},
      {"<root version=\"1\" timestamp=\"1K\"/>", false,
       u"silvercook|Error parsing xmlFile at: " + site + u"\\r0\\feroeula.xml. "},
      {"<root version=\"1\"", false, u"silvercook|Error parsing xmlFile at: " + site + u"\\r0\\feroeula.xml. "},
      {"\xff\xfe<\x00", false, u"silvercook|Error parsing xmlFile at: " + site + u"\\r0\\feroeula.xml. "},
      {"", true, u"silvercook|Error reading xmlFile at: " + site + u"\\r0\\feroeula.xml. " + site +
                     u"\\r0\\feroeula.xml: [5] Access is denied."},
      // Stale: skipped silently.
      {toUtf8(silverRecord(u"1", hoursAgo(25))), false, u""},
  };
  for (const Case& c : cases) {
    FakeStoreFiles store;
    store.addFile(site + u"\\id.dat", "http://www.example.com");
    if (c.unreadable) {
      store.addUnreadableFile(site + u"\\r0\\feroeula.xml");
    } else {
      store.addFile(site + u"\\r0\\feroeula.xml", c.content);
    }
    store.addFile(site + u"\\r1\\feroeula.xml", toUtf8(silverRecord(u"2", hoursAgo(23))));
    gLogged.clear();
    EXPECT_EQ(AgreementSearch(store).checkSilverlight(u"www.example.com"),
              (FoundAgreement{u"2", u"installersilvercookie"}))
        << c.content;
    if (c.line.empty()) {
      EXPECT_EQ(loggedStartingWith(u"silvercook|Error"), 0) << loggedText();
    } else {
      EXPECT_EQ(loggedStartingWith(c.line), 1) << loggedText();
    }
    EXPECT_TRUE(logged(u"silvercook|Found eula version (2) in: " + site + u"\\r1\\feroeula.xml")) << loggedText();
  }
}

// id.dat files are found at any depth, and the unreadable one is logged and skipped. Three checks
// on one search show that the store is scanned once: the "Found dir" line appears a single time
// and comes first.
TEST_F(AgreementSearchTest, SilverlightScanLooksEverywhereForIdFilesAndSkipsUnreadableOnes) {
  std::u16string base = kSilverBase;
  files.addUnreadableFile(base + u"\\a\\id.dat");
  files.addFile(base + u"\\b\\c\\d\\id.dat", "http://other.example.com");
  files.addFile(base + u"\\b\\c\\d\\r\\feroeula.xml", toUtf8(silverRecord(u"other", hoursAgo(1))));
  files.addFile(base + u"\\e\\f\\id.dat", "http://www.example.com");
  // A record file that is a folder, and a record beside id.dat rather than below it, don't count.
  files.addDirectory(base + u"\\e\\f\\dir\\feroeula.xml");
  files.addFile(base + u"\\e\\f\\feroeula.xml", toUtf8(silverRecord(u"beside", hoursAgo(1))));
  files.addFile(base + u"\\e\\f\\z\\feroeula.xml", toUtf8(silverRecord(u"mine", hoursAgo(1))));
  AgreementSearch search(files);
  EXPECT_EQ(search.checkSilverlight(u"www.example.com"), (FoundAgreement{u"mine", u"installersilvercookie"}));
  EXPECT_EQ(search.checkSilverlight(u"other.example.com"), (FoundAgreement{u"other", u"installersilvercookie"}));
  EXPECT_EQ(search.checkSilverlight(u"third.example.com"), std::nullopt);
  EXPECT_EQ(gLogged.front(), u"silvercook|Found dir: " + base + u" exists:true");
  EXPECT_EQ(loggedStartingWith(u"silvercook|Found dir: "), 1) << "scanned once per search";
  EXPECT_TRUE(logged(u"silvercook|Error reading idFile at: " + base + u"\\a\\id.dat. " + base +
                     u"\\a\\id.dat: [5] Access is denied."))
      << loggedText();
}

// An unnamed base logs "(null)", and a named base that doesn't exist logs false. An absent domain
// still scans the store before finding nothing.
TEST_F(AgreementSearchTest, SilverlightCheckWithoutStoreOrDomainFindsNothing) {
  struct Case {
    std::optional<std::u16string> base;
    std::optional<std::u16string> domain;
    std::vector<std::u16string> lines;
  } cases[] = {
      {std::nullopt, u"www.example.com",
       {u"silvercook|Found dir: (null) exists:false", u"silvercook|Trying domain: www.example.com"}},
      {u"C:\\Nowhere", u"www.example.com",
       {u"silvercook|Found dir: C:\\Nowhere exists:false", u"silvercook|Trying domain: www.example.com"}},
      {std::u16string(kSilverBase), std::nullopt,
       {u"silvercook|Found dir: " + std::u16string(kSilverBase) + u" exists:true", u"silvercook|Trying domain: "}},
  };
  for (const Case& c : cases) {
    FakeStoreFiles store;
    store.addFile(std::u16string(kSilverBase) + u"\\s\\id.dat", "http://www.example.com");
    store.addFile(std::u16string(kSilverBase) + u"\\s\\r\\feroeula.xml", toUtf8(silverRecord(u"1", hoursAgo(1))));
    store.silverlight = c.base ? std::optional<FilePath>(FilePath::parse(*c.base)) : std::nullopt;
    gLogged.clear();
    EXPECT_EQ(AgreementSearch(store).checkSilverlight(c.domain), std::nullopt);
    EXPECT_EQ(gLogged, c.lines) << loggedText();
  }
}

// The second half checks that without a web host both checks still run and log an empty attempt.
TEST_F(AgreementSearchTest, DefaultChecksReportFlashFirstThenSilverlight) {
  files.addFile(flashFolder(u"R") + u"\\feroeula_" + hoursAgo(1) + u"_flash.sol");
  addSite(u"site", "http://www.example.com", {silverRecord(u"silver", hoursAgo(1))});
  EXPECT_EQ(findDefaultAgreements(files, u"www.example.com"),
            (std::vector<FoundAgreement>{{u"flash", u"installerflashcookie"}, {u"silver", u"installersilvercookie"}}));
  EXPECT_TRUE(logged(u"flashcook|Trying domainAndPath: www.example.com/plugin/autoinstall/feroeula.swf"))
      << loggedText();
  EXPECT_TRUE(logged(u"silvercook|Trying domain: www.example.com")) << loggedText();

  // Clearing the log here isolates the second search's lines.
  gLogged.clear();
  EXPECT_TRUE(findDefaultAgreements(files, std::nullopt).empty());
  EXPECT_TRUE(logged(u"flashcook|Trying domainAndPath: ")) << loggedText();
  EXPECT_TRUE(logged(u"silvercook|Trying domain: ")) << loggedText();
}

// Results follow document order. The <other> element, kind "web" and a check without a kind are
// ignored, and nobody.example.com has no site. Two "oph" checks log two attempts, yet each store
// is scanned only once.
TEST_F(AgreementSearchTest, TrustDocumentChecksRunInDocumentOrder) {
  files.addFile(flashFolder(u"R") + u"\\feroeula_" + hoursAgo(1) + u"_flash.sol");
  files.addFile(std::u16string(kFlashBase) + u"\\R\\other\\place\\feroeula_" + hoursAgo(1) + u"_place.sol");
  addSite(u"site", "http://www.example.com", {silverRecord(u"silver", hoursAgo(1))});
  XmlNodePtr trust = parseXml(std::u16string_view(
      u"<trust>"
      u"<check kind=\"silver\" domain=\"www.example.com\"/>"
      u"<check kind=\"oph\" directory=\"other/place\"/>"
      u"<other kind=\"oph\" directory=\"www.example.com/plugin/autoinstall/feroeula.swf\"/>"
      u"<check kind=\"web\" directory=\"www.example.com/plugin/autoinstall/feroeula.swf\"/>"
      u"<check directory=\"www.example.com/plugin/autoinstall/feroeula.swf\"/>"
      u"<check kind=\"oph\" directory=\"www.example.com/plugin/autoinstall/feroeula.swf\"/>"
      u"<check kind=\"silver\" domain=\"nobody.example.com\"/>"
      u"</trust>"));
  EXPECT_EQ(findTrustedAgreements(files, *trust), (std::vector<FoundAgreement>{{u"silver", u"installersilvercookie"},
                                                                                {u"place", u"installerflashcookie"},
                                                                                {u"flash", u"installerflashcookie"}}));
  EXPECT_EQ(loggedStartingWith(u"flashcook|Found random dir: "), 1) << loggedText();
  EXPECT_EQ(loggedStartingWith(u"silvercook|Found dir: "), 1) << loggedText();
  EXPECT_EQ(loggedStartingWith(u"flashcook|Trying domainAndPath: "), 2) << loggedText();
}

// An attribute that belongs to the other kind does not count. Each missing-attribute line comes
// before its store's scan line, because it is logged before the check runs.
TEST_F(AgreementSearchTest, TrustChecksWithoutTheirAttributeLogTheNodeAndFindNothing) {
  files.addFile(flashFolder(u"R") + u"\\feroeula_" + hoursAgo(1) + u"_flash.sol");
  addSite(u"site", "http://www.example.com", {silverRecord(u"silver", hoursAgo(1))});
  XmlNodePtr trust = parseXml(std::u16string_view(u"<trust><check kind=\"oph\" domain=\"www.example.com\"/>"
                                                  u"<check kind=\"silver\" directory=\"x\"/></trust>"));
  EXPECT_TRUE(findTrustedAgreements(files, *trust).empty());
  const XmlNodePtr& oph = trust->children()[0];
  const XmlNodePtr& silver = trust->children()[1];
  EXPECT_EQ(gLogged, (std::vector<std::u16string>{
                         u"flashcook|No directory attribute in flash cookie node " + oph->toCompactString(),
                         u"flashcook|Found random dir: " + std::u16string(kFlashBase) + u"\\R",
                         u"flashcook|Trying domainAndPath: ",
                         u"silvercook|No domain attribute in silverlight cookie node " + silver->toCompactString(),
                         u"silvercook|Found dir: " + std::u16string(kSilverBase) + u" exists:true",
                         u"silvercook|Trying domain: ",
                     }))
      << loggedText();
}

// A document with only Silverlight checks never scans Flash, so no flashcook line appears.
TEST_F(AgreementSearchTest, SearchesScanOnlyTheStoresTheirChecksNeed) {
  addSite(u"site", "http://www.example.com", {silverRecord(u"silver", hoursAgo(1))});
  XmlNodePtr trust =
      parseXml(std::u16string_view(u"<trust><check kind=\"silver\" domain=\"www.example.com\"/></trust>"));
  EXPECT_EQ(findTrustedAgreements(files, *trust),
            (std::vector<FoundAgreement>{{u"silver", u"installersilvercookie"}}));
  EXPECT_EQ(loggedStartingWith(u"flashcook|"), 0) << loggedText();
}

}  // namespace
}  // namespace fero
