/*
 * Exercises readPackage and the resource writer against the sample package folder that the build
 * names in FERO_SAMPLE_PACKAGE. The tests check the sample's parsed layout and its English texts.
 * A round trip writes plain resources with writeResources and decodes them back into the same
 * configuration and payload. Other tests cover the "name=path" replacement option and a table of
 * spoiled packages that must be refused. Tests that change files work on a PackageCopy, a
 * throwaway copy in the temp folder, so the shared sample is never altered. Refusals are matched
 * by a fragment of the PackageError text, not by the whole message.
 */
#include "package_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "base/utf8.h"
#include "package/package_config.h"
#include "package/payload.h"
#include "package/setup_config.h"
#include "package_writer.h"
#include "test_files.h"

namespace fero::packager {
namespace {

namespace fs = std::filesystem;

// Tests that only read the package use this folder directly; any test that edits files must use a
// PackageCopy instead.
const fs::path kSample = FERO_SAMPLE_PACKAGE;

using test::replaceIn;
using test::slurp;
using test::spit;

// A private copy of the sample package that a test may spoil.
class PackageCopy {
 public:
  PackageCopy() {
    // The random suffix keeps the copies of different tests and runs apart in the shared temp
    // folder.
    folder_ = fs::temp_directory_path() / ("fero-package-test-" + std::to_string(std::random_device()()));
    // Copies recursively, so the subfolders that the refusal cases edit (messages, payload) come
    // along.
    fs::copy(kSample, folder_, fs::copy_options::recursive);
  }
  // Removes the whole copy, including files a test added to it, such as client.bin.
  ~PackageCopy() { fs::remove_all(folder_); }
  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_;
};

TEST(SamplePackage, HoldsTheShippedLayout) {
  // A test failure here means the sample and this expected layout have drifted apart, not
  // necessarily that readPackage is wrong.
  PackageSource package = readPackage(kSample);
  const PackageConfig& config = package.config;
  std::vector<std::u16string> codes;
  for (const LanguageRecord& language : config.languages) codes.push_back(language.code);
  // The codes are compared in the order readPackage keeps them, so the indexes used below depend
  // on this order.
  EXPECT_EQ(codes, (std::vector<std::u16string>{u"zhs", u"zht", u"sl", u"pt", u"da", u"de", u"nb", u"pl", u"ko", u"en",
                                                u"nl", u"es"}));
  // Index 1 is zht; a language may claim several LANGIDs.
  EXPECT_EQ(config.languages[1].langIds, (std::vector<std::uint16_t>{0x0404, 0x0C04, 0x1404}));
  EXPECT_EQ(config.languages[9].langIds, (std::vector<std::uint16_t>{0x0409, 0x0804, 0x1004}));
  // Index 4 is da, which has no agreement of its own (see the agreement list below) and shows the
  // en agreement instead.
  EXPECT_EQ(config.languages[4].eulaLanguage, u"en");
  // Every one of the twelve tables must hold the same 18 keys; the streamed code names the failing
  // language.
  for (const LanguageRecord& language : config.languages) EXPECT_EQ(language.messages.size(), 18u) << toUtf8(language.code);
  std::vector<std::u16string> agreementLanguages;
  for (const AgreementRecord& agreement : config.agreements) {
    agreementLanguages.push_back(agreement.eulaLanguage);
    // The part of the id after its first dot must be the agreement's language, as in "0810240.de"
    // giving "de". With no dot, find gives npos and npos + 1 wraps to 0, so the whole id is
    // compared.
    EXPECT_EQ(agreement.id.substr(agreement.id.find(u'.') + 1), agreement.eulaLanguage);
    // The RTF text must be 7-bit; every character is checked, and the id names the failing
    // agreement.
    for (char16_t c : agreement.rtfText) EXPECT_LT(c, 0x80) << toUtf8(agreement.id);
  }
  // Only seven agreements serve the twelve languages; the rest borrow one through eulaLanguage.
  EXPECT_EQ(agreementLanguages, (std::vector<std::u16string>{u"zhs", u"pt", u"zht", u"de", u"ko", u"en", u"es"}));
  EXPECT_EQ(config.header.defaultLanguage, u"en");
  EXPECT_EQ(config.header.settings.at(u"TrustXml"), u"true");
  EXPECT_TRUE(config.header.settings.count(u"Variant"));
  EXPECT_TRUE(config.header.settings.count(kSettingWebHost));
  EXPECT_TRUE(config.header.settings.count(kSettingWebSite));
  EXPECT_EQ(config.shortcutNameSets.size(), 15u);
  EXPECT_EQ(config.extraProgramNames.size(), 1u);
  // ASSERT rather than EXPECT, because the lines below index entries up to 9.
  ASSERT_EQ(package.payload.size(), 10u);
  EXPECT_EQ(package.payload[0].name, u"sua-1010122-0-apferovane.dll");
  EXPECT_EQ(package.payload[5].name, u"sua-1010122-0-module.xml");
  EXPECT_EQ(package.payload[9].name, u"FerovaneClient.exe");
  // An empty file is a valid entry with size 0.
  EXPECT_EQ(package.payload[4].size, 0u);  // marker.txt
}

TEST(SamplePackage, EnglishTableHoldsTheProductTexts) {
  PackageSource package = readPackage(kSample);
  // Index 9 is en in the order checked above.
  const MessageTable& en = package.config.languages[9].messages;
  const std::pair<const char16_t*, const char16_t*> texts[] = {
      {u"AlreadyInstalling", u"Ferovane Streaming Services%1 is beeing installed or uninstalled by another program"},
      {u"CouldNotExecute_program_errormsg", u"Could not execute program %1: %2"},
      {u"ErrorLocatingAppDataDirectoy", u"Could not determine folder to install in."},
      {u"ErrorWritingFile", u"Could not write file %1: %2"},
      {u"EulaAcceptButton", u"&Accept"},
      {u"EulaDescp", u"Please review and accept the End User License Agreement."},
      {u"EulaTitle", u"Ferovane End User License Agreement%1"},
      {u"Reinstall", u"Ferovane Streaming Services%1 is already installed. Reinstall?"},
      {u"StartMenuUninstall", u"Uninstall Ferovane Streaming Services%1"},
  };
  // `at` throws on a missing key, which fails the test rather than comparing against an empty
  // text.
  for (const auto& [key, text] : texts) EXPECT_EQ(en.at(key), text) << toUtf8(key);
  // The site address comes from the package's setting.
  EXPECT_NE(en.at(u"InstallStandard").find(package.config.header.settings.at(kSettingWebSite)), std::u16string::npos);
}

TEST(SamplePackage, BuiltResourcesReadBackAsThePackage) {
  PackageCopy out;
  PackageSource package = readPackage(kSample);
  // The plain form is chosen so that payload.bin can be read back below without decompressing it.
  writeResources(package, out.folder() / "out", PayloadForm::plain);
  std::string config = slurp(out.folder() / "out" / kConfigFile);
  // The encoded configuration must decode to exactly what was parsed, so encoding loses nothing.
  EXPECT_EQ(decodePackageConfig(ByteArray::copyOf(config)), package.config);

  // Parses the config as the installer would for LANGID 0x0407; the test expects that to select de
  // and its agreement.
  SetupConfig setup = parseSetupConfig(ByteArray::copyOf(config), false, 0x0407);
  EXPECT_EQ(setup.languageCode, u"de");
  EXPECT_EQ(setup.selectedEula.id, u"0810240.de");
  ASSERT_TRUE(setup.trustDocument);
  EXPECT_EQ(setup.trustDocument->getChildren(u"check").size(), 2u);

  // Each readPayloadFile call consumes one entry from the front of the buffer, so entries must
  // come back in package order.
  FeroBuffer payload(ByteArray::copyOf(slurp(out.folder() / "out" / kPayloadFile)));
  for (const PayloadSource& source : package.payload) {
    PayloadFile file = readPayloadFile(payload);
    EXPECT_EQ(file.name, source.name);
    // Every sample entry carries this same modified time.
    EXPECT_EQ(file.modified, 1296058786000);
    EXPECT_EQ(file.data.view(), slurp(source.file)) << toUtf8(source.name);
  }
  // After the last entry nothing may remain, so the writer adds no trailing bytes.
  EXPECT_TRUE(payload.isEmpty());
}

TEST(SamplePackage, PayloadFileOptionReplacesAnEntrysData) {
  PackageCopy copy;
  spit(copy.folder() / "client.bin", "MZ built client");
  // Entry 9 is FerovaneClient.exe; its replacement file holds "MZ built client", which is 15
  // bytes.
  PackageSource package = readPackage(kSample, {"FerovaneClient.exe=" + (copy.folder() / "client.bin").string()});
  // Only the source file and size change; the entry keeps its name and position.
  EXPECT_EQ(package.payload[9].file, copy.folder() / "client.bin");
  EXPECT_EQ(package.payload[9].size, 15u);
}

// One spoiled package: `spoil` edits a fresh copy, and `expected` must appear in the error text.
struct Refusal {
  const char* name;
  void (*spoil)(const fs::path& folder);
  const char* expected;  // a fragment of the message
};

// Each case spoils one thing in an otherwise valid sample, so the expected message can be
// attributed to that one change.
TEST(PackageBuilder, RefusesBadPackages) {
  const Refusal cases[] = {
      {"agreement language without agreement",
       [](const fs::path& f) { replaceIn(f / "package.xml", "<agreement language=\"ko\" id=\"1004130.ko\" file=\"agreements/1004130.ko.rtf\"/>", ""); },
       "language ko shows the agreement of ko, but the package has no agreement for ko"},
      {"language without LANGIDs",
       [](const fs::path& f) { replaceIn(f / "package.xml", "langids=\"0x0413\"", "langids=\"\""); },
       "language nl has no LANGIDs"},
      {"message table missing a key",
       [](const fs::path& f) { replaceIn(f / "messages/de.xml", "key=\"Reinstall\"", "key=\"Reinstal\""); },
       "messages/de.xml: the message table of language de lacks the key Reinstall"},
      {"broken trust document",
       [](const fs::path& f) { replaceIn(f / "trust.xml", "</preacceptedeula>", ""); },
       "trust.xml: the trust document does not parse"},
      {"Flash check without a directory",
       [](const fs::path& f) { replaceIn(f / "trust.xml", "directory=\"www.ferovane.example\"", "domain=\"x\""); },
       "trust.xml: the check in line 3 (kind \"oph\") lacks the attribute directory"},
      {"Silverlight check without a domain",
       [](const fs::path& f) { replaceIn(f / "trust.xml", "domain=\"www.ferovane.example\"", "directory=\"x\""); },
       "trust.xml: the check in line 4 (kind \"silver\") lacks the attribute domain"},
      {"check of an unknown kind",
       [](const fs::path& f) { replaceIn(f / "trust.xml", "kind=\"silver\"", "kind=\"Silver\""); },
       "trust.xml: the check in line 4 has the kind \"Silver\"; the installer knows only \"oph\" and \"silver\""},
      {"check without a kind",
       [](const fs::path& f) { replaceIn(f / "trust.xml", "kind=\"oph\"", ""); },
       "trust.xml: the check in line 3 has the kind \"\""},
      {"absolute payload name",
       [](const fs::path& f) {
         // The added entry's source is trust.xml, an existing file, so only its name is at fault.
         replaceIn(f / "package.xml", "</package>", "<file name=\"C:\\x.dll\" source=\"trust.xml\"/></package>");
       },
       "payload name C:\\x.dll must be a relative path"},
      {"rooted payload name",
       [](const fs::path& f) { replaceIn(f / "package.xml", "</package>", "<file name=\"\\x.dll\" source=\"trust.xml\"/></package>"); },
       "payload name \\x.dll must be a relative path"},
      {"payload name climbing out",
       [](const fs::path& f) {
         // "sub/.." cancels out, but the second ".." leaves the package root.
         replaceIn(f / "package.xml", "</package>", "<file name=\"sub/../../x.dll\" source=\"trust.xml\"/></package>");
       },
       "payload name sub/../../x.dll must be a relative path without \"..\""},
      {"two entries with one name",
       [](const fs::path& f) {
         // This differs from FerovaneClient.exe only in letter case, so duplicate names are
         // compared without regard to case.
         replaceIn(f / "package.xml", "</package>", "<file name=\"ferovaneclient.EXE\" source=\"trust.xml\"/></package>");
       },
       "payload name ferovaneclient.EXE is given twice"},
      {"launcher not in the payload",
       [](const fs::path& f) { replaceIn(f / "package.xml", "launcher=\"FerovaneClient.exe\"", "launcher=\"Missing.exe\""); },
       "the launcher Missing.exe is not in the payload"},
      {"missing payload file",
       [](const fs::path& f) { fs::remove(f / "payload" / "sua-1010122-0-marker.txt"); },
       "payload file sua-1010122-0-marker.txt is missing"},
      {"file too large for the length field",
       [](const fs::path& f) {
         // Sparse, so the test costs no disk space.
         fs::resize_file(f / "payload" / "sua-1010122-0-dynfiles.zip", 0x80000000ull);
       },
       "has 2147483648 bytes, more than the 32-bit length field holds"},
      {"group that names a path",
       [](const fs::path& f) { replaceIn(f / "package.xml", "group=\"\"", "group=\"\\..\\..\\Desktop\""); },
       "the group \\..\\..\\Desktop must be empty or letters and digits starting with a letter"},
      {"group that starts with a digit",
       [](const fs::path& f) { replaceIn(f / "package.xml", "group=\"\"", "group=\"1\""); },
       "the group 1 must be empty or letters and digits starting with a letter"},
      {"shortcut name that climbs out",
       [](const fs::path& f) { replaceIn(f / "package.xml", "license=\"Lizenz\"", "license=\"..\""); },
       "the shortcut name .. gives \"..\", which names no file"},
      {"shortcut name that is only the empty group",
       [](const fs::path& f) { replaceIn(f / "package.xml", "license=\"Lizenz\"", "license=\"%1\""); },
       "the shortcut name %1 gives \"\", which names no file"},
      {"shortcut name with a folder",
       [](const fs::path& f) { replaceIn(f / "package.xml", "license=\"Lizenz\"", "license=\"x/Lizenz\""); },
       "the shortcut name x/Lizenz holds"},
      {"shortcut name with a drive",
       [](const fs::path& f) { replaceIn(f / "package.xml", "license=\"Lizenz\"", "license=\"C:Lizenz\""); },
       "the shortcut name C:Lizenz holds"},
      {"shortcut message with a backslash",
       [](const fs::path& f) {
         replaceIn(f / "messages/de.xml", ">Lizenz<", ">..\\..\\Lizenz<");
       },
       "language de: the shortcut name ..\\..\\Lizenz holds"},
      {"description that does not parse",
       [](const fs::path& f) { replaceIn(f / "package.xml", "</package>", ""); }, "package.xml: "},
  };
  // Every case gets its own fresh copy, so the spoils never add up.
  for (const Refusal& c : cases) {
    PackageCopy copy;
    c.spoil(copy.folder());
    try {
      readPackage(copy.folder());
      // ADD_FAILURE does not stop the loop, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const PackageError& error) {
      // Only a fragment is matched, so the full message may carry more text, such as the folder
      // path.
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << c.name << ": " << error.what();
    }
  }
}

TEST(PackageBuilder, PayloadFileOptionForAnUnknownEntryIsOnlyAWarning) {
  // A replacement for a name that is not in the payload is reported in warnings and changes
  // nothing else.
  PackageSource package = readPackage(kSample, {"Other.exe=/dev/null"});
  ASSERT_EQ(package.warnings.size(), 1u);
  EXPECT_NE(package.warnings[0].find("Other.exe"), std::string::npos);
  EXPECT_EQ(package.payload.size(), 10u);
  // A replacement without "=" cannot be split into name and path, so it is refused outright.
  EXPECT_THROW(readPackage(kSample, {"no-equals-sign"}), PackageError);
}

}  // namespace
}  // namespace fero::packager
