/*
 * Checks the Windows file functions against the real disk, environment and clock. Each FilesTest
 * case runs in its own fresh folder below the temporary folder, created in SetUp and removed with
 * its contents in TearDown. Its cases create files and folders, call the functions, and compare
 * the results with what the system itself reports. The environment, clock and shell-folder tests
 * use no folder.
 */
#include <windows.h>
// after windows.h, which it builds on
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "base/error.h"
#include "base/files.h"
#include "base/files_test_support.h"
#include "base/utf8.h"
#include "base/wide.h"

namespace fero {
namespace {

using test::readFile;

// A fresh folder below the temporary folder, removed with everything in it afterwards.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FilePath temp = FilePath::parse(tempFolder());
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process id go into the folder name, so different tests and separate
    // runs never share a folder.
    root_ = temp.join(u"FerovaneTest-" + fromUtf8(test->name()) + u"-" +
                      fromAscii(std::to_string(GetCurrentProcessId())));
    // Leftovers of an earlier, interrupted run are removed before the folder is made again.
    test::removeTree(root_);
    ASSERT_TRUE(makeDirectory(root_));
  }
  void TearDown() override { test::removeTree(root_); }

  // Writes the bytes to a file named relative to the test folder and returns its full path.
  FilePath writeFile(const std::u16string& name, std::string_view bytes) {
    FilePath path = root_.join(name);
    test::writeFile(path, bytes);
    return path;
  }

  FilePath root_;
};

TEST_F(FilesTest, QueriesReportWhatIsOnDisk) {
  FilePath file = writeFile(u"five.bin", "12345");
  FilePath folder = root_.join(u"folder");
  ASSERT_TRUE(makeDirectory(folder));
  struct Case {
    FilePath path;
    bool exists;
    bool directory;
    std::uint64_t size;
  };
  const Case cases[] = {
      {file, true, false, 5},
      {root_.join(u"FIVE.BIN"), true, false, 5},
      {folder, true, true, 0},
      {root_.join(u"missing.txt"), false, false, 0},
      {root_.join(u"missing\\deeper.txt"), false, false, 0},
      // Paths without components whose root names no object answer without a system call.
      {FilePath::parse(u""), true, true, 0},
      {FilePath::parse(u"Q:"), true, false, 0},
      {FilePath::parse(u"\\\\"), true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.path.text()));
    EXPECT_EQ(exists(c.path), c.exists);
    EXPECT_EQ(isDirectory(c.path), c.directory);
    // Sizes are only compared for non-directories.
    if (!c.directory) EXPECT_EQ(fileSize(c.path), c.size);
  }
}

TEST_F(FilesTest, DirectoriesAreCreatedOneLevelAtATimeAndDeleted) {
  FilePath inner = root_.join(u"a\\b");
  // The parent "a" does not exist yet, so the inner level cannot be made.
  EXPECT_FALSE(makeDirectory(inner));
  EXPECT_TRUE(makeDirectory(root_.join(u"a")));
  EXPECT_TRUE(makeDirectory(inner));
  // A directory that already exists is not made again.
  EXPECT_FALSE(makeDirectory(inner));
  // A directory that still holds something stays.
  EXPECT_FALSE(deleteEntry(root_.join(u"a")));
  EXPECT_TRUE(deleteEntry(inner));
  EXPECT_TRUE(deleteEntry(root_.join(u"a")));
  EXPECT_FALSE(exists(root_.join(u"a")));

  FilePath file = writeFile(u"x.txt", "x");
  EXPECT_TRUE(deleteEntry(file));
  // The second delete finds nothing left and returns false.
  EXPECT_FALSE(deleteEntry(file));
}

TEST_F(FilesTest, RaisingDeletesCarryCodeAndPath) {
  FilePath missing = root_.join(u"missing.txt");
  try {
    deleteFileOrRaise(missing);
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.code(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(error.path(), missing.text());
    // The message starts with the path, then the numeric code in brackets; 2 is
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(error.text().rfind(missing.text() + u": [2] ", 0), 0u) << toUtf8(error.text());
  }
  EXPECT_THROW(removeDirectoryOrRaise(missing), IoError);

  FilePath file = writeFile(u"gone.txt", "");
  EXPECT_NO_THROW(deleteFileOrRaise(file));
  EXPECT_FALSE(exists(file));
  FilePath folder = root_.join(u"empty");
  ASSERT_TRUE(makeDirectory(folder));
  EXPECT_NO_THROW(removeDirectoryOrRaise(folder));
  EXPECT_FALSE(exists(folder));
}

TEST_F(FilesTest, MovesFiles) {
  FilePath source = writeFile(u"source.txt", "content");
  FilePath target = root_.join(u"target.txt");
  // Flags 0: a plain move that replaces nothing.
  moveFile(source, target, 0);
  EXPECT_FALSE(exists(source));
  EXPECT_EQ(readFile(target), "content");

  // An existing target is replaced only when asked for.
  FilePath other = writeFile(u"other.txt", "other");
  try {
    moveFile(other, target, 0);
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.code(), static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(error.path(), other.text());
  }
  // MOVEFILE_REPLACE_EXISTING lets the move overwrite the earlier target.
  moveFile(other, target, MOVEFILE_REPLACE_EXISTING);
  EXPECT_EQ(readFile(target), "other");

  EXPECT_THROW(moveFile(root_.join(u"missing"), root_.join(u"anything"), 0), IoError);
}

TEST_F(FilesTest, SetsTheLastWriteTime) {
  FilePath file = writeFile(u"dated.txt", "x");
  const std::int64_t millis = 1262304000123LL;  // 2010-01-01 00:00:00.123 UTC
  ASSERT_TRUE(setLastModified(file, millis));
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(wide(file.text()), GetFileExInfoStandard, &data));
  std::uint64_t ticks = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                        data.ftLastWriteTime.dwLowDateTime;
  // Undoes the conversion setLastModified applied, so the stored time must come back to the same
  // millisecond.
  EXPECT_EQ(static_cast<std::int64_t>(ticks / 10000) - 11644473600000LL, millis);

  EXPECT_FALSE(setLastModified(root_.join(u"missing.txt"), millis));
}

TEST_F(FilesTest, ListsNamesPathsAndFilesNamed) {
  writeFile(u"one.txt", "1");
  writeFile(u"two.sol", "2");
  ASSERT_TRUE(makeDirectory(root_.join(u"sub")));
  ASSERT_TRUE(makeDirectory(root_.join(u"sub\\deeper")));
  writeFile(u"sub\\TWO.SOL", "3");
  writeFile(u"sub\\deeper\\two.sol", "4");
  // A directory is never a match.
  ASSERT_TRUE(makeDirectory(root_.join(u"other")));
  ASSERT_TRUE(makeDirectory(root_.join(u"other\\Two.Sol")));
  writeFile(u"other\\Two.Sol\\x.txt", "5");

  std::vector<std::u16string> names = listNames(root_);
  // Listing order is not relied on, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"one.txt", u"other", u"sub", u"two.sol"}));

  std::vector<std::u16string> filtered =
      listNames(root_, [](const std::u16string& name) { return name.size() > 4 && name.substr(name.size() - 4) == u".sol"; });
  EXPECT_EQ(filtered, (std::vector<std::u16string>{u"two.sol"}));

  // Every listed path is a direct child of the folder listed.
  for (const FilePath& path : listPaths(root_)) EXPECT_EQ(path.parent(), root_);

  std::vector<FilePath> found;
  // The three files named two.sol in any case at any depth match; the directory other\\Two.Sol
  // does not, while its contents are still searched.
  findFilesNamed(root_, u"Two.Sol", found);
  std::vector<std::u16string> texts;
  for (const FilePath& path : found) texts.push_back(path.text());
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::u16string>{root_.join(u"sub\\TWO.SOL").text(),
                                                root_.join(u"sub\\deeper\\two.sol").text(), root_.join(u"two.sol").text()}));

  // The start itself counts when it is a matching file; a missing start finds nothing.
  std::vector<FilePath> single;
  findFilesNamed(root_.join(u"one.txt"), u"ONE.TXT", single);
  EXPECT_EQ(single.size(), 1u);
  std::vector<FilePath> none;
  // A path below a file exists nowhere, so nothing is found.
  findFilesNamed(root_.join(u"two.sol\\missing"), u"missing", none);
  EXPECT_TRUE(none.empty());
}

// Folder links below the start are not entered: one back up to the start would never end, and
// one elsewhere would find files outside the folder searched.
TEST_F(FilesTest, FindingFilesDoesNotEnterFolderLinks) {
  const FilePath elsewhere = root_.join(u"elsewhere");
  const FilePath searched = root_.join(u"searched");
  makeDirectory(elsewhere);
  makeDirectory(searched);
  makeDirectory(searched.join(u"sub"));
  test::writeFile(searched.join(u"sub\\two.sol"), "2");
  test::writeFile(elsewhere.join(u"two.sol"), "outside");
  // The whole test is skipped when the first link cannot be made on this system.
  if (!test::makeLink(searched.join(u"sub\\loop"), searched, true)) GTEST_SKIP() << "no symbolic links here";
  ASSERT_TRUE(test::makeLink(searched.join(u"away"), elsewhere, true));
  std::vector<FilePath> found;
  findFilesNamed(searched, u"two.sol", found);
  // Only the real file is found: neither the link back to the start nor the one to elsewhere is
  // entered.
  EXPECT_EQ(found, std::vector<FilePath>{searched.join(u"sub\\two.sol")});
  // A link given as the start is searched: it is the folder asked for.
  std::vector<FilePath> throughStart;
  findFilesNamed(searched.join(u"away"), u"two.sol", throughStart);
  EXPECT_EQ(throughStart.size(), 1u);
  // The links go while their targets are there: under Wine a link whose target is gone is not
  // listed, so the folder holding it could not be removed.
  test::removeTree(searched.join(u"away"));
  test::removeTree(searched.join(u"sub\\loop"));
}

TEST_F(FilesTest, ListingMissingOrEmptyDirectoriesGivesNothing) {
  EXPECT_TRUE(listNames(root_).empty());
  EXPECT_TRUE(listNames(root_.join(u"missing")).empty());
  EXPECT_TRUE(listPaths(root_.join(u"missing\\deeper")).empty());
  // A drive root is searched as the root followed by "*".
  std::vector<std::u16string> top = listNames(FilePath::parse(u"C:\\"));
  bool windows = false;
  // Drive-root listing must include the Windows folder, whatever its case.
  for (const std::u16string& name : top) windows = windows || equalsIgnoringCase(name, u"windows");
  EXPECT_TRUE(windows);
}

TEST_F(FilesTest, AbsolutePaths) {
  wchar_t current[MAX_PATH];
  DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
  std::u16string here = fromWide(current, length);
  // The trailing backslash is dropped so joining below the current directory gives a single
  // separator.
  if (here.back() == u'\\') here.pop_back();
  EXPECT_EQ(absolute(FilePath::parse(u"C:\\x\\..\\y")), u"C:\\y");
  // An absolute UNC path is returned unchanged.
  EXPECT_EQ(absolute(FilePath::parse(u"\\\\srv\\share")), u"\\\\srv\\share");
  // The empty path gives the current directory as the system reports it, compared ignoring case.
  EXPECT_TRUE(equalsIgnoringCase(absolute(FilePath()), fromWide(current, length)));
  // Longer than the first buffers, so the call is repeated with the size Windows asks for.
  std::u16string longName(120, u'n');
  EXPECT_TRUE(equalsIgnoringCase(absolute(FilePath::parse(u"a\\" + longName)), here + u"\\a\\" + longName));
}

TEST_F(FilesTest, TemporaryFolderAndNames) {
  std::u16string temp = tempFolder();
  ASSERT_FALSE(temp.empty());
  // The temporary folder is reported with a trailing backslash.
  EXPECT_EQ(temp.back(), u'\\');
  EXPECT_TRUE(isDirectory(FilePath::parse(temp)));

  std::optional<FilePath> name = tempFileName(root_, std::u16string(u"ferxyz"), 0);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->parent(), root_);
  // Only the first three characters of the prefix appear in the generated name.
  EXPECT_EQ(name->lastName().substr(0, 3), u"fer");
  EXPECT_TRUE(equalsIgnoringCase(name->lastName().substr(name->lastName().size() - 4), u".tmp"));
  // Unique number 0: the system created the (empty) file.
  EXPECT_TRUE(exists(*name));
  EXPECT_EQ(fileSize(*name), 0u);
  std::optional<FilePath> second = tempFileName(root_, std::u16string(u"fer"), 0);
  ASSERT_TRUE(second.has_value());
  // The first file now exists, so the second call picks a different name.
  EXPECT_NE(*second, *name);

  EXPECT_FALSE(tempFileName(std::nullopt, std::u16string(u"fer"), 0).has_value());
  EXPECT_FALSE(tempFileName(root_, std::nullopt, 0).has_value());
  // A missing directory raises instead of giving none.
  EXPECT_THROW(tempFileName(root_.join(u"missing"), std::u16string(u"fer"), 0), IoError);
}

TEST(FilesEnvironmentTest, ReadsVariablesOfEveryLength) {
  struct Case {
    std::size_t length;
    bool present;
  };
  // Around the first 30-character buffer, and well beyond it.
  const Case cases[] = {{0, false}, {1, true}, {29, true}, {30, true}, {31, true}, {500, true}};
  for (const Case& c : cases) {
    std::u16string value;
    // Builds a value of the wanted length from letters a to z, repeating.
    for (std::size_t i = 0; i < c.length; ++i) value += static_cast<char16_t>(u'a' + i % 26);
    SetEnvironmentVariableW(L"FEROVANE_TEST_VARIABLE", wide(value));
    SCOPED_TRACE(c.length);
    std::optional<std::u16string> read = environmentVariable(std::u16string(u"FEROVANE_TEST_VARIABLE"));
    EXPECT_EQ(read.has_value(), c.present);
    if (c.present) EXPECT_EQ(*read, value);
  }
  // Removing the variable must read back as none.
  SetEnvironmentVariableW(L"FEROVANE_TEST_VARIABLE", nullptr);
  EXPECT_FALSE(environmentVariable(std::u16string(u"FEROVANE_TEST_VARIABLE")).has_value());
  EXPECT_FALSE(environmentVariable(std::nullopt).has_value());
}

TEST(FilesClockTest, WallClockIsMillisecondsSince1970) {
  // std::time counts whole seconds, so the upper bound adds one second to cover the fraction it
  // drops.
  std::int64_t before = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  std::int64_t now = nowMillis();
  std::int64_t after = static_cast<std::int64_t>(std::time(nullptr)) * 1000 + 1000;
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST(FilesFolderTest, ShellAndKnownFoldersAgree) {
  std::optional<FilePath> roaming = shellFolder(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT);
  ASSERT_TRUE(roaming.has_value());
  EXPECT_TRUE(roaming->isAbsolute());
  EXPECT_TRUE(isDirectory(*roaming));
  std::optional<FilePath> known = knownFolder(FOLDERID_RoamingAppData, 0, nullptr);
  ASSERT_TRUE(known.has_value());
  // Both lookups of the roaming application data folder must name the same path.
  EXPECT_EQ(*known, *roaming);

  // A folder id the call rejects gives none rather than an error.
  EXPECT_FALSE(shellFolder(nullptr, 0x7FFF, nullptr, SHGFP_TYPE_CURRENT).has_value());
  // A GUID naming no known folder, so knownFolder must raise.
  GUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  try {
    knownFolder(unknown, 0, nullptr);
    FAIL() << "no error";
  } catch (const IoError& error) {
    // The failure code is the call's own HRESULT, never "success".
    EXPECT_NE(error.code(), 0u);
  }
}

}  // namespace
}  // namespace fero
