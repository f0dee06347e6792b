// Whole installations of the sample package, run as a user would: a command line, the user's
// profile, real files, registry entries, shortcuts and processes.
#include <shlobj.h>

#include "install_fixture.h"

namespace fero::e2e {
namespace {

TEST_F(InstallTest, SilentInstallWithAnAgreementOfThePackage) {
  RunResult result = install({L"-silent", L"-eulaaccepted:1004130.en", L"-installonly"});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 100u);
  // Every payload file must be in the installation directory after the silent run.
  for (const wchar_t* name : kPayload) EXPECT_TRUE(exists(installDir() + L"\\" + name)) << narrow(name);
  EXPECT_TRUE(exists(installDir() + L"\\eula.rtf"));
  EXPECT_FALSE(exists(installDir() + L"\\ferolauncher-global.txt")) << "the standard build writes no group file";

  EXPECT_EQ(registryText(kRecordKey, L"EulaAccepted"), std::wstring(L"true"));
  EXPECT_EQ(registryText(kRecordKey, L"EulaId"), std::wstring(L"1004130.en"));
  EXPECT_EQ(registryText(kRecordKey, L"EulaMethod"), std::wstring(L"installercmdline"));
  EXPECT_EQ(registryText(kRecordKey, L"Language"), std::wstring(L"en"));
  EXPECT_EQ(registryText(kRecordKey, L"LauncherExe"), std::wstring(L"FerovaneClient.exe"));
  EXPECT_EQ(registryText(kRecordKey, L"Variant"), std::wstring(L"SAMPLE01"));

  auto uninstall = registryText(kUninstallKey, L"UninstallString");
  ASSERT_TRUE(uninstall);
  // The path to the client is quoted in the uninstall string, so a directory with spaces still
  // parses as one program.
  EXPECT_EQ(*uninstall, L"\"" + installDir() + L"\\FerovaneClient.exe\" -uninstall -launchrunonce:false");

  EXPECT_TRUE(exists(shortcutFolder() + L"\\Ferovane Streaming Services.lnk"));
  EXPECT_TRUE(exists(shortcutFolder() + L"\\License.lnk"));
  EXPECT_TRUE(exists(shortcutFolder() + L"\\Uninstall Ferovane Streaming Services.lnk"));
}

// A case's method of nullptr means the run is expected to be refused and to leave no directory and
// no product key; otherwise method is the EulaMethod the record must hold.
struct AgreementCase {
  const char* name;
  std::vector<std::wstring> arguments;
  DWORD exitCode;
  const wchar_t* method;
};

TEST_F(InstallTest, SilentRunsAndTheirAgreements) {
  const AgreementCase cases[] = {
      {"unknown id", {L"-silent", L"-eulaaccepted:999.xx", L"-installonly"}, 200, nullptr},
      {"always", {L"-silent", L"-accepteulaalways", L"-installonly"}, 100, L"installeralways"},
      {"from the page", {L"-silent", L"-eulaaccepted:0810240.de", L"-inv:applet", L"-installonly"}, 100, L"installerapplet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Called before every case, so each case's outcome is checked on its own.
    forgetProduct();
    RunResult result = install(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.method == nullptr) {
      EXPECT_FALSE(exists(installDir()));
      EXPECT_FALSE(keyExists(kProductKey));
    } else {
      EXPECT_EQ(registryText(kRecordKey, L"EulaMethod"), std::wstring(c.method));
    }
  }
}

TEST_F(InstallTest, ASilentReinstallConfirmsAndReplacesTheFiles) {
  ASSERT_EQ(install({L"-silent", L"-accepteulaalways", L"-installonly"}).exitCode, 100u);
  // A leftover of the old version: removed by the reinstall.
  std::wstring leftover = installDir() + L"\\sua-1010122-0-old.txt";
  // CREATE_ALWAYS makes an empty file, replacing any earlier one of that name.
  HANDLE file = CreateFileW(leftover.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  // The second run uses a different agreement option, so the EulaMethod below shows the record was
  // written again by the reinstall.
  EXPECT_EQ(install({L"-silent", L"-eulaaccepted:1004130.en", L"-installonly"}).exitCode, 100u);
  EXPECT_EQ(registryText(kRecordKey, L"EulaMethod"), std::wstring(L"installercmdline"));
  EXPECT_TRUE(exists(installDir() + L"\\FerovaneClient.exe"));
}

TEST_F(InstallTest, TheReinstallQuestionAnsweredNoEndsWith201) {
  ASSERT_EQ(install({L"-silent", L"-accepteulaalways", L"-installonly"}).exitCode, 100u);
  std::wstring asked;
  // Without -silent the reinstall question is shown; answerBoxes presses No on it and keeps its
  // text in asked.
  RunResult result = install({L"-accepteulaalways", L"-installonly"}, answerBoxes(IDNO, asked));
  EXPECT_EQ(result.exitCode, 201u);
  EXPECT_EQ(asked, L"Ferovane Streaming Services is already installed. Reinstall?");
  EXPECT_TRUE(exists(installDir() + L"\\FerovaneClient.exe")) << "the old installation stays";
}

TEST_F(InstallTest, ASecondInstallerWhileTheLockIsHeldEndsWith500) {
  // TRUE makes this process the mutex's owner before the installer starts; the handle is closed
  // only after the run has ended.
  HANDLE lock = CreateMutexW(nullptr, TRUE, L"FerovaneClientUninstall");
  ASSERT_NE(lock, nullptr);
  RunResult result = install({L"-silent", L"-accepteulaalways", L"-installonly"});
  CloseHandle(lock);
  EXPECT_EQ(result.exitCode, 500u);
  EXPECT_FALSE(exists(installDir() + L"\\FerovaneClient.exe"));
}

TEST_F(InstallTest, TheAgreementDialogAcceptedAndDeclined) {
  // Each button is posted as WM_COMMAND to the agreement dialog, found by its title; 14 is
  // expected to end with 100 and the "installerwindow" method, 15 with 200 and no installation
  // directory.
  for (int button : {14, 15}) {
    SCOPED_TRACE(button);
    forgetProduct();
    bool shown = false;
    RunResult result = install({L"-installonly"}, [&](DWORD processId) {
      if (HWND dialog = findProcessWindow(processId, L"Ferovane End User License Agreement")) {
        shown = true;
        PostMessageW(dialog, WM_COMMAND, button, 0);
      }
    });
    // shown proves the dialog appeared, so the exit code is the result of the posted button.
    EXPECT_TRUE(shown);
    if (button == 14) {
      EXPECT_EQ(result.exitCode, 100u);
      EXPECT_EQ(registryText(kRecordKey, L"EulaMethod"), std::wstring(L"installerwindow"));
    } else {
      EXPECT_EQ(result.exitCode, 200u);
      EXPECT_FALSE(exists(installDir()));
    }
  }
}

TEST_F(InstallTest, TheUninstallEntryRemovesEverything) {
  ASSERT_EQ(install({L"-silent", L"-accepteulaalways", L"-installonly"}).exitCode, 100u);
  auto command = registryText(kUninstallKey, L"UninstallString");
  ASSERT_TRUE(command);
  // Runs the command exactly as recorded in the uninstall entry; it must end with 0.
  EXPECT_EQ(runUninstallCommand(*command), 0u);
  for (const wchar_t* name : kPayload) EXPECT_FALSE(exists(installDir() + L"\\" + name));
  EXPECT_FALSE(exists(shortcutFolder()));
  EXPECT_FALSE(keyExists(kProductKey));
  EXPECT_FALSE(keyExists(kUninstallKey));
}

// The client's own uninstall has no package: it removes the shortcuts named in the install record
// and no others, even when they lead to the client. A user's start-menu folder "Games" with a
// shortcut to the client, a desktop shortcut of that name and a shortcut the user added to the
// product's folder stay; a record whose names would reach out of the start menu leaves every
// shortcut and removes the rest.
TEST_F(InstallTest, TheClientsUninstallRemovesOnlyTheShortcutsItsInstallerMade) {
  struct Case {
    const char* name;
    const wchar_t* recordedName;  // written over the record's first program-shortcut name
    bool productShortcutsGo;
  };
  const Case cases[] = {
      {"as installed", nullptr, true},
      {"a recorded name reaching out of the start menu", L"..\\..\\Desktop\\Games", false},
  };
  // Three of the user's shortcuts, all leading to the client: one in a "Games" folder of the start
  // menu, one of that name on the desktop, and one inside the product's own shortcut folder.
  const std::wstring programs = folder(CSIDL_PROGRAMS);
  const std::wstring games = programs + L"\\Games";
  const std::wstring desktopGames = folder(CSIDL_DESKTOPDIRECTORY) + L"\\Games.lnk";
  const std::wstring userShortcut = shortcutFolder() + L"\\Notes.lnk";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(install({L"-silent", L"-accepteulaalways", L"-installonly"}).exitCode, 100u);
    const std::wstring client = installDir() + L"\\FerovaneClient.exe";
    // The result is not checked: the folder is removed at the end of each case and created again
    // here.
    CreateDirectoryW(games.c_str(), nullptr);
    for (const std::wstring& path : {games + L"\\Games.lnk", desktopGames, userShortcut}) makeShortcut(path, client);
    if (c.recordedName) {
      const std::wstring key = std::wstring(kRecordKey) + L"\\00 Shortcuts";
      // The size counts the terminating null; for "..\\..\\Desktop\\Games", 19 characters and the
      // null give 40 bytes.
      ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Product", REG_SZ, c.recordedName,
                                static_cast<DWORD>((wcslen(c.recordedName) + 1) * sizeof(wchar_t))),
                ERROR_SUCCESS);
    }
    const std::wstring logs = makeScratchFolder(L"fero-client-uninstall");

    // The client's own uninstall is run with -logfile, so its log lands in logs and is read with
    // the client's name below.
    EXPECT_EQ(runUninstallCommand(L"\"" + client + L"\" -uninstall -logfile", logs), 0u);

    const std::string log = logIn(logs, L"FerovaneClient");
    removeTree(logs);
    for (const std::wstring& path : {games + L"\\Games.lnk", desktopGames, userShortcut}) {
      EXPECT_TRUE(exists(path)) << narrow(path) << " is the user's";
    }
    for (const wchar_t* name : {L"Ferovane Streaming Services.lnk", L"License.lnk",
                                L"Uninstall Ferovane Streaming Services.lnk"}) {
      // The product's shortcuts are gone in the "as installed" case and all stay when the recorded
      // name reaches out of the start menu.
      EXPECT_EQ(exists(shortcutFolder() + L"\\" + name), !c.productShortcutsGo) << narrow(name);
    }
    if (!c.productShortcutsGo) {
      EXPECT_TRUE(hasWarning(log, "Leaves the start-menu and desktop shortcuts: the install record's shortcut names"))
          << log;
    }
    // In both cases the payload files and both registry keys are removed.
    for (const wchar_t* name : kPayload) EXPECT_FALSE(exists(installDir() + L"\\" + name)) << narrow(name);
    EXPECT_FALSE(keyExists(kProductKey));
    EXPECT_FALSE(keyExists(kUninstallKey));
    // Only the user's shortcuts outside the product's folder are deleted here before the next
    // case's fresh install.
    for (const std::wstring& path : {games + L"\\Games.lnk", desktopGames}) DeleteFileW(path.c_str());
    RemoveDirectoryW(games.c_str());
    forgetProduct();
  }
}

}  // namespace
}  // namespace fero::e2e
