// The installer's front door seen from outside: exit codes, and the English error box shown
// when the configuration cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "base/handles.h"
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

// Wine loads no library that its overrides disable, as a damaged system would fail to load it.
// The override is set for a copy of the installer under a name of its own: WINEDLLOVERRIDES in
// the environment block handed to a child does not reach Wine's loader.
TEST_F(InstallTest, WithoutTheRichTextLibraryTheStartUpFailsWith400) {
  const std::wstring name = L"setupwinbase-norichedit-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
  const std::wstring appDefaults = L"Software\\Wine\\AppDefaults\\" + name;
  std::wstring folder = makeScratchFolder(L"fero-no-riched");
  const std::wstring installer = folder + L"\\" + name;
  ASSERT_TRUE(CopyFileW(installerPath().c_str(), installer.c_str(), FALSE));
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (appDefaults + L"\\DllOverrides").c_str(), L"riched20", REG_SZ, L"",
                            sizeof(wchar_t)),
            ERROR_SUCCESS);
  std::wstring shown;
  RunOptions options;
  options.program = installer;
  options.arguments = {L"-logfile", L"-eulaaccepted:1004130.en", L"-installonly"};
  options.workingDirectory = folder;
  options.whileRunning = answerBoxes(IDOK, shown);
  RunResult result = runInstaller(options);
  std::string log = logIn(folder);
  RegDeleteTreeW(HKEY_CURRENT_USER, appDefaults.c_str());
  removeTree(folder);

  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 400u);
  EXPECT_EQ(shown.rfind(L"An error occured during installation: ferovane.NRT7: Could not load the rich-text library "
                        L"Riched20.dll", 0),
            0u)
      << narrow(shown);
  std::size_t startup = log.find("This is setupwinbase");
  std::size_t caught = log.find("Caught on toplevel");
  ASSERT_NE(caught, std::string::npos) << log;
  EXPECT_LT(startup, caught);
  EXPECT_NE(log.find("Could not load the rich-text library Riched20.dll", caught), std::string::npos) << log;
  EXPECT_FALSE(exists(installDir())) << "the run went on";
}

// The program icon (the dialogs' and the file's) as Windows draws it at both of its sizes: the
// blue picture with its white mark, and corners that let the background through.
TEST(FrontDoorTest, TheIconDrawsItsPictureWithTransparentCorners) {
  LibraryHandle image(
      LoadLibraryExW(installerPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  ASSERT_TRUE(image);
  struct Size {
    int side;
    int background, white, blue;
  };
  for (const Size& size : {Size{32, 240, 96, 688}, Size{16, 60, 24, 172}}) {
    SCOPED_TRACE(size.side);
    IconHandle icon(static_cast<HICON>(
        LoadImageW(image.get(), MAKEINTRESOURCEW(10000), IMAGE_ICON, size.side, size.side, 0)));
    ASSERT_TRUE(icon);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.side;
    info.bmiHeader.biHeight = -size.side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    DeviceContextHandle dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    GdiObjectHandle bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    ASSERT_TRUE(bitmap);
    HGDIOBJ old = SelectObject(dc.get(), bitmap.get());
    ASSERT_NE(old, nullptr);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const int count = size.side * size.side;
    std::fill(pixels, pixels + count, 0x00FF00FFu);
    EXPECT_TRUE(DrawIconEx(dc.get(), 0, 0, icon.get(), size.side, size.side, 0, nullptr, DI_NORMAL));
    GdiFlush();
    int background = 0, white = 0, blue = 0, other = 0;
    for (int i = 0; i < count; ++i) {
      std::uint32_t rgb = pixels[i] & 0xFFFFFFu;
      if (rgb == 0xFF00FFu) ++background;
      else if (rgb == 0xFFFFFFu) ++white;
      else if (rgb == 0x1E6EB4u) ++blue;
      else ++other;
    }
    EXPECT_EQ(background, size.background);
    EXPECT_EQ(white, size.white);
    EXPECT_EQ(blue, size.blue);
    EXPECT_EQ(other, 0);
    // The bitmap leaves the context before either is deleted.
    SelectObject(dc.get(), old);
  }
}

}  // namespace
}  // namespace fero::e2e
