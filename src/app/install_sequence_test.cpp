/*
 * Drives runInstallSequence against FakeSystem, a scripted InstallSystem that records each call
 * name in order and keeps what would have been written. Its public fields make chosen steps fail
 * or answer differently. ScriptedPrompt records every question and pops answers from the fake's
 * script, falling back to the silent answer. A log handler captures each log line as
 * "group|message", so the tests check exact texts. Most tests reset by assigning a fresh
 * FakeSystem, which keeps its address, so the prompt's pointers into it stay valid.
 */
#include "app/install_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/install_system.h"
#include "base/error.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "package/payload.h"

namespace fero {
namespace {

// Log lines of the run, as "group|message".
std::vector<std::string> gLines;
// A call with text and an error adds two lines: first the text, then the error's description.
void recordLine(const LogCall& call) {
  if (call.hasText) gLines.push_back(toUtf8(std::u16string(call.group)) + "|" + toUtf8(std::u16string(call.text)));
  if (call.error != nullptr) gLines.push_back(toUtf8(std::u16string(call.group)) + "|" + toUtf8(std::u16string(call.description)));
}

// One question as the prompt received it: the rendered text, the style and the silent answer.
struct Asked {
  std::string text;
  unsigned style;
  int silentAnswer;
};

// Answers questions from a script (or with the silent answer when the script is empty).
class ScriptedPrompt : public UserPrompt {
 public:
  // The pointers refer to FakeSystem's vectors, so the questions and the consumed answers are
  // visible to the test through the fake.
  ScriptedPrompt(std::vector<Asked>* asked, std::vector<int>* answers, const MessageTable* table)
      : asked_(asked), answers_(answers), table_(table) {}
  int ask(const Message& message, unsigned style, int silentAnswer) override {
    asked_->push_back({toUtf8(message.text(*table_)), style, silentAnswer});
    // An empty script gives the silent answer, so a test without answers follows the sequence's
    // silent defaults.
    if (answers_->empty()) return silentAnswer;
    int answer = answers_->front();
    answers_->erase(answers_->begin());
    return answer;
  }

 private:
  std::vector<Asked>* asked_;
  std::vector<int>* answers_;
  const MessageTable* table_;
};

// Placeholders %1 and %2 take the message arguments. With the default empty group, "busy%1"
// renders as "busy".
MessageTable englishTable() {
  return {{u"AlreadyInstalling", u"busy%1"},
          {u"CouldNotExecute_program_errormsg", u"Could not execute program %1: %2"},
          {u"ErrorCreatingDirectory", u"Could not create folder %1"},
          {u"ErrorLocatingAppDataDirectoy", u"Could not determine folder to install in."},
          {u"ErrorLocatingProgramsDirectory", u"Could not determine folder to create shortcuts in."},
          {u"ErrorWritingRegistry", u"When writing to the registry: %1"},
          {u"InstallDialogCaption", u"Ferovane Streaming Services%1"},
          {u"ProductName", u"Ferovane Streaming Services%1"},
          {u"Reinstall", u"Ferovane Streaming Services%1 is already installed. Reinstall?"},
          {u"StartMenuLicense", u"License"},
          {u"StartMenuUninstall", u"Uninstall Ferovane Streaming Services%1"}};
}

class FakeSystem : public InstallSystem {
 public:
  // Default script: the standard build with an empty group, two agreement texts, a Language
  // setting meant to be overwritten, a repeated set of shortcut names, and the install directory
  // plus one more own location.
  FakeSystem() {
    config.group = u"";
    config.launcherExe = u"FerovaneClient.exe";
    config.languageCode = u"en";
    config.messages = englishTable();
    config.eulaTexts = {{u"1.en", u"{\\rtf1 en}"}, {u"2.de", u"{\\rtf1 de}"}};
    config.selectedEula.id = u"1.en";
    config.selectedEula.rtfText = u"{\\rtf1 en}";
    config.settings = {{u"Variant", u"sample"}, {u"Language", u"xx"}};
    // Two languages share their names.
    config.shortcutNameSets = {{u"Ferovane %1", u"Licence %1", u"Uninstall %1"},
                               {u"Ferovane %1", u"Lizenz %1", u"Deinstallieren %1"},
                               {u"Ferovane %1", u"Licence %1", u"Uninstall %1"}};
    config.installDir = FilePath::parse(u"C:\\users\\jo\\AppData\\Roaming\\Ferovane\\Ferovane Streaming Services");
    ownLocations = {*config.installDir, FilePath::parse(u"C:\\users\\jo\\AppData\\LocalLow")};
  }

  // Script.
  SetupConfig config;
  std::vector<int> answers;
  std::optional<int> relaunchExit;
  std::vector<PreacceptedEula> browserAgreements;
  bool lockFree = true;
  std::optional<std::map<std::u16string, std::u16string>> previous;
  // Makes readInstallRecord throw: 1 gives IoError, 2 gives DataError, and 0 leaves the outcome to
  // previous.
  int previousError = 0;  // 1 IoError, 2 DataError
  bool agreementAccepted = true;
  bool directoryCreated = true;
  bool payloadPlaced = true;
  bool payloadDamaged = false;
  // How many times programsFolder returns nullopt before it finds the folder.
  int programsFolderMisses = 0;
  // The zero-based index of the shortcut that fails, or -1 for none.
  int failingShortcut = -1;
  bool recordFails = false;
  bool launcherFails = false;
  bool offerAccepted = false;
  std::vector<FilePath> ownLocations;

  // What happened.
  std::vector<std::string> calls;
  std::vector<Asked> asked;
  std::vector<std::vector<std::uint8_t>> extraFiles;  // name:bytes of each placed extra entry
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> extra;
  std::vector<StartMenuShortcut> shortcuts;
  std::map<std::u16string, std::u16string> record;
  // Each child of the install record, flattened by writeInstallRecord below.
  std::vector<std::string> recordChildren;  // "name:" then each attribute as name=value, "|" after each
  std::string launcherCommand;
  std::string cleanedDirectory;
  std::string stoppedDirectory;
  std::string page;

  bool called(const std::string& name) const { return std::count(calls.begin(), calls.end(), name) > 0; }

  // Returns a copy at the moment of the call, so a test must change config before run for the
  // change to take effect.
  SetupConfig readConfiguration(bool silent, bool) override {
    calls.push_back("readConfiguration");
    config.silent = silent;
    return config;
  }
  // The prompt renders with the fake's own message table, not the one in the configuration passed
  // in.
  std::unique_ptr<UserPrompt> makePrompt(const SetupConfig& c) override {
    return std::make_unique<ScriptedPrompt>(&asked, &answers, &config.messages);
  }
  std::optional<int> relaunchAsDesktopUser(const InstallOptions&, const SetupConfig&, UserPrompt&) override {
    calls.push_back("relaunch");
    return relaunchExit;
  }
  std::vector<PreacceptedEula> findPreaccepted(const SetupConfig&) override {
    calls.push_back("findPreaccepted");
    return browserAgreements;
  }
  void readPayload() override { calls.push_back("readPayload"); }
  bool acquireInstallLock(const std::u16string&) override {
    calls.push_back("lock");
    return lockFree;
  }
  void releaseInstallLock() override { calls.push_back("unlock"); }
  std::map<std::u16string, std::u16string> readInstallRecord(const std::u16string&) override {
    if (previousError == 1) throw IoError(2, u"The system cannot find the file specified.");
    if (previousError == 2) throw DataError(u"A registry entry did not have string type");
    // With no previous record the fake throws the same error as for a missing key, so the sequence
    // treats it as a fresh install.
    if (!previous) throw IoError(2, u"The system cannot find the file specified.");
    return *previous;
  }
  bool showAgreement(const EulaInfo&) override {
    calls.push_back("agreement");
    return agreementAccepted;
  }
  std::vector<FilePath> ownInstallLocations(const std::u16string&) override { return ownLocations; }
  void stopRunningClient(const std::u16string&, const FilePath& directory, const std::vector<std::u16string>&) override {
    calls.push_back("stopClient");
    stoppedDirectory = toUtf8(directory.text());
  }
  void removePreviousVersion(const FilePath& directory, const SetupConfig&) override {
    calls.push_back("removePrevious");
    cleanedDirectory = toUtf8(directory.text());
  }
  bool createInstallDirectory(const FilePath&) override {
    calls.push_back("createDirectory");
    return directoryCreated;
  }
  bool placePayload(const FilePath&) override {
    calls.push_back("placePayload");
    if (payloadDamaged) throw DataError(u"The compressed payload is damaged: Restored data doesn't match checksum");
    return payloadPlaced;
  }
  // Decodes the entries built by the sequence until the buffer is empty, so each extra file's name
  // and exact bytes can be checked.
  bool placeFiles(const FilePath&, FeroBuffer& entries) override {
    calls.push_back("placeExtra");
    while (!entries.isEmpty()) {
      PayloadFile file = readPayloadFile(entries);
      extra.emplace_back(toUtf8(file.name), std::vector<std::uint8_t>(file.data.data(), file.data.data() + file.data.size()));
    }
    return true;
  }
  void rollback() override { calls.push_back("rollback"); }
  void writeUninstallEntry(const FilePath&, const std::optional<FilePath>&, const std::u16string&,
                           const std::u16string&) override {
    calls.push_back("uninstallEntry");
  }
  std::optional<FilePath> programsFolder() override {
    calls.push_back("programsFolder");
    if (programsFolderMisses > 0) {
      --programsFolderMisses;
      return std::nullopt;
    }
    return FilePath::parse(u"C:\\users\\jo\\Start Menu\\Programs");
  }
  void createShortcutFolder(const FilePath&) override { calls.push_back("shortcutFolder"); }
  bool createShortcut(const StartMenuShortcut& shortcut) override {
    calls.push_back("shortcut");
    shortcuts.push_back(shortcut);
    // The shortcut is stored before the result is decided, so shortcuts.size() counts attempts,
    // including the failing one.
    return static_cast<int>(shortcuts.size()) - 1 != failingShortcut;
  }
  void writeInstallRecord(const std::u16string&, const XmlNode& element) override {
    calls.push_back("record");
    // Throws before storing anything, so a failed write leaves record empty.
    if (recordFails) throw IoError(5, u"Access is denied.");
    for (const auto& attribute : element.attributes()) record[attribute.first] = attribute.second;
    for (const XmlNodePtr& child : element.children()) {
      std::string text = toUtf8(child->name()) + ":";
      // Each attribute becomes "name=value|", after the child's name and a colon.
      for (const auto& attribute : child->attributes()) text += toUtf8(attribute.first + u"=" + attribute.second) + "|";
      recordChildren.push_back(text);
    }
  }
  void startLauncher(const std::u16string& commandLine) override {
    calls.push_back("startLauncher");
    launcherCommand = toUtf8(commandLine);
    // The command line is kept before the throw, so a failed start can still be checked.
    if (launcherFails) throw IoError(2, u"The system cannot find the file specified.");
  }
  void waitForLauncher() override { calls.push_back("waitLauncher"); }
  bool showSilverlightOffer(const SetupConfig&) override {
    calls.push_back("silverlightOffer");
    return offerAccepted;
  }
  void openPage(const std::u16string& address) override { page = toUtf8(address); }
};

class InstallSequenceTest : public ::testing::Test {
 protected:
  // Every test starts with no captured lines and routes all logging into gLines. TearDown removes
  // the handler again.
  void SetUp() override {
    gLines.clear();
    setLogHandler(recordLine);
  }
  void TearDown() override { setLogHandler(nullptr); }

  // Silent mode comes from the "-silent" option. The context is reused, and each run replaces its
  // prompt.
  int run(std::vector<std::u16string> arguments) {
    InstallOptions options = InstallOptions::parse(arguments);
    context.silent = options.has(u"silent");
    return runInstallSequence(options, context, system);
  }
  bool logged(const std::string& line) const { return std::count(gLines.begin(), gLines.end(), line) > 0; }

  RunContext context;
  FakeSystem system;
};

TEST_F(InstallSequenceTest, WithoutAnInstallationDirectoryNothingElseHappens) {
  system.config.installDir.reset();
  // Exit code 300 (kExitFailed). The style value of the one message is pinned as a number.
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways"}), 300);
  ASSERT_EQ(system.asked.size(), 1u);
  EXPECT_EQ(system.asked[0].text, "Could not determine folder to install in.");
  EXPECT_EQ(system.asked[0].style, 0x10u);
  EXPECT_EQ(system.calls, std::vector<std::string>{"readConfiguration"});
}

TEST_F(InstallSequenceTest, ASilentRunWithAnAcceptedAgreementInstallsEverythingInOrder) {
  EXPECT_EQ(run({u"-silent", u"-eulaaccepted:2.de"}), 100);
  // The complete call order of a silent install with an accepted agreement. There is no agreement
  // dialog and no unlock before the record is written.
  EXPECT_EQ(system.calls, (std::vector<std::string>{"readConfiguration", "relaunch", "findPreaccepted", "readPayload",
                                                    "lock", "stopClient", "removePrevious", "createDirectory",
                                                    "placePayload", "placeExtra", "uninstallEntry", "programsFolder",
                                                    "shortcutFolder", "shortcut", "shortcut", "shortcut", "record",
                                                    "unlock", "startLauncher"}));
  EXPECT_TRUE(system.asked.empty());
  EXPECT_EQ(system.record[u"EulaId"], u"2.de");
  EXPECT_EQ(system.record[u"EulaMethod"], u"installercmdline");
  EXPECT_EQ(system.record[u"EulaAccepted"], u"true");
  EXPECT_EQ(system.record[u"Language"], u"en") << "the chosen language overwrites the setting";
  EXPECT_EQ(system.record[u"Variant"], u"sample");
  EXPECT_EQ(system.record[u"LauncherExe"], u"FerovaneClient.exe");
  EXPECT_EQ(system.record[u"InstallDir"], system.config.installDir->text());
  EXPECT_EQ(system.recordChildren,
            (std::vector<std::string>{"Shortcuts:License=Licence %1|Product=Ferovane %1|Uninstall=Uninstall %1|",
                                      "Shortcuts:License=Lizenz %1|Product=Ferovane %1|Uninstall=Deinstallieren %1|"}))
      << "each set of shortcut names once, as formats";
  // The group is empty, so only eula.rtf is written. Its bytes are the accepted 2.de text, not the
  // selected 1.en text.
  ASSERT_EQ(system.extra.size(), 1u) << "no group file for the standard build";
  EXPECT_EQ(system.extra[0].first, "eula.rtf");
  EXPECT_EQ(std::string(system.extra[0].second.begin(), system.extra[0].second.end()), "{\\rtf1 de}");
  EXPECT_TRUE(logged("uninst|We do not prompt for an eula"));
  EXPECT_TRUE(logged("installer|Plugin successfully invoked"));
}

struct AgreementCase {
  const char* name;
  std::vector<std::u16string> arguments;
  std::vector<PreacceptedEula> browser;
  int exitCode;
  std::u16string id;
  std::u16string method;
};

TEST_F(InstallSequenceTest, WhichAgreementCountsAsAccepted) {
  // Covers precedence: the command-line id before browser records, browser records before
  // "-accepteulaalways", and unknown ids skipped. "applet" changes the method.
  const AgreementCase cases[] = {
      {"command line", {u"-silent", u"-eulaaccepted:1.en"}, {}, 100, u"1.en", u"installercmdline"},
      {"from the page", {u"-silent", u"-eulaaccepted:1.en", u"-inv:applet"}, {}, 100, u"1.en", u"installerapplet"},
      {"unknown id", {u"-silent", u"-eulaaccepted:9.xx"}, {}, 200, u"", u""},
      {"unknown id, browser record", {u"-silent", u"-eulaaccepted:9.xx"}, {{u"2.de", u"flash"}}, 100, u"2.de", u"flash"},
      {"option before browser", {u"-silent", u"-eulaaccepted:1.en"}, {{u"2.de", u"flash"}}, 100, u"1.en", u"installercmdline"},
      {"always", {u"-silent", u"-accepteulaalways"}, {}, 100, u"1.en", u"installeralways"},
      {"browser beats always", {u"-silent", u"-accepteulaalways"}, {{u"2.de", u"silver"}}, 100, u"2.de", u"silver"},
      {"skips unknown browser records", {u"-silent"}, {{u"7.xx", u"a"}, {u"2.de", u"b"}}, 100, u"2.de", u"b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gLines.clear();
    // Assigning a fresh fake keeps the prompt pointers valid and clears every recorded call.
    system = FakeSystem();
    system.browserAgreements = c.browser;
    EXPECT_EQ(run(c.arguments), c.exitCode);
    if (c.exitCode == 100) {
      EXPECT_EQ(system.record[u"EulaId"], c.id);
      EXPECT_EQ(system.record[u"EulaMethod"], c.method);
    } else {
      // The only failing case is the unknown id without a browser record, which must end before
      // the payload is read.
      EXPECT_FALSE(system.called("readPayload")) << "a silent run without agreement ends before the payload";
      EXPECT_TRUE(logged("installer|Installer is silent so we cannot show an eula; exists"));
    }
  }
}

TEST_F(InstallSequenceTest, LogsTheCandidatesAndTheChoice) {
  system.browserAgreements = {{u"7.xx", u"flash"}};
  run({u"-silent", u"-eulaaccepted:9.yy"});
  // The logged candidates appear in lookup order, command line first, and the dialog's choices
  // come from eulaTexts.
  EXPECT_TRUE(logged("installer|We did NOT have a preaccepted eula we could use. Preaccpeted eulas are "
                     "{(9.yy,installercmdline),(7.xx,flash)} and we will require user to select an eula in 1.en,2.de"));
  gLines.clear();
  system = FakeSystem();
  run({u"-silent", u"-accepteulaalways"});
  EXPECT_TRUE(logged("installer|No eula was accepted; but we are instructed to accept whatever eula we like to "
                     "display which is for 1.en"));
  EXPECT_TRUE(logged("installer|We DID have a preaccepted eula we could use. Preaccepted eulas are {} and we "
                     "preaccepted eula 1.en"));
}

TEST_F(InstallSequenceTest, TheAgreementDialogDecidesWhenNothingWasAccepted) {
  // Not silent and nothing accepted, so the dialog decides. The fake accepts by default, giving
  // method "installerwindow".
  EXPECT_EQ(run({}), 100);
  EXPECT_TRUE(system.called("agreement"));
  EXPECT_EQ(system.record[u"EulaMethod"], u"installerwindow");
  EXPECT_TRUE(logged("uninst|Shows eula 1.en"));
  EXPECT_TRUE(logged("uninst|Eula was accepted"));

  system = FakeSystem();
  system.agreementAccepted = false;
  EXPECT_EQ(run({}), 200);
  EXPECT_TRUE(logged("uninst|Eula was rejected"));
  // A rejection ends with 200 before the old version is removed.
  EXPECT_FALSE(system.called("removePrevious"));
}

TEST_F(InstallSequenceTest, RestartedRunsDoNotRelaunchAndARelaunchEndsWithTheChildsCode) {
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways", u"-restarted"}), 100);
  EXPECT_FALSE(system.called("relaunch"));
  EXPECT_TRUE(logged("installer|We are restarted; we will assume we have correct priviliges"));

  system = FakeSystem();
  system.relaunchExit = 150;
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways"}), 150);
  // A relaunch ending with the child's code returns at once, before the agreements are looked up.
  EXPECT_FALSE(system.called("findPreaccepted"));
}

TEST_F(InstallSequenceTest, AnotherInstallerHoldingTheLockEndsWith500) {
  system.lockFree = false;
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways"}), 500);
  ASSERT_EQ(system.asked.size(), 1u);
  EXPECT_EQ(system.asked[0].text, "busy");
  EXPECT_FALSE(system.called("removePrevious"));
}

TEST_F(InstallSequenceTest, ReinstallIsConfirmedBeforeTheOldVersionIsRemoved) {
  // The old directory is added as an own location, so the recorded path passes the check and is
  // the one cleaned.
  system.ownLocations.push_back(FilePath::parse(u"D:\\Old\\Place"));
  system.previous = std::map<std::u16string, std::u16string>{{u"InstallDir", u"D:\\Old\\Place"}};
  system.answers = {kAnswerNo};
  EXPECT_EQ(run({u"-accepteulaalways"}), 201);
  ASSERT_EQ(system.asked.size(), 1u);
  // Pins the numeric style and silent answer passed for the reinstall question.
  EXPECT_EQ(system.asked[0].style, 3u);
  EXPECT_EQ(system.asked[0].silentAnswer, 6);
  EXPECT_FALSE(system.called("removePrevious"));

  // The same fake is reused. Only the answers and the questions are reset, so the recorded
  // previous installation is still there.
  system.answers = {kAnswerYes};
  system.asked.clear();
  EXPECT_EQ(run({u"-accepteulaalways"}), 100);
  EXPECT_EQ(system.cleanedDirectory, "D:\\Old\\Place") << "the old installation's own directory is cleaned";
  EXPECT_TRUE(logged("uninst|We will uninstall everything before reinstalling. Installation directory is D:\\Old\\Place"));
}

// The record's directory is cleaned only when it is one of the product's own locations as this
// run finds them; anything else cleans the directory this run installs into.
TEST_F(InstallSequenceTest, RecordedDirectoryIsCleanedOnlyWhenItIsTheProductsOwn) {
  const std::string ownDir = "C:\\users\\jo\\AppData\\Roaming\\Ferovane\\Ferovane Streaming Services";
  struct Case {
    const char16_t* recorded;
    std::string cleaned;
  };
  // Matches ignore case and separator style, and the parsed path is what gets cleaned. Relative,
  // drive-relative, rootless, network and parent-of-own paths, and paths with ".." that leave an
  // own location, all fall back to ownDir.
  const Case cases[] = {
      {u"C:\\users\\jo\\AppData\\LocalLow", "C:\\users\\jo\\AppData\\LocalLow"},
      {u"c:/USERS/jo/appdata/locallow\\", "C:\\USERS\\jo\\appdata\\locallow"},
      {u"C:\\users\\jo\\AppData\\Roaming\\Ferovane\\Ferovane Streaming Services\\.", ownDir},
      {u"C:\\users\\jo\\Documents", ownDir},
      {u"C:\\users\\jo\\AppData\\LocalLow\\..\\..\\Documents", ownDir},
      {u"Ferovane Streaming Services", ownDir},
      {u"C:Ferovane", ownDir},
      {u"\\users\\jo\\AppData\\LocalLow", ownDir},
      {u"\\\\host\\share\\Ferovane", ownDir},
      {u"C:\\users\\jo\\AppData\\Roaming\\Ferovane", ownDir},
  };
  for (const Case& c : cases) {
    system.previous = std::map<std::u16string, std::u16string>{{u"InstallDir", c.recorded}};
    // The prompt consumes the answers, so each case needs its own Yes to the reinstall question.
    system.answers = {kAnswerYes};
    gLines.clear();
    EXPECT_EQ(run({u"-accepteulaalways"}), 100) << toUtf8(c.recorded);
    EXPECT_EQ(system.cleanedDirectory, c.cleaned) << toUtf8(c.recorded);
    // The warning is expected only when ownDir was cleaned and the recorded text does not start
    // with it. The trailing "\\." case equals the own directory, so it raises no warning.
    bool own = c.cleaned != ownDir || toUtf8(c.recorded).rfind(ownDir, 0) == 0;
    EXPECT_EQ(logged("uninst|The recorded installation directory " + toUtf8(c.recorded) +
                     " is not one of this product's own; cleans " + ownDir + " instead"),
              !own)
        << toUtf8(c.recorded);
  }
}

TEST_F(InstallSequenceTest, AnUnreadablePreviousRecordCountsAsNoPreviousInstallation) {
  for (int kind : {1, 2}) {
    system = FakeSystem();
    system.previousError = kind;
    // Neither error kind leads to a question, and the run cleans its own directory.
    EXPECT_EQ(run({u"-accepteulaalways"}), 100);
    EXPECT_TRUE(system.asked.empty());
    EXPECT_EQ(system.cleanedDirectory, toUtf8(system.config.installDir->text()));
  }
}

TEST_F(InstallSequenceTest, AGroupWritesItsGroupFile) {
  system.config.group = u"TEST";
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways"}), 100);
  ASSERT_EQ(system.extra.size(), 2u);
  EXPECT_EQ(system.extra[1].first, "ferolauncher-global.txt");
  // The byte-order mark, "group:TEST" and CRLF, as UTF-8 bytes.
  const std::vector<std::uint8_t> expected = {0xEF, 0xBB, 0xBF, 'g', 'r', 'o', 'u', 'p', ':', 'T', 'E', 'S', 'T', '\r', '\n'};
  EXPECT_EQ(system.extra[1].second, expected);
}

TEST_F(InstallSequenceTest, TheDebugMessageAfterTheRemoval) {
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways", u"-promptafteruninstall"}), 100);
  ASSERT_EQ(system.asked.size(), 1u);
  EXPECT_EQ(system.asked[0].text, "Previous version is uninstalled. This is a debug message always in English.");
}

TEST_F(InstallSequenceTest, FailuresToWriteTheInstallation) {
  // Directory: message, 300, nothing rolled back.
  system.directoryCreated = false;
  // Directory creation failing shows the message with the path and returns 300. Nothing was
  // placed, so there is no rollback.
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways"}), 300);
  EXPECT_EQ(system.asked.at(0).text, "Could not create folder " + toUtf8(system.config.installDir->text()));
  EXPECT_FALSE(system.called("rollback"));

  // Files: Abort rolls back.
  system = FakeSystem();
  system.payloadPlaced = false;
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways"}), 300);
  EXPECT_TRUE(system.called("rollback"));
  EXPECT_FALSE(system.called("uninstallEntry"));

  // A payload found damaged while it is placed: rolls back, and the error escapes (400).
  system = FakeSystem();
  system.payloadDamaged = true;
  // A damaged payload's DataError escapes runInstallSequence after the rollback, and the extra
  // files are never placed.
  EXPECT_THROW(run({u"-silent", u"-accepteulaalways"}), DataError);
  EXPECT_TRUE(system.called("rollback"));
  EXPECT_FALSE(system.called("placeExtra"));
  EXPECT_FALSE(system.called("uninstallEntry"));

  // A shortcut: rolls back.
  system = FakeSystem();
  // Index 1 is the license shortcut, so the product shortcut has already been made when the
  // rollback happens.
  system.failingShortcut = 1;
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways"}), 300);
  EXPECT_TRUE(system.called("rollback"));
  EXPECT_FALSE(system.called("record"));

  // The product key: message with the error, rollback, 300, the launcher is not started.
  system = FakeSystem();
  system.recordFails = true;
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways"}), 300);
  // The message shows the error text as the fake's IoError renders it, code first.
  EXPECT_EQ(system.asked.at(0).text, "When writing to the registry: [5] Access is denied.");
  EXPECT_TRUE(system.called("rollback"));
  EXPECT_FALSE(system.called("startLauncher"));
}

TEST_F(InstallSequenceTest, ThePmInstallMakesNoShortcutsAndSurvivesTheProductKey) {
  system.recordFails = true;
  // A pm install skips the programs-folder lookup and, despite the failing record write, neither
  // rolls back nor stops the launcher.
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways", u"-pminstall"}), 100);
  EXPECT_TRUE(system.called("uninstallEntry"));
  EXPECT_FALSE(system.called("programsFolder"));
  EXPECT_FALSE(system.called("rollback"));
  EXPECT_TRUE(system.called("startLauncher"));
  EXPECT_TRUE(logged("installer|Will not create shortcuts etc since we are doing a pm install"));
}

struct ProgramsCase {
  const char* name;
  int misses;
  std::vector<int> answers;
  int exitCode;
  std::size_t shortcuts;
  bool rolledBack;
};

TEST_F(InstallSequenceTest, TheProgramsFolderQuestion) {
  // Each case sets how many lookups fail and the answers given. "silent aborts" has no script, so
  // the silent answer Abort applies.
  const ProgramsCase cases[] = {
      {"retry finds it", 1, {kAnswerRetry}, 100, 3, false},
      {"abort", 1, {kAnswerAbort}, 300, 0, false},
      {"ignore", 2, {kAnswerRetry, kAnswerIgnore}, 100, 0, false},
      {"silent aborts", 1, {}, 300, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    system = FakeSystem();
    system.programsFolderMisses = c.misses;
    system.answers = c.answers;
    EXPECT_EQ(run({u"-silent", u"-accepteulaalways"}), c.exitCode);
    EXPECT_EQ(system.shortcuts.size(), c.shortcuts);
    EXPECT_EQ(system.called("rollback"), c.rolledBack);
    // The folder question's style is pinned as a number in every case.
    EXPECT_EQ(system.asked.at(0).style, 2u);
  }
}

TEST_F(InstallSequenceTest, TheThreeShortcuts) {
  system.config.group = u"TEST";
  run({u"-silent", u"-accepteulaalways"});
  ASSERT_EQ(system.shortcuts.size(), 3u);
  const auto& product = system.shortcuts[0];
  // The shortcut folder and product shortcut are named by the localized product name with the
  // group appended.
  EXPECT_EQ(product.file.text(),
            u"C:\\users\\jo\\Start Menu\\Programs\\Ferovane Streaming ServicesTEST\\Ferovane Streaming ServicesTEST.lnk");
  EXPECT_EQ(product.arguments, std::u16string(u"-inv:startmenu"));
  EXPECT_FALSE(product.icon);
  EXPECT_EQ(system.shortcuts[1].file.lastName(), u"License.lnk");
  EXPECT_EQ(system.shortcuts[1].target.lastName(), u"eula.rtf");
  EXPECT_FALSE(system.shortcuts[1].arguments);
  const auto& uninstall = system.shortcuts[2];
  EXPECT_EQ(uninstall.file.lastName(), u"Uninstall Ferovane Streaming ServicesTEST.lnk");
  EXPECT_EQ(uninstall.arguments, std::u16string(u"-inv:startmenu -uninstall -launchrunonce:false"));
  // Without a custom icon, the uninstall shortcut takes its icon from the launcher at index 1.
  EXPECT_EQ(uninstall.icon->lastName(), u"FerovaneClient.exe");
  EXPECT_EQ(uninstall.iconIndex, 1);
  for (const auto& shortcut : system.shortcuts) EXPECT_EQ(shortcut.workingDirectory, *system.config.installDir);

  system = FakeSystem();
  system.config.customIcon = true;
  run({u"-silent", u"-accepteulaalways"});
  EXPECT_EQ(system.shortcuts[0].icon->lastName(), u"custom.ico");
  EXPECT_EQ(system.shortcuts[2].icon->lastName(), u"custom-error.ico");
  EXPECT_EQ(system.shortcuts[2].iconIndex, 0);
}

TEST_F(InstallSequenceTest, TheLauncher) {
  system.config.afterInstall = u"page";
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways", u"-installonly"}), 100);
  // The launcher path has spaces, so it is quoted. The installonly and afterinstall options follow
  // "-inv:installer".
  EXPECT_EQ(system.launcherCommand,
            "\"C:\\users\\jo\\AppData\\Roaming\\Ferovane\\Ferovane Streaming Services\\FerovaneClient.exe\" "
            "-inv:installer -launcherwait -installonly -afterinstall:page");
  EXPECT_TRUE(system.called("waitLauncher"));
  EXPECT_TRUE(logged("installer|Plugin has exit"));

  system = FakeSystem();
  system.launcherFails = true;
  // A failed start still ends with 100. There is no wait, and only the error message is asked.
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways", u"-installonly"}), 100);
  EXPECT_FALSE(system.called("waitLauncher"));
  ASSERT_EQ(system.asked.size(), 1u);
  EXPECT_EQ(system.asked[0].text,
            "Could not execute program C:\\users\\jo\\AppData\\Roaming\\Ferovane\\Ferovane Streaming "
            "Services\\FerovaneClient.exe: The system cannot find the file specified.");
}

TEST_F(InstallSequenceTest, TheSilverlightOfferEvenInASilentRun) {
  system.config.silverlightOffer = true;
  system.offerAccepted = true;
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways"}), 100);
  EXPECT_TRUE(system.called("silverlightOffer"));
  // The offer was accepted and no page setting exists, so the default page is opened.
  EXPECT_EQ(system.page, "http://go.microsoft.com/fwlink/?LinkID=124807");

  system = FakeSystem();
  system.config.silverlightOffer = true;
  // The offer is declined by default, so no page is opened.
  run({u"-silent", u"-accepteulaalways"});
  EXPECT_TRUE(system.page.empty());
}

// The forced shutdown may only terminate programs of the directory that the removal cleans.
TEST_F(InstallSequenceTest, TheClientIsStoppedInTheDirectoryThatIsCleaned) {
  // With no previous record, both the stop and the removal target this run's install directory.
  EXPECT_EQ(run({u"-silent", u"-accepteulaalways"}), 100);
  EXPECT_FALSE(system.stoppedDirectory.empty());
  EXPECT_EQ(system.stoppedDirectory, system.cleanedDirectory);
}

}  // namespace
}  // namespace fero
