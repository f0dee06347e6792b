// The installer's front door seen from outside: exit codes, and the English error box shown
// when the configuration cannot be read.
#include <gtest/gtest.h>

#include "installer_run.h"

namespace fero::e2e {
namespace {

constexpr wchar_t kCaption[] = L"Ferovane Streaming Services";

struct Variant {
  const char* name;
  std::optional<std::vector<std::uint8_t>> configuration;  // nullopt: no resource
};

std::vector<Variant> brokenConfigurations() {
  std::vector<Variant> variants = {{"missing", std::nullopt}, {"empty", std::vector<std::uint8_t>{}}};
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
    options.whileRunning = [&](DWORD processId) {
      if (HWND box = findProcessWindow(processId, kCaption)) {
        shownText = messageBoxText(box);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      }
    };
    RunResult result = runInstaller(options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 400u);
    EXPECT_EQ(shownText.rfind(L"An error occured during installation: ferovane.NRT", 0), 0u) << std::string(shownText.begin(), shownText.end());
    EXPECT_NE(shownText.find(L"(Deobfuscation file: win32_i386_ansi:setupwinbase-1010111.nrtmap)"), std::wstring::npos);
    DeleteFileW(installer.c_str());
  }
}

TEST(FrontDoorTest, SilentRunWithUnreadableConfigurationShowsNothingAndEndsWith400) {
  std::wstring installer = installerWithResource(10800, std::nullopt);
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

}  // namespace
}  // namespace fero::e2e
