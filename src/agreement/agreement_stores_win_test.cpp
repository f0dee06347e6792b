/*
 * Runs the agreement search against real Flash and Silverlight store folders that the tests build
 * under the current profile's roaming and local application-data folders. The fixture deletes both
 * store roots before and after each test. It also removes, deepest first, each parent folder it
 * had to create. A log handler collects every logged line in gLogged, so a test can check what the
 * search reported as well as what it found. Flash records are encoded in file names that hold a
 * millisecond timestamp and a version. Silverlight records are small XML files under a site whose
 * id.dat names the site.
 */
#include "agreement/agreement_stores_win.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "agreement/agreement_test_support.h"
#include "base/files.h"
#include "base/files_test_support.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/xml_reader.h"

namespace fero {
namespace {

using namespace agreement_test;

// Gives the millisecond timestamp, as decimal text, for the given number of hours before now; for
// example, 23 gives now minus 82'800'000.
std::u16string hoursAgo(int hours) { return toDecimal(nowMillis() - std::int64_t{hours} * 3'600'000); }

// Builds a Silverlight record; passing nullopt leaves out the timestamp attribute entirely, and
// the search then logs a parse error.
std::u16string silverRecord(const std::u16string& version, const std::optional<std::u16string>& timestamp) {
  return u"<?xml version=\"1.0\"?>\n<eula version=\"" + version + u"\"" +
         (timestamp ? u" timestamp=\"" + *timestamp + u"\"" : u"") + u"/>\n";
}

constexpr char16_t kHost[] = u"www.example.com";
constexpr char16_t kLocation[] = u"www.example.com/plugin/autoinstall/feroeula.swf";

SetupConfig configWithHost() {
  SetupConfig config;
  config.settings[u"WebHost"] = kHost;
  return config;
}

// Lays out the Flash and Silverlight stores in the real profile folders of the test prefix and
// removes them, and every folder it had to create for them, afterwards.
class AgreementStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These folders are resolved with a null token, and they are the ones the search is expected
    // to reach for a default UserContext.
    std::optional<FilePath> roaming = shellFolder(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT);
    std::optional<FilePath> local = shellFolder(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT);
    ASSERT_TRUE(roaming && local);
    flashBase_ = roaming->join(u"Macromedia\\Flash Player\\#SharedObjects");
    silverBase_ = local->join(u"Microsoft\\Silverlight\\is");
    // Left over from an interrupted run: the test prefix's profile holds no real stores.
    test::removeTree(flashBase_);
    test::removeTree(silverBase_);
    gLogged.clear();
    setLogHandler(keepLog);
  }
  void TearDown() override {
    setLogHandler(nullptr);
    test::removeTree(flashBase_);
    test::removeTree(silverBase_);
    // Created folders are deleted newest first, so each child goes before the parent it was made
    // under.
    for (auto created = created_.rbegin(); created != created_.rend(); ++created) deleteEntry(*created);
  }

  // Creates missing ancestors first and records only the folders it actually made, so TearDown
  // leaves folders that already existed in the profile in place.
  void makeDirectories(const FilePath& path) {
    if (isDirectory(path)) return;
    if (std::optional<FilePath> parent = path.parent()) makeDirectories(*parent);
    ASSERT_TRUE(makeDirectory(path)) << toUtf8(path.text());
    created_.push_back(path);
  }
  void writeFile(const FilePath& path, const std::string& bytes) {
    // The path must have a parent; the folders on the way to it are made on demand.
    makeDirectories(*path.parent());
    test::writeFile(path, bytes);
  }
  FilePath flashFolder(const std::u16string& random) { return flashBase_.join(random).join(kLocation); }
  // Sites sit in the s subfolder of a fixed store folder below the Silverlight root.
  FilePath siteFolder(const std::u16string& site) { return silverBase_.join(u"1b2c3d4e.f5g\\s\\" + site); }
  // A site with its id.dat; the record folders are made by the caller.
  FilePath addSite(const std::u16string& site, const std::string& key) {
    FilePath folder = siteFolder(site);
    writeFile(folder.join(u"id.dat"), key);
    return folder;
  }

  // Two record folders in the site, and the record file of each in listing order, the order in
  // which the search tries them.
  std::vector<FilePath> recordFiles(const FilePath& site) {
    makeDirectories(site.join(u"aaaa"));
    makeDirectories(site.join(u"bbbb"));
    std::vector<FilePath> files;
    for (const std::u16string& name : listNames(site, [](const std::u16string& entry) { return entry != u"id.dat"; })) {
      files.push_back(site.join(name).join(u"feroeula.xml"));
    }
    return files;
  }

  FilePath flashBase_;
  FilePath silverBase_;
  std::vector<FilePath> created_;
};

TEST_F(AgreementStoresTest, FlashRecordsCountForADay) {
  struct Case {
    int hours;
    bool found;
  } cases[] = {{23, true}, {25, false}};
  // 23 hours lies inside the one-day window and 25 lies outside it.
  for (const Case& c : cases) {
    // The store is cleared on each round so the 25-hour file does not sit beside the 23-hour one.
    test::removeTree(flashBase_);
    // Only the file name matters: feroeula_, the timestamp, an underscore, then the version the
    // search reports, 1004130.en, before .sol.
    writeFile(flashFolder(u"K7QX2PLM").join(u"feroeula_" + hoursAgo(c.hours) + u"_1004130.en.sol"), "");
    gLogged.clear();
    std::vector<FoundAgreement> found = findPreaccepted(UserContext{}, configWithHost());
    if (c.found) {
      EXPECT_EQ(found, (std::vector<FoundAgreement>{{u"1004130.en", u"installerflashcookie"}})) << c.hours;
    } else {
      EXPECT_TRUE(found.empty()) << c.hours;
    }
    // Either way, the first log line names the random folder, and an expired record is not logged
    // as a Flash cookie problem.
    EXPECT_EQ(gLogged.front(), u"flashcook|Found random dir: " + flashBase_.join(u"K7QX2PLM").text()) << loggedText();
    EXPECT_EQ(loggedStartingWith(u"flashcook|Flash cookie"), 0) << loggedText();
  }
}

TEST_F(AgreementStoresTest, MalformedFlashNamesAreLoggedAndSplitNamesGlued) {
  std::u16string t = hoursAgo(2);
  FilePath folder = flashFolder(u"R4ND0M");
  XmlNodePtr trust = parseXml(std::u16string_view(u"<trust><check kind=\"oph\" directory=\"" +
                                                  std::u16string(kLocation) + u"\"/></trust>"));
  // A non-numeric timestamp and a name with no version part each produce a format-error line and
  // no agreement.
  writeFile(folder.join(u"feroeula_abc_1004130.en.sol"), "");
  writeFile(folder.join(u"feroeula_123.sol"), "");
  EXPECT_TRUE(findPreacceptedFromTrust(UserContext{}, trust).empty());
  EXPECT_EQ(loggedStartingWith(u"FlashCook|Flash cookie file format error: \nBad long 'abc'"), 1) << loggedText();
  EXPECT_EQ(loggedStartingWith(u"flashcook|Flash cookie file format error: feroeula_123.sol"), 1) << loggedText();

  // The backslash makes feroeula_<t>_100# a folder holding 4130.en.sol. The search glues the
  // pieces back together without the # into feroeula_<t>_1004130.en.sol and reports 1004130.en.
  writeFile(folder.join(u"feroeula_" + t + u"_100#\\4130.en.sol"), "");
  // The two malformed files are still present; only the lines logged for this search are checked.
  gLogged.clear();
  EXPECT_EQ(findPreacceptedFromTrust(UserContext{}, trust),
            (std::vector<FoundAgreement>{{u"1004130.en", u"installerflashcookie"}}));
  EXPECT_EQ(loggedStartingWith(u"flashcook|Flash cookie glueing back string: 'feroeula_" + t + u"_100' (added feroeula_" +
                               t + u"_100)"),
            1)
      << loggedText();
  EXPECT_EQ(loggedStartingWith(u"flashcook|Flash cookie glueing back string finished: 'feroeula_" + t +
                               u"_1004130.en.sol' "),
            1)
      << loggedText();
  // The logged path is the folder in which the glued name began.
  EXPECT_EQ(loggedStartingWith(u"flashcook|Found eula version (1004130.en) in " +
                               folder.join(u"feroeula_" + t + u"_100#").text()),
            1)
      << loggedText();
}

TEST_F(AgreementStoresTest, TheFirstRandomFolderInListingOrderWins) {
  writeFile(flashFolder(u"AB12CD34").join(u"feroeula_" + hoursAgo(1) + u"_first.sol"), "");
  writeFile(flashFolder(u"ZZ98YY76").join(u"feroeula_" + hoursAgo(1) + u"_second.sol"), "");
  // Listing order is read from the disk rather than assumed to be alphabetical, and the winner is
  // the record in whichever folder lists first.
  std::vector<std::u16string> order = listNames(flashBase_);
  ASSERT_EQ(order.size(), 2u);
  std::u16string winner = order.front() == u"AB12CD34" ? u"first" : u"second";
  EXPECT_EQ(findPreaccepted(UserContext{}, configWithHost()),
            (std::vector<FoundAgreement>{{winner, u"installerflashcookie"}}));
  // Every random folder found is logged on one line, separated by commas in listing order.
  EXPECT_EQ(gLogged.front(), u"flashcook|Found random dir: " + flashBase_.join(order[0]).text() + u"," +
                                 flashBase_.join(order[1]).text())
      << loggedText();
}

TEST_F(AgreementStoresTest, SilverlightSiteKeysIgnoreCaseButNotATrailingSlash) {
  struct Case {
    std::string key;
    bool found;
  } cases[] = {{"HTTP://WWW.EXAMPLE.COM", true}, {"http://www.example.com/", false}};
  for (const Case& c : cases) {
    test::removeTree(silverBase_);
    FilePath site = addSite(u"site", c.key);
    // The record lies in a record folder named f directly under the site.
    writeFile(site.join(u"f\\feroeula.xml"), toUtf8(silverRecord(u"1004130.en", hoursAgo(1))));
    gLogged.clear();
    std::vector<FoundAgreement> found = findPreacceptedFromTrust(
        UserContext{}, parseXml(std::u16string_view(u"<trust><check kind=\"silver\" domain=\"www.example.com\"/></trust>")));
    if (c.found) {
      EXPECT_EQ(found, (std::vector<FoundAgreement>{{u"1004130.en", u"installersilvercookie"}})) << c.key;
      EXPECT_EQ(loggedStartingWith(u"silvercook|Found eula version (1004130.en) in: " +
                                   site.join(u"f\\feroeula.xml").text()),
                1)
          << loggedText();
    } else {
      EXPECT_TRUE(found.empty()) << c.key;
    }
    // The store root is logged first whether or not a site matches.
    EXPECT_EQ(gLogged.front(), u"silvercook|Found dir: " + silverBase_.text() + u" exists:true") << loggedText();
  }
}

TEST_F(AgreementStoresTest, ASilverlightRecordWithoutTimestampIsLoggedAndTheSearchGoesOn) {
  std::vector<FilePath> records = recordFiles(addSite(u"site", "http://www.example.com"));
  ASSERT_EQ(records.size(), 2u);
  FilePath broken = records[0];
  // The first record in listing order lacks a timestamp, so it must be skipped for the second one
  // to be found.
  writeFile(broken, toUtf8(silverRecord(u"broken", std::nullopt)));
  writeFile(records[1], toUtf8(silverRecord(u"good", hoursAgo(3))));
  EXPECT_EQ(findPreaccepted(UserContext{}, configWithHost()),
            (std::vector<FoundAgreement>{{u"good", u"installersilvercookie"}}));
  EXPECT_EQ(loggedStartingWith(u"silvercook|Error parsing xmlFile at: " + broken.text() + u". "), 1) << loggedText();
  // The default checks also search Flash, which has no random folder here, and they log that.
  EXPECT_EQ(loggedStartingWith(u"flashcook|No random code dir found."), 1) << loggedText();
}

// Store files are read up to a bound: a larger one is malformed, however well it would parse.
TEST_F(AgreementStoresTest, StoreFilesLargerThanTheBoundAreMalformed) {
  // Each oversized store file holds this many bytes of padding plus its real content, so it always
  // exceeds the bound.
  const std::string padding(kAgreementStoreFileLimit, ' ');
  // An oversized id.dat makes the whole site unreadable, so its otherwise valid hugesite record is
  // never reported.
  FilePath hugeSite = addSite(u"huge", "http://www.example.com" + padding);
  writeFile(hugeSite.join(u"f\\feroeula.xml"), toUtf8(silverRecord(u"hugesite", hoursAgo(1))));
  std::vector<FilePath> records = recordFiles(addSite(u"site", "http://www.example.com"));
  ASSERT_EQ(records.size(), 2u);
  FilePath huge = records[0];
  // Written as raw bytes, so the huge record would be valid XML if it were read in full.
  writeFile(huge, "<eula version=\"huge\" timestamp=\"" + toUtf8(hoursAgo(1)) + "\" pad=\"" + padding + "\"/>");
  writeFile(records[1], toUtf8(silverRecord(u"good", hoursAgo(1))));
  EXPECT_EQ(findPreaccepted(UserContext{}, configWithHost()),
            (std::vector<FoundAgreement>{{u"good", u"installersilvercookie"}}));
  // The expected messages give the bound as 1048576 bytes after the file path.
  EXPECT_EQ(loggedStartingWith(u"silvercook|Error parsing xmlFile at: " + huge.text() + u". " + huge.text() +
                               u": more than 1048576 bytes"),
            1)
      << loggedText();
  FilePath hugeId = hugeSite.join(u"id.dat");
  EXPECT_EQ(loggedStartingWith(u"silvercook|Error reading idFile at: " + hugeId.text() + u". " + hugeId.text() +
                               u": more than 1048576 bytes"),
            1)
      << loggedText();
}

TEST_F(AgreementStoresTest, AnOphCheckWithoutDirectoryLogsTwoLinesAndFindsNothing) {
  writeFile(flashFolder(u"R").join(u"feroeula_" + hoursAgo(1) + u"_1.sol"), "");
  // A check of kind oph with no directory attribute still runs, with an empty path.
  XmlNodePtr trust = parseXml(std::u16string_view(u"<trust><check kind=\"oph\"/></trust>"));
  EXPECT_TRUE(findPreacceptedFromTrust(UserContext{}, trust).empty());
  // Exactly three lines are logged: the missing attribute, the random folder, and the attempt with
  // the empty path, which matches no record.
  EXPECT_EQ(gLogged, (std::vector<std::u16string>{
                         u"flashcook|No directory attribute in flash cookie node " + trust->children()[0]->toCompactString(),
                         u"flashcook|Found random dir: " + flashBase_.join(u"R").text(),
                         u"flashcook|Trying domainAndPath: ",
                     }))
      << loggedText();
  // A null trust document returns no agreements.
  EXPECT_TRUE(findPreacceptedFromTrust(UserContext{}, nullptr).empty());
}

TEST_F(AgreementStoresTest, BothStoresGiveTwoAgreementsFlashFirst) {
  writeFile(flashFolder(u"R").join(u"feroeula_" + hoursAgo(1) + u"_flash.en.sol"), "");
  FilePath site = addSite(u"site", "http://www.example.com");
  writeFile(site.join(u"f\\feroeula.xml"), toUtf8(silverRecord(u"silver.en", hoursAgo(1))));
  // Flash agreements come before Silverlight ones in the result.
  EXPECT_EQ(findPreaccepted(UserContext{}, configWithHost()),
            (std::vector<FoundAgreement>{{u"flash.en", u"installerflashcookie"},
                                         {u"silver.en", u"installersilvercookie"}}));
  // Without a web host the default checks have nothing to look for.
  EXPECT_TRUE(findPreaccepted(UserContext{}, SetupConfig{}).empty());
}

}  // namespace
}  // namespace fero
