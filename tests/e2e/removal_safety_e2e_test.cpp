// The removal that runs before every installation acts on names read from the user's profile and
// registry. Whatever they say, it deletes nothing of the user's, and the installation completes.
#include "base/file_path.h"
#include "base/files_test_support.h"
#include "install_fixture.h"

namespace fero::e2e {
namespace {

std::wstring text(const FilePath& path) { return std::wstring(path.text().begin(), path.text().end()); }

FilePath pathOf(const std::wstring& text) { return FilePath::parse(std::u16string(text.begin(), text.end())); }

// A folder of the user's (named like Documents) with files whose names the removal's rules know.
class UserFolder {
 public:
  explicit UserFolder(const std::wstring& name) : path_(pathOf(makeScratchFolder(name))) {
    for (const char16_t* file : kFiles) test::writeFile(path_.join(file), "the user's");
  }
  ~UserFolder() { test::removeTree(path_); }
  const FilePath& path() const { return path_; }
  void expectUntouched() const {
    for (const char16_t* file : kFiles) {
      EXPECT_EQ(test::readFile(path_.join(file)), "the user's") << narrow(text(path_.join(file)));
    }
  }

 private:
  static constexpr const char16_t* kFiles[] = {u"eula-signed.rtf", u"tmp-notes.txt", u"setup.cfg", u"install.xml",
                                                u"cache.xml", u"thesis.docx"};
  FilePath path_;
};

class RemovalSafetyTest : public InstallTest {
 protected:
  // A silent reinstallation with a log file, whose text goes to log.
  RunResult reinstallLogged(std::string& log) {
    RunOptions options;
    options.arguments = {L"-silent", L"-accepteulaalways", L"-installonly", L"-logfile"};
    options.workingDirectory = makeScratchFolder(L"fero-removal-log");
    RunResult result = runInstaller(options);
    log = logIn(options.workingDirectory);
    removeTree(options.workingDirectory);
    return result;
  }
  // Whether the log holds a record of level WARNING whose message starts with text.
  static bool hasWarning(const std::string& log, const std::string& text) {
    std::size_t at = log.find(text);
    if (at == std::string::npos) return false;
    std::size_t header = log.rfind("#:", at);
    return header != std::string::npos && log.substr(header, at - header).find("Level: WARNING") != std::string::npos;
  }
};

// An install record whose directory is not the product's own (here the user's documents) does
// not make the removal clean that folder; the run cleans its own directory instead.
TEST_F(RemovalSafetyTest, RecordedDirectoryThatIsNotTheProductsOwnIsNotCleaned) {
  ASSERT_EQ(install({L"-silent", L"-accepteulaalways", L"-installonly"}).exitCode, 100u);
  UserFolder documents(L"fero-documents");
  std::wstring recorded = text(documents.path());
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRecordKey, L"InstallDir", REG_SZ, recorded.c_str(),
                            static_cast<DWORD>((recorded.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  test::writeFile(pathOf(installDir()).join(u"tmp-old"), "old");

  std::string log;
  RunResult result = reinstallLogged(log);

  EXPECT_EQ(result.exitCode, 100u);
  documents.expectUntouched();
  EXPECT_TRUE(hasWarning(log, "The recorded installation directory " + narrow(recorded) +
                                  " is not one of this product's own; cleans " + narrow(installDir()) + " instead"))
      << log;
  EXPECT_FALSE(exists(installDir() + L"\\tmp-old")) << "the run's own directory is cleaned";
  EXPECT_EQ(registryText(kRecordKey, L"InstallDir"), installDir());
}

// Links and folders inside the installation directory: a program's file list naming a file
// through a link, a program directory that is a link, a folder named like a leftover.
TEST_F(RemovalSafetyTest, LinksAndFoldersInTheInstallationAreLeftAlone) {
  ASSERT_EQ(install({L"-silent", L"-accepteulaalways", L"-installonly"}).exitCode, 100u);
  UserFolder privateFolder(L"fero-private");
  FilePath dir = pathOf(installDir());
  makeDirectory(dir.join(u"FEROPROGRAM-x"));
  test::writeFile(dir.join(u"FEROPROGRAM-x\\content.txt"), "name\r\nlink\\thesis.docx\r\n");
  if (!test::makeLink(dir.join(u"FEROPROGRAM-x\\link"), privateFolder.path(), true)) {
    GTEST_SKIP() << "no symbolic links here";
  }
  ASSERT_TRUE(test::makeLink(dir.join(u"FEROPROGRAM-linked"), privateFolder.path(), true));
  ASSERT_TRUE(test::makeLink(dir.join(u"eula-link.rtf"), privateFolder.path().join(u"eula-signed.rtf"), false));
  makeDirectory(dir.join(u"tmp-album"));
  test::writeFile(dir.join(u"tmp-album\\photo.jpg"), "photo");

  std::string log;
  RunResult result = reinstallLogged(log);

  EXPECT_EQ(result.exitCode, 100u);
  privateFolder.expectUntouched();
  EXPECT_EQ(test::readFile(dir.join(u"tmp-album\\photo.jpg")), "photo");
  const std::string base = narrow(installDir()) + "\\";
  EXPECT_TRUE(hasWarning(log, "Refuses to delete file " + base + "FEROPROGRAM-x\\link\\thesis.docx: it is a link")) << log;
  EXPECT_TRUE(hasWarning(log, "Refuses to enter " + base + "FEROPROGRAM-linked: it is a link")) << log;
  EXPECT_TRUE(hasWarning(log, "Refuses to delete file " + base + "eula-link.rtf: it is a link")) << log;
  EXPECT_TRUE(hasWarning(log, "Refuses to delete " + base + "tmp-album: it is a directory, not a file")) << log;
  EXPECT_EQ(log.find("tmp-album into temporary"), std::string::npos) << "a folder is never moved aside";
  for (const wchar_t* name : kPayload) EXPECT_TRUE(exists(installDir() + L"\\" + name)) << narrow(name);

  // The next removal meets the same links: they go with the test, not through the product.
  for (const char16_t* link : {u"FEROPROGRAM-x\\link", u"FEROPROGRAM-linked", u"eula-link.rtf"}) {
    test::removeTree(dir.join(link));
  }
}

}  // namespace
}  // namespace fero::e2e
