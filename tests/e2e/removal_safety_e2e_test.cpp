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

class RemovalSafetyTest : public InstallTest {};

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
  RunResult result = installLogged({}, log);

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
  RunResult result = installLogged({}, log);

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

// Entries at payload names that the removal can't or won't delete: the placement moves them out
// of the way instead of writing into them. A hard link at a payload name (its module description
// gone, so the removal doesn't know the name) and a folder named like a payload file: the
// installation completes, the user's archive is untouched, and warnings name what was in the way.
TEST_F(RemovalSafetyTest, PlacementMovesAHardLinkAndAFolderOutOfTheWay) {
  ASSERT_EQ(install({L"-silent", L"-accepteulaalways", L"-installonly"}).exitCode, 100u);
  UserFolder documents(L"fero-documents");
  test::writeFile(documents.path().join(u"photos.zip"), "the user's photos");
  FilePath dir = pathOf(installDir());
  ASSERT_TRUE(DeleteFileW(text(dir.join(u"sua-1010122-0-module.xml")).c_str()));
  ASSERT_TRUE(DeleteFileW(text(dir.join(u"sua-1010122-0-dynfiles.zip")).c_str()));
  ASSERT_TRUE(CreateHardLinkW(text(dir.join(u"sua-1010122-0-dynfiles.zip")).c_str(),
                              text(documents.path().join(u"photos.zip")).c_str(), nullptr));
  ASSERT_TRUE(DeleteFileW(text(dir.join(u"sua-1010122-0-marker.txt")).c_str()));
  makeDirectory(dir.join(u"sua-1010122-0-marker.txt"));
  test::writeFile(dir.join(u"sua-1010122-0-marker.txt\\kept.txt"), "kept");

  std::string log;
  RunResult result = installLogged({}, log);

  EXPECT_EQ(result.exitCode, 100u);
  documents.expectUntouched();
  EXPECT_EQ(test::readFile(documents.path().join(u"photos.zip")), "the user's photos");
  const std::string base = narrow(installDir()) + "\\";
  EXPECT_TRUE(hasWarning(log, "Found a file with other names (a hard link) at " + base + "sua-1010122-0-dynfiles.zip"))
      << log;
  EXPECT_TRUE(hasWarning(log, "Found a directory at " + base + "sua-1010122-0-marker.txt")) << log;
  for (const wchar_t* name : kPayload) EXPECT_FALSE(isDirectory(pathOf(installDir() + L"\\" + name))) << narrow(name);
  EXPECT_NE(readAll(installDir() + L"\\sua-1010122-0-dynfiles.zip"), "the user's photos");
}

// A link at a payload name that the system can only follow (a Unix link under Wine) can't be
// moved out of the way: the run fails (300) as for any file it can't write, the file the link
// leads to is untouched, and a dangling link creates nothing where it points.
TEST_F(RemovalSafetyTest, LinkAtAPayloadNameIsNeverWrittenThrough) {
  ASSERT_EQ(install({L"-silent", L"-accepteulaalways", L"-installonly"}).exitCode, 100u);
  UserFolder documents(L"fero-documents");
  FilePath dir = pathOf(installDir());
  ASSERT_TRUE(DeleteFileW(text(dir.join(u"FerovaneClient.exe")).c_str()));
  if (!test::makeLink(dir.join(u"FerovaneClient.exe"), documents.path().join(u"thesis.docx"), false)) {
    GTEST_SKIP() << "no symbolic links here";
  }
  ASSERT_TRUE(DeleteFileW(text(dir.join(u"sua-1010122-0-marker.txt")).c_str()));
  // A link whose target is missing is hidden from Windows programs here, so it is not checked for.
  test::makeLink(dir.join(u"sua-1010122-0-marker.txt"), documents.path().join(u"Startup.lnk"), false);

  std::string log;
  RunResult result = installLogged({}, log);

  documents.expectUntouched();
  EXPECT_FALSE(exists(documents.path().join(u"Startup.lnk"))) << "nothing is created through a dangling link";
  if (result.exitCode == 300u) {
    EXPECT_NE(log.find("Shows messages box ErrorWritingFile " + narrow(installDir())), std::string::npos) << log;
  } else {
    // Where the system opens a link as a link, it is moved away like any entry.
    EXPECT_EQ(result.exitCode, 100u);
  }
  // The hidden dangling link goes from the Unix side, with the folder.
  if (std::optional<std::string> unix = test::link_detail::unixName(dir)) {
    test::link_detail::runUnixProgram(u"/bin/rm", {u"-rf", test::link_detail::widen(*unix)});
    for (int i = 0; i < 250 && exists(dir); ++i) Sleep(20);
  }
}

// A protected-mode installation lives in LocalLow itself, beside other programs' files: a
// reinstallation removes only the product's own names there, never files that the leftover
// rules would match, and never the folder.
TEST_F(RemovalSafetyTest, ProtectedModeReinstallLeavesOtherProgramsFilesInLocalLow) {
  const std::vector<std::u16string> others = {u"hs_err_pid4242.log", u"setup.cfg", u"cache.xml", u"gc.log",
                                              u"eula-othergame.rtf", u"tmp-upload.part"};
  const FilePath low = pathOf(lowIntegrityFolder());
  for (const std::u16string& name : others) test::writeFile(low.join(name), "another program's");
  const std::vector<std::wstring> arguments = {L"-silent", L"-accepteulaalways", L"-installonly", L"-pminstall"};
  ASSERT_EQ(install(arguments).exitCode, 100u);
  ASSERT_EQ(install(arguments).exitCode, 100u);
  for (const std::u16string& name : others) {
    EXPECT_EQ(test::readFile(low.join(name)), "another program's") << narrow(text(low.join(name)));
    DeleteFileW(text(low.join(name)).c_str());
  }
  for (const wchar_t* name : kPayload) EXPECT_TRUE(exists(lowIntegrityFolder() + L"\\" + name)) << narrow(name);
  for (const wchar_t* name : kPayload) DeleteFileW((lowIntegrityFolder() + L"\\" + name).c_str());
  for (const wchar_t* name : {L"eula.rtf", L"ferolauncher-global.txt"}) {
    DeleteFileW((lowIntegrityFolder() + L"\\" + name).c_str());
  }
}

}  // namespace
}  // namespace fero::e2e
