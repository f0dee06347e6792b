/*
 * Tests the relaunch against a helper program that sits beside the test executable. The tests
 * expect it to write its command line into the file named by FERO_RELAUNCH_RECORD and to exit with
 * its -childexit value. A second group drives findDesktopUserToken through scripted facts, then
 * once through the real system facts.
 */
#include "app/desktop_relaunch_win.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include <fstream>
#include <set>

#include "base/error.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/wide.h"
#include "process/desktop_user_win.h"

namespace fero {
namespace {

std::vector<std::string> gLines;
// Keeps each log call's text, or its description when it has no text, so a test can look for an
// exact line.
void recordLine(const LogCall& call) {
  std::u16string text = call.hasText ? std::u16string(call.text) : std::u16string(call.description);
  gLines.push_back(toUtf8(text));
}

class CountingPrompt : public UserPrompt {
 public:
  // Records the message's description and returns the silent answer, so no dialog ever appears.
  int ask(const Message& message, unsigned, int silentAnswer) override {
    asked.push_back(toUtf8(message.describe()));
    return silentAnswer;
  }
  std::vector<std::string> asked;
};

// Everything up to and including the last backslash of the test executable's path, followed by
// `name`.
std::u16string besideTests(const char16_t* name) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string text = fromWide(path);
  return text.substr(0, text.find_last_of(u'\\') + 1) + name;
}

// A token of our own process stands in for the desktop user's.
TokenHandle ownToken() {
  TokenHandle token;
  OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, token.put());
  return token;
}

class DesktopRelaunchTest : public ::testing::Test {
 protected:
  // Each test starts with no recorded lines, with no record file left from an earlier run, and
  // with the variable pointing the child at that file. The seams use this process's own token, the
  // helper child and a recorder in place of pre-approval.
  void SetUp() override {
    gLines.clear();
    setLogHandler(recordLine);
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    record_ = fromWide(folder) + u"fero-relaunch-record.txt";
    DeleteFileW(wide(record_));
    SetEnvironmentVariableW(L"FERO_RELAUNCH_RECORD", wide(record_));
    seams_.desktopUserToken = ownToken;
    seams_.programPath = [] { return besideTests(u"fero_relaunch_child.exe"); };
    seams_.preapproveControl = [this](const std::u16string& group) { preapproved_.push_back(toUtf8(group)); };
  }
  void TearDown() override {
    setLogHandler(nullptr);
    DeleteFileW(wide(record_));
  }

  // Splits the recorded command line with CommandLineToArgvW, the way Windows would, so the
  // quoting from relaunchCommandLine is checked as the child would parse it.
  std::vector<std::u16string> childArguments() {
    std::ifstream in(toUtf8(record_), std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), {});
    std::u16string commandLine = fromUtf8(line);
    int count = 0;
    LPWSTR* elements = CommandLineToArgvW(wide(commandLine), &count);
    std::vector<std::u16string> result;
    for (int i = 0; i < count; ++i) result.push_back(fromWide(elements[i]));
    LocalFree(elements);
    return result;
  }

  std::u16string record_;
  RelaunchSeams seams_;
  std::vector<std::string> preapproved_;
  CountingPrompt prompt_;
};

// An empty handle from the token seam means nullopt, and the user is never asked anything.
TEST_F(DesktopRelaunchTest, NoTokenMeansNoRelaunch) {
  seams_.desktopUserToken = [] { return TokenHandle(); };
  EXPECT_EQ(relaunchAsDesktopUser(InstallOptions::parse({u"-silent"}), u"", prompt_, seams_), std::nullopt);
  EXPECT_TRUE(prompt_.asked.empty());
}

TEST_F(DesktopRelaunchTest, TheChildGetsTheOptionsAndRestartedAndItsExitCodeIsTakenOver) {
  struct Case {
    int childExit;
    bool preapproves;
  };
  // 150 and 100 fall in the 100 to 199 range and pre-approve once each; 200 and 300 do not
  // pre-approve.
  for (const Case& c : {Case{150, true}, Case{100, true}, Case{200, false}, Case{300, false}}) {
    preapproved_.clear();
    InstallOptions options = InstallOptions::parse(
        {u"-silent", u"-eulaaccepted:1004130.en", u"-childexit:" + fromAscii(std::to_string(c.childExit))});
    EXPECT_EQ(relaunchAsDesktopUser(options, u"TEST", prompt_, seams_), c.childExit);
    auto arguments = childArguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments[0], besideTests(u"fero_relaunch_child.exe"));
    // The options after the program path are compared as a set, so their order does not matter;
    // "-restarted" must be among them.
    std::set<std::u16string> rest(arguments.begin() + 1, arguments.end());
    EXPECT_EQ(rest, (std::set<std::u16string>{u"-silent", u"-eulaaccepted:1004130.en", u"-restarted",
                                              u"-childexit:" + fromAscii(std::to_string(c.childExit))}));
    EXPECT_EQ(preapproved_.size(), c.preapproves ? 1u : 0u);
  }
  // 300 is 0x12c in hex; this line comes from the last case.
  EXPECT_NE(std::find(gLines.begin(), gLines.end(), "Child process finsihed with exitcode 300 (0x12c)"), gLines.end());
}

TEST_F(DesktopRelaunchTest, AFailedStartShowsInstallStandardAndEndsWith501) {
  // Starting a program that does not exist must take the input/output error path.
  seams_.programPath = [] { return besideTests(u"no-such-program.exe"); };
  EXPECT_EQ(relaunchAsDesktopUser(InstallOptions::parse({}), u"", prompt_, seams_), 501);
  EXPECT_EQ(prompt_.asked, std::vector<std::string>{"InstallStandard "});
  EXPECT_NE(std::find(gLines.begin(), gLines.end(), "When trying to impersonate; we better not allow user to install this way"),
            gLines.end());
}

// The decision, through facts that a test supplies.
class ScriptedFacts : public DesktopUserFacts {
 public:
  // The defaults describe an elevated session with elevation type 2, run by "admin" on the desktop
  // of "jo". Each case then overrides them.
  bool elevated = true;
  std::uint32_t type = 2;
  std::u16string desktopUser = u"jo";
  std::u16string ownUser = u"admin";
  bool noShell = false;
  bool ownTokenElevated() override { return elevated; }
  std::uint32_t ownElevationType() override { return type; }
  void openDesktopToken() override {
    // Makes the desktop token unavailable, as if no shell window existed.
    if (noShell) throw IoError(1400, u"Invalid window handle.");
  }
  std::u16string desktopAccountName() override { return desktopUser; }
  std::u16string ownAccountName() override { return ownUser; }
  // Hands back this process's own token, so a decision to relaunch yields a non-empty handle.
  TokenHandle takeDesktopToken() override { return ownToken(); }
};

TEST(DesktopUserTest, TheDecision) {
  struct Case {
    const char* name;
    bool elevated;
    std::uint32_t type;
    std::u16string desktopUser, ownUser;
    bool noShell;
    bool relaunch;
    const char* line;
  };
  // Only elevation type 2 on an elevated token can relaunch. Account names are compared case by
  // case, so "Jo" against "jo" relaunches. A missing shell always ends in no relaunch.
  const Case cases[] = {
      {"standard user", false, 1, u"jo", u"jo", false, false, "...so no impersonation is necesarry"},
      {"admin without elevation", false, 3, u"jo", u"admin", false, false, "...so no impersonation is necesarry"},
      {"elevated without split token", true, 1, u"jo", u"admin", false, false, "...so no impersonation is necesarry"},
      {"own elevation", true, 2, u"jo", u"jo", false, false,
       "We and remote process both has owner jo so impersonation is not necesarray"},
      {"another account", true, 2, u"jo", u"admin", false, true,
       "We were user admin and remote was user jo; we will need to impersonate"},
      {"names differ in case", true, 2, u"Jo", u"jo", false, true,
       "We were user jo and remote was user Jo; we will need to impersonate"},
      {"no shell", true, 2, u"jo", u"admin", true, false,
       "When trying determine if we are elevated. We are most likely not on vista so no reason to impersonate."},
  };
  setLogHandler(recordLine);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gLines.clear();
    ScriptedFacts facts;
    facts.elevated = c.elevated;
    facts.type = c.type;
    facts.desktopUser = c.desktopUser;
    facts.ownUser = c.ownUser;
    facts.noShell = c.noShell;
    // A non-empty handle means the relaunch was chosen.
    EXPECT_EQ(static_cast<bool>(findDesktopUserToken(facts)), c.relaunch);
    EXPECT_NE(std::find(gLines.begin(), gLines.end(), c.line), gLines.end());
  }
  setLogHandler(nullptr);
}

// Under Wine the token is elevated (type 2) and no shell window exists, so the installation
// goes on in this process.
TEST(DesktopUserTest, OnThisSystemNoRelaunchHappens) {
  // Uses the real system facts; the last logged line shows which branch made the decision.
  setLogHandler(recordLine);
  gLines.clear();
  EXPECT_FALSE(findDesktopUserToken());
  setLogHandler(nullptr);
  // Ensures back() has a line to read.
  ASSERT_FALSE(gLines.empty());
  EXPECT_EQ(gLines.back(),
            "When trying determine if we are elevated. We are most likely not on vista so no reason to impersonate.");
}

}  // namespace
}  // namespace fero
