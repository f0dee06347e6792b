// Installations that meet a file or a registry key they cannot write: the user is asked (or
// the silent answer is taken), a failed installation is rolled back and ends with 300.
#include <shlobj.h>

#include "install_fixture.h"

namespace fero::e2e {
namespace {

// A payload file that no earlier version's removal touches (no module description is there
// to name it), kept from being written by a non-empty directory of the same name that the test
// holds open without sharing deletion, so that it can't be moved out of the way either.
constexpr wchar_t kBlockedName[] = L"sua-1010122-0-suapack-versions.txt";

HANDLE blockPayloadFile() {
  const std::wstring blocked = installDir() + L"\\" + kBlockedName;
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, blocked.c_str(), nullptr), ERROR_SUCCESS);
  HANDLE file = CreateFileW((blocked + L"\\inside.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  return CreateFileW(blocked.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool isDirectory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Nothing of the failed installation is left but what the test put there.
void expectRolledBack(const std::wstring& except) {
  for (const wchar_t* name : kPayload) {
    if (except != name) {
      EXPECT_FALSE(exists(installDir() + L"\\" + name)) << narrow(name);
    }
  }
  EXPECT_FALSE(exists(installDir() + L"\\eula.rtf"));
  EXPECT_FALSE(exists(shortcutFolder()));
  EXPECT_FALSE(registryText(kRecordKey, L"InstallDir"));
}

struct BoxCase {
  const char* name;
  bool silent;
  int answer;  // posted to the box; 0 when none may show
  DWORD exitCode;
};

TEST_F(InstallTest, APayloadFileThatCannotBeWritten) {
  const BoxCase cases[] = {
      {"silent: aborts", true, 0, 300},
      {"abort", false, IDABORT, 300},
      {"ignore", false, IDIGNORE, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetProduct();
    HANDLE held = blockPayloadFile();
    std::wstring shown;
    RunResult result = installAnswering(c.silent, c.answer != 0 ? c.answer : IDABORT, shown);
    CloseHandle(held);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.silent) {
      EXPECT_EQ(shown, L"") << "a silent run shows no box";
    } else {
      const std::wstring expected = L"Could not write file " + installDir() + L"\\" + kBlockedName + L": ";
      EXPECT_EQ(shown.substr(0, expected.size()), expected) << narrow(shown);
    }
    EXPECT_TRUE(isDirectory(installDir() + L"\\" + kBlockedName)) << "what the test put there stays";
    if (c.exitCode == 300) {
      expectRolledBack(kBlockedName);
      EXPECT_FALSE(keyExists(kUninstallKey));
    } else {
      for (const wchar_t* name : kPayload) {
        if (std::wstring(name) != kBlockedName) {
          EXPECT_TRUE(exists(installDir() + L"\\" + name)) << narrow(name);
        }
      }
      EXPECT_EQ(registryText(kRecordKey, L"InstallDir"), installDir());
    }
  }
}

// Makes the vendor key volatile, so that the install record, which must outlive a restart,
// cannot be created below it. False when this system does not refuse that.
bool makeVendorKeyVolatile() {
  HKEY vendor;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kVendorKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &vendor,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  HKEY probe;
  LONG status =
      RegCreateKeyExW(vendor, L"probe", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &probe, nullptr);
  if (status == ERROR_SUCCESS) {
    RegCloseKey(probe);
    RegDeleteKeyW(vendor, L"probe");
  }
  RegCloseKey(vendor);
  return status == ERROR_CHILD_MUST_BE_VOLATILE;
}

TEST_F(InstallTest, AnInstallRecordThatCannotBeWritten) {
  const BoxCase cases[] = {
      {"silent", true, 0, 300},
      {"answered", false, IDOK, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetProduct();
    if (!makeVendorKeyVolatile()) GTEST_SKIP() << "this system lets a volatile key hold lasting ones";
    std::wstring shown;
    RunResult result = installAnswering(c.silent, IDOK, shown);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.silent) {
      EXPECT_EQ(shown, L"") << "a silent run shows no box";
    } else {
      EXPECT_EQ(shown.rfind(L"When writing to the registry: ", 0), 0u) << narrow(shown);
    }
    expectRolledBack(L"");
    EXPECT_FALSE(keyExists(kUninstallKey)) << "the uninstall entry names a launcher that is gone";
  }
}

}  // namespace
}  // namespace fero::e2e
