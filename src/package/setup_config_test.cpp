/*
 * Tests the package configuration in both directions: encodePackageConfig and decodePackageConfig
 * round trip and lay the header out byte for byte. parseSetupConfig chooses the language and
 * agreement for a user's LANGID, resolves the dialog texts, and refuses malformed or truncated
 * data and names that aren't plain. It also covers the install record's shortcut names and
 * webDomain. Most tests start from shippedLikeConfig and change one part before encoding it.
 */
#include "package/setup_config.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/utf8.h"
#include "base/xml_reader.h"
#include "package/package_test_support.h"

namespace fero {
namespace {

using package_test::shippedLikeConfig;

// Writes each value as a single byte, to spell out expected layouts.
ByteArray bytesOf(std::initializer_list<int> values) {
  FeroBuffer out;
  for (int v : values) out.writeByte(v);
  return out.readAll();
}

TEST(PackageConfig, TheInstallRecordKeepsEachSetOfShortcutNamesOnce) {
  const std::vector<ShortcutNameSet> sets = {{u"Ferovane %1", u"Licence %1", u"Uninstall %1"},
                                             {u"Ferovane %1", u"Lizenz %1", u"Deinstallieren %1"},
                                             {u"Ferovane %1", u"Licence %1", u"Uninstall %1"}};
  XmlNode record(u"e");
  record.setAttribute(u"InstallDir", u"C:\\x");
  recordShortcutNames(record, sets);
  // The third set equals the first, so only two Shortcuts children are written, and reading them
  // back gives the first two sets in order.
  EXPECT_EQ(record.children().size(), 2u);
  EXPECT_EQ(recordedShortcutNames(record, u"Beta"), std::vector<ShortcutNameSet>(sets.begin(), sets.begin() + 2));
  EXPECT_TRUE(recordedShortcutNames(XmlNode(u"e"), u"").empty()) << "a record of an installation without names";
}

TEST(PackageConfig, RecordedShortcutNamesThatNameNoPlainFileAreRefused) {
  struct Case {
    const char* name;
    const char16_t* record;
  };
  // Each record has at least one name that escapes its folder, formats to "..", is empty, names a
  // drive or is missing, and one bad set spoils a record that also holds a good one.
  const Case cases[] = {
      {"climbs out of the folder", u"<e><Shortcuts Product='..\\..\\Desktop\\x' License='a' Uninstall='b'/></e>"},
      {"formats to ..", u"<e><Shortcuts Product='a' License='..%1' Uninstall='b'/></e>"},
      {"empty", u"<e><Shortcuts Product='a' License='b' Uninstall=''/></e>"},
      {"a drive", u"<e><Shortcuts Product='C:x' License='b' Uninstall='c'/></e>"},
      {"a name missing", u"<e><Shortcuts Product='a' License='b'/></e>"},
      {"one good set, one bad", u"<e><Shortcuts Product='a' License='b' Uninstall='c'/>"
                                u"<Shortcuts Product='/a' License='b' Uninstall='c'/></e>"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(recordedShortcutNames(*parseXml(std::u16string_view(c.record)), u""), DataError) << c.name;
  }
}

TEST(PackageConfig, EncodedConfigDecodesToTheSame) {
  PackageConfig config = shippedLikeConfig();
  // The optional header fields and a non-ASCII message are set so that the round trip covers them
  // too.
  config.header.afterInstall = u"-open:start";
  config.header.customIcon = true;
  config.header.silverlightOffer = true;
  config.languages[0].messages[u"EulaTitle"] = u"\u6700\u7ec8\u7528\u6237\u8bb8\u53ef\u534f\u8bae%1";
  EXPECT_EQ(decodePackageConfig(encodePackageConfig(config)), config);

  PackageConfig bare;
  // A config with one language and nothing else must also survive the round trip.
  bare.languages.push_back({u"en", u"en", {0x0409}, {}});
  EXPECT_EQ(decodePackageConfig(encodePackageConfig(bare)), bare);
}

TEST(PackageConfig, HeaderLayoutIsByteExact) {
  PackageConfig config;
  config.header.group = u"G";
  config.header.launcherExe = u"L";
  config.header.defaultLanguage = u"en";
  config.header.settings = {{u"k", u"v"}};
  // The header length 34 counts group (4+1), launcher (4+1), the after-install flag (1), the
  // default language (4+2), three flags (3), the settings count (4) and one pair (5+5), and
  // excludes itself; the nine and eight zero bytes after it are the counts and the trust flag
  // outside the header.
  ByteArray bytes = encodePackageConfig(config);
  // Without an after-install string the default language follows its flag directly.
  ByteArray expected = bytesOf({0, 0, 0, 34,                            // header length
                                0, 0, 0, 1, 'G', 0, 0, 0, 1, 'L', 0,    // group, launcher, no after-install
                                0, 0, 0, 2, 'e', 'n', 0, 0, 0,          // default language, three flags
                                0, 0, 0, 1, 0, 0, 0, 1, 'k', 0, 0, 0, 1, 'v',
                                0, 0, 0, 0, 0, 0, 0, 0, 0,              // no languages, agreements, trust
                                0, 0, 0, 0, 0, 0, 0, 0});               // no shortcut sets, programs
  EXPECT_EQ(bytes.view(), expected.view());
}

TEST(PackageConfig, LongerHeaderBlockIsSkipped) {
  PackageConfig config = shippedLikeConfig();
  FeroBuffer original(encodePackageConfig(config));
  // Declares three more header bytes than the encoder wrote and appends them after the header; the
  // decoder must skip to the declared end and read the rest unchanged.
  std::int32_t length = original.readInt();
  FeroBuffer padded;
  padded.writeInt(length + 3);
  padded.write(original.readBytes(length));
  padded.write(std::string_view("xyz"));
  padded.write(original.readAll());
  EXPECT_EQ(decodePackageConfig(padded.readAll()), config);
}

TEST(SetupConfig, ReadsTheChosenLanguageAndItsAgreement) {
  PackageConfig package = shippedLikeConfig();
  // LANGID 0x0407 selects the language with code "de", the sixth record, and its agreement; the
  // support messages carry the language code as a prefix, and the title is formatted with the
  // group.
  SetupConfig config = parseSetupConfig(encodePackageConfig(package), true, 0x0407);
  EXPECT_EQ(config.group, u"TEST");
  EXPECT_EQ(config.launcherExe, u"FerovaneClient.exe");
  EXPECT_FALSE(config.afterInstall.has_value());
  EXPECT_TRUE(config.promptAfterUninstall);
  EXPECT_EQ(config.settings, package.header.settings);
  EXPECT_EQ(config.languageCode, u"de");
  EXPECT_EQ(config.messages, package.languages[5].messages);
  // eulaTexts keeps every agreement of the package, not only the chosen one.
  EXPECT_EQ(config.eulaTexts.size(), 7u);
  EXPECT_EQ(config.selectedEula.id, u"1004130.de");
  EXPECT_EQ(config.selectedEula.rtfText, u"{\\rtf1 licence de}");
  EXPECT_EQ(config.selectedEula.title, u"de:EulaTitleTEST");
  EXPECT_EQ(config.selectedEula.description, u"de:EulaDescp");
  EXPECT_EQ(config.selectedEula.acceptLabel, u"de:EulaAcceptButton");
  EXPECT_EQ(config.selectedEula.declineLabel, u"de:EulaRejectButton");
  EXPECT_EQ(config.selectedEula.acceptButtonWidth, 40);
  EXPECT_EQ(config.selectedEula.declineButtonWidth, 40);
  ASSERT_TRUE(config.trustDocument);
  EXPECT_EQ(config.trustDocument->name(), u"preacceptedeula");
  EXPECT_EQ(config.shortcutNameSets, package.shortcutNameSets);
  EXPECT_EQ(config.extraProgramNames, package.extraProgramNames);
  EXPECT_FALSE(config.installDir.has_value());
  EXPECT_TRUE(config.silent);
}

TEST(SetupConfig, AgreementOfTheEulaLanguage) {
  struct Case {
    std::uint16_t user;
    const char16_t* code;
    const char16_t* eula;
  };
  // A language's agreement language can differ from its code: Danish takes the English agreement.
  const Case cases[] = {{0x0406, u"da", u"1004130.en"}, {0x0C04, u"zht", u"1004130.zht"}, {0x0416, u"pt", u"1004130.pt"}};
  for (const Case& c : cases) {
    // Each case re-encodes the same package and varies only the user's LANGID.
    SetupConfig config = parseSetupConfig(encodePackageConfig(shippedLikeConfig()), false, c.user);
    EXPECT_EQ(config.languageCode, c.code);
    EXPECT_EQ(config.selectedEula.id, c.eula);
  }
}

TEST(SetupConfig, LaterAgreementOfTheSameLanguageWins) {
  PackageConfig package = shippedLikeConfig();
  package.agreements.push_back({u"en", u"2000000.en", u"{\\rtf1 newer}"});
  SetupConfig config = parseSetupConfig(encodePackageConfig(package), false, 0x0409);
  EXPECT_EQ(config.selectedEula.id, u"2000000.en");
  // Both agreements stay in eulaTexts; only the selection takes the later one.
  EXPECT_EQ(config.eulaTexts.count(u"1004130.en"), 1u);
  EXPECT_EQ(config.eulaTexts.count(u"2000000.en"), 1u);
}

TEST(SetupConfig, MissingTranslationsShowTheKey) {
  PackageConfig package = shippedLikeConfig();
  package.languages[9].messages.erase(u"EulaTitle");
  SetupConfig config = parseSetupConfig(encodePackageConfig(package), false, 0x0409);
  // Without the message, the title shows its key and the group instead.
  EXPECT_EQ(config.selectedEula.title, u"EulaTitle TEST");
}

TEST(SetupConfig, WithoutTrustDocumentTheCountsFollowTheFlag) {
  PackageConfig package = shippedLikeConfig();
  package.trustDocument.reset();
  // With the trust flag off, the shortcut set count follows it directly and both sets are still
  // read.
  SetupConfig config = parseSetupConfig(encodePackageConfig(package), false, 0x0409);
  EXPECT_FALSE(config.trustDocument);
  EXPECT_EQ(config.shortcutNameSets.size(), 2u);
}

TEST(SetupConfig, MalformedResourcesRaiseDataErrors) {
  struct Case {
    const char* name;
    void (*change)(PackageConfig&);
    const char16_t* message;  // nullptr: only the kind is checked
  };
  // Erasing agreements[5] leaves no agreement for the agreement language of the language 0x0409
  // picks; 1033 in the messages is 0x0409 in decimal.
  const Case cases[] = {
      {"no eula for the chosen language",
       [](PackageConfig& c) { c.agreements.erase(c.agreements.begin() + 5); }, u"No eula found"},
      {"no agreements at all", [](PackageConfig& c) { c.agreements.clear(); }, u"No eula found"},
      {"no language ids", [](PackageConfig& c) { for (auto& l : c.languages) l.langIds.clear(); },
       u"Found no language for language num 1033"},
      {"no languages", [](PackageConfig& c) { c.languages.clear(); }, u"Found no language for language num 1033"},
      {"broken trust document", [](PackageConfig& c) { c.trustDocument = u"<preacceptedeula><check>"; }, nullptr},
      // Names that would climb out of the folders they name, or give one group another's names.
      {"group naming a path", [](PackageConfig& c) { c.header.group = u"\\..\\..\\Desktop"; },
       u"Configuration: the group \\..\\..\\Desktop must be empty or letters and digits starting with a letter"},
      {"group starting with a digit", [](PackageConfig& c) { c.header.group = u"1"; },
       u"Configuration: the group 1 must be empty or letters and digits starting with a letter"},
      {"group with a blank", [](PackageConfig& c) { c.header.group = u"A B"; }, nullptr},
      {"shortcut name ..", [](PackageConfig& c) { c.shortcutNameSets[1].licenseName = u".."; },
       u"Configuration: the shortcut name .. gives \"..\", which names no file"},
      {"shortcut name .", [](PackageConfig& c) { c.shortcutNameSets[0].productName = u"."; }, nullptr},
      {"empty shortcut name", [](PackageConfig& c) { c.shortcutNameSets[0].uninstallName = u""; }, nullptr},
      {"shortcut name that formats to ..", [](PackageConfig& c) { c.shortcutNameSets[0].productName = u"..%2"; },
       nullptr},
      {"shortcut name with a backslash", [](PackageConfig& c) { c.shortcutNameSets[0].licenseName = u"..\\x"; },
       u"Configuration: the shortcut name ..\\x holds \"\\\", \"/\" or \":\""},
      {"shortcut name with a slash", [](PackageConfig& c) { c.shortcutNameSets[0].licenseName = u"a/b"; }, nullptr},
      {"shortcut name with a colon", [](PackageConfig& c) { c.shortcutNameSets[0].licenseName = u"C:x"; }, nullptr},
      {"shortcut message of the chosen language",
       [](PackageConfig& c) { c.languages[9].messages[u"StartMenuUninstall"] = u"..\\..\\Uninstall%1"; }, nullptr},
      {"product message of the chosen language",
       [](PackageConfig& c) { c.languages[9].messages[u"ProductName"] = u".."; }, nullptr},
  };
  for (const Case& c : cases) {
    PackageConfig package = shippedLikeConfig();
    // Each case starts from a fresh package, so changes don't accumulate.
    c.change(package);
    try {
      parseSetupConfig(encodePackageConfig(package), false, 0x0409);
      // Reaching here means the change was accepted; any error other than DataError escapes and
      // fails the test too.
      ADD_FAILURE() << c.name;
    } catch (const DataError& error) {
      if (c.message) {
        EXPECT_EQ(error.text(), c.message) << c.name;
      }
    }
  }
}

TEST(SetupConfig, PlainGroupsAndShortcutNamesAreAccepted) {
  struct Case {
    const char16_t* group;
    ShortcutNameSet names;
  };
  // An empty group, a doubled % and dots inside or before a name are all accepted.
  const Case cases[] = {
      {u"", {u"Product%1", u"License", u"Uninstall Product%1"}},
      {u"HEAD", {u"Product%1", u"100%% License", u"%1"}},
      {u"a2b3", {u"Product %1 (beta)", u"...License", u"Uninstall.Product%1"}},
  };
  for (const Case& c : cases) {
    PackageConfig package = shippedLikeConfig();
    package.header.group = c.group;
    package.shortcutNameSets = {c.names};
    SetupConfig config = parseSetupConfig(encodePackageConfig(package), false, 0x0409);
    // The group reads back unchanged when it passes the checks.
    EXPECT_EQ(config.group, c.group);
  }
}

TEST(SetupConfig, BrokenTrustDocumentIsAParseError) {
  PackageConfig package = shippedLikeConfig();
  package.trustDocument = u"<preacceptedeula>";
  // An unclosed root element raises ParseError rather than a DataError.
  EXPECT_THROW(parseSetupConfig(encodePackageConfig(package), false, 0x0409), ParseError);
}

TEST(SetupConfig, EveryTruncationIsADataError) {
  // Small, but with every kind of field: after-install, settings, ids, messages, trust, lists.
  PackageConfig small = shippedLikeConfig();
  small.header.afterInstall = u"x";
  small.languages = {{u"en", u"en", {0x0409}, {{u"EulaTitle", u"t"}}}};
  // Resizing to six and erasing the first five leaves only the sixth agreement, the one the
  // assertion below expects.
  small.agreements.resize(6);
  small.agreements.erase(small.agreements.begin(), small.agreements.begin() + 5);
  ByteArray whole = encodePackageConfig(small);
  // The small config must parse whole before its prefixes are tried, so a failure below comes from
  // the cut alone.
  ASSERT_EQ(parseSetupConfig(whole, false, 0x0409).selectedEula.id, u"1004130.en");
  // Every prefix, from empty up to one byte short, must raise DataError in both the parser and the
  // decoder.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    ByteArray cut = ByteArray::copyOf(whole.data(), length);
    EXPECT_THROW(parseSetupConfig(cut, false, 0x0409), DataError) << length;
    EXPECT_THROW(decodePackageConfig(cut), DataError) << length;
  }
}

TEST(SetupConfig, NegativeLengthsAndCountsAreDataErrors) {
  ByteArray whole = encodePackageConfig(shippedLikeConfig());
  FeroBuffer probe(whole);
  std::int32_t headerLength = probe.readInt();
  // The language count follows the 4-byte header length and the header block it measures.
  std::size_t languageCount = 4 + static_cast<std::size_t>(headerLength);
  // Offsets of 32-bit fields: the header length, the language count, the first code's length.
  for (std::size_t offset : {std::size_t{0}, languageCount, languageCount + 4}) {
    ByteArray bad = ByteArray::copyOf(whole.data(), whole.size());
    // 0xFF in the first byte of a big-endian 32-bit field makes it negative.
    bad[offset] = 0xFF;
    EXPECT_THROW(parseSetupConfig(bad, false, 0x0409), DataError) << offset;
  }
}

TEST(SetupConfig, WebDomainIsTheBareDomain) {
  using Settings = std::map<std::u16string, std::u16string>;
  const struct {
    Settings settings;
    std::u16string domain;
  } cases[] = {
      {{{u"WebHost", u"www.ferovane.example"}}, u"ferovane.example"},
      {{{u"WebHost", u"WWW.Ferovane.example"}}, u"Ferovane.example"},
      {{{u"WebHost", u"ferovane.example"}}, u"ferovane.example"},
      {{{u"WebHost", u"www2.ferovane.example"}}, u"www2.ferovane.example"},
      {{{u"WebHost", u"wwwferovane.example"}}, u"wwwferovane.example"},
      {{{u"WebHost", u"www."}}, u"www."},
      {{{u"WebHost", u"www.ferovane.example"}, {u"WebDomain", u"ferovane.test"}}, u"ferovane.test"},
      {{{u"WebDomain", u"ferovane.test"}}, u"ferovane.test"},
      {{{u"WebSite", u"https://www.ferovane.example/"}}, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(webDomain(c.settings), c.domain) << toUtf8(c.domain);
}

}  // namespace
}  // namespace fero
