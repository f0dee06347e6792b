// The log files of a run that starts the installed client: with FEROVANE_LOG=file, which the
// client inherits, both write into the working directory, each under its own name, so whoever
// reads the installer's log (support, scripts, these tests) finds it without doubt.
#include "base/handles.h"
#include "install_fixture.h"

namespace fero::e2e {
namespace {

std::vector<std::wstring> namesIn(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  FindHandle search(FindFirstFileW((folder + L"\\" + pattern).c_str(), &found));
  if (!search) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(found.cFileName);
  } while (FindNextFileW(search.get(), &found));
  return names;
}

TEST_F(InstallTest, TheClientsLogIsNamedAfterTheClient) {
  std::wstring scratch = makeScratchFolder(L"fero-client-log");
  RunOptions options;
  options.arguments = {L"-silent", L"-accepteulaalways", L"-installonly"};
  options.environment = {{L"FEROVANE_LOG", L"file"}};
  options.workingDirectory = scratch;
  RunResult result = runInstaller(options);
  std::vector<std::wstring> installerLogs = namesIn(scratch, L"log_NORMAL_setupwinbase_*.txt");
  std::vector<std::wstring> clientLogs = namesIn(scratch, L"log_NORMAL_FerovaneClient_*.txt");
  std::vector<std::wstring> files = namesIn(scratch, L"*");
  std::string installerLog = logIn(scratch);
  std::string clientLog = clientLogs.empty() ? "" : readAll(scratch + L"\\" + clientLogs[0]);
  removeTree(scratch);

  EXPECT_EQ(result.exitCode, 100u);
  EXPECT_EQ(installerLogs.size(), 1u);
  EXPECT_EQ(clientLogs.size(), 1u) << "the client wrote no log of its own";
  EXPECT_EQ(files.size(), 2u) << "more files than the two logs";
  EXPECT_NE(installerLog.find("This is setupwinbase (noHttpLog) 1010111"), std::string::npos);
  EXPECT_NE(installerLog.find("Plugin has exit"), std::string::npos) << "not the log of a whole run";
  EXPECT_NE(clientLog.find("NoServerLogInstance start"), std::string::npos);
  EXPECT_EQ(clientLog.find("setupwinbase"), std::string::npos) << clientLog;
}

}  // namespace
}  // namespace fero::e2e
