// The installer's front door seen from outside: exit codes, and the English error box shown
// when the configuration cannot be read.
#include <gtest/gtest.h>

#include "install_fixture.h"

namespace fero::e2e {
namespace {

struct Variant {
  const char* name;
  std::optional<std::vector<std::uint8_t>> configuration;  // nullopt: no resource
};

std::vector<Variant> brokenConfigurations() {
  // Wine's resource updater can replace a resource but not remove one, so a missing resource is
  // covered by the package tests (loadResource raises IoError) rather than here.
  std::vector<Variant> variants = {{"one byte", std::vector<std::uint8_t>{0}}};
  std::vector<std::uint8_t> real = installerResource(10800);
  if (real.size() > 8) {
    variants.push_back({"cut in the header", std::vector<std::uint8_t>(real.begin(), real.begin() + 8)});
    variants.push_back({"cut before the end", std::vector<std::uint8_t>(real.begin(), real.end() - 1)});
  }
  return variants;
}

TEST(FrontDoorTest, UnreadableConfigurationShowsTheEnglishBoxAndEndsWith400) {
  for (const auto& variant : brokenConfigurations()) {
    SCOPED_TRACE(variant.name);
    std::wstring installer = installerWithResource(10800, variant.configuration);
    ASSERT_FALSE(installer.empty());
    std::wstring shownText;
    RunOptions options;
    options.program = installer;
    options.whileRunning = answerBoxes(IDOK, shownText);
    RunResult result = runInstaller(options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 400u);
    EXPECT_EQ(shownText.rfind(L"An error occured during installation: ferovane.NRT", 0), 0u) << std::string(shownText.begin(), shownText.end());
    EXPECT_NE(shownText.find(L"(Deobfuscation file: win32_i386_ansi:setupwinbase-1010111.nrtmap)"), std::wstring::npos);
    DeleteFileW(installer.c_str());
  }
}

TEST(FrontDoorTest, SilentRunWithUnreadableConfigurationShowsNothingAndEndsWith400) {
  std::wstring installer = installerWithResource(10800, std::vector<std::uint8_t>{0, 0, 0});
  ASSERT_FALSE(installer.empty());
  bool windowShown = false;
  RunOptions options;
  options.program = installer;
  options.arguments = {L"-silent"};
  options.whileRunning = [&](DWORD processId) {
    if (HWND box = findProcessWindow(processId, kCaption)) {
      windowShown = true;
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  };
  RunResult result = runInstaller(options);
  EXPECT_EQ(result.exitCode, 400u);
  EXPECT_FALSE(windowShown);
  DeleteFileW(installer.c_str());
}

TEST(FrontDoorTest, LogfileLeavesALogThatStartsWithTheStartupLines) {
  std::wstring folder = makeScratchFolder(L"fero-logfile");
  RunOptions options;
  options.arguments = {L"-logfile", L"-silent", L"-eulaaccepted:999.xx"};
  options.workingDirectory = folder;
  RunResult result = runInstaller(options);
  EXPECT_EQ(result.exitCode, 200u);

  std::string log = logIn(folder);
  removeTree(folder);
  ASSERT_FALSE(log.empty()) << "no log file";
  std::size_t platform = log.find("Platform:win32_i386_ansi. Version:");
  std::size_t build = log.find("This is setupwinbase (noHttpLog) 1010111 built 2010-10-11 13:25:42 GMT from HEAD");
  std::size_t key = log.find("@#$ Log obfuscation key win32_i386_ansi:setupwinbase-1010111.strings $#@");
  std::size_t silent = log.find("Installer is silent so we cannot show an eula; exists");
  ASSERT_NE(platform, std::string::npos) << log;
  EXPECT_LT(platform, build);
  EXPECT_LT(build, key);
  EXPECT_LT(key, silent);
  EXPECT_EQ(log.find("We are invoked with arguments"), std::string::npos) << "logged before logging was configured";
  // Only the logger's own configuration record comes before the start-up lines.
  EXPECT_LT(log.find("NoServerLogInstance start for 1"), platform);
  EXPECT_EQ(log.rfind("#:", platform), log.find("[pinit     defbr]  #:") + 19);
}

}  // namespace
}  // namespace fero::e2e
