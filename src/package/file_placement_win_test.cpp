/*
 * Tests placeFiles on payload buffers built in memory and written into a fresh temporary root per
 * test. It checks file contents, last-write times, the order the tracker records entries in, and
 * the Abort/Retry/Ignore questions. It also checks that rollback removes exactly what the run made
 * and that anything in a payload name's way is moved aside. ScriptedPrompt answers in place of the
 * user and can change the disk before answering, so a retry can succeed. The last two tests check
 * the install directory determineInstallDir chooses for a normal run and for a pminstall run.
 */
#include "package/file_placement_win.h"

#include <windows.h>
// after windows.h, which it builds on
#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/error.h"
#include "base/files.h"
#include "base/files_test_support.h"
#include "base/utf8.h"
#include "base/wide.h"
#include "package/install_dir_win.h"
#include "package/package_test_support.h"
#include "package/payload.h"

namespace fero {
namespace {

using package_test::LogCapture;

constexpr std::int64_t kPackageTime = 1296058786000;  // 2011-01-26 16:19:46 UTC

// Answers the questions from a list, and may change the disk before it answers.
class ScriptedPrompt : public UserPrompt {
 public:
  // before runs just ahead of returning the answer, for example to create a missing folder so that
  // a Retry then succeeds.
  struct Step {
    int answer;
    std::function<void()> before;
  };
  explicit ScriptedPrompt(std::vector<Step> steps, bool silent = false) : steps_(std::move(steps)), silent_(silent) {}
  // Every question is recorded, even a silent one. A silent prompt returns silentAnswer without
  // using a step. More questions than steps fail the test and answer Abort.
  int ask(const Message& message, unsigned style, int silentAnswer) override {
    asked.push_back(message.describe());
    styles.push_back(style);
    if (silent_) return silentAnswer;
    if (asked.size() > steps_.size()) {
      ADD_FAILURE() << "unexpected question " << toUtf8(message.describe());
      return kAnswerAbort;
    }
    // The n-th question uses step n-1, since asked already holds this question.
    Step& step = steps_[asked.size() - 1];
    if (step.before) step.before();
    return step.answer;
  }
  std::vector<std::u16string> asked;
  std::vector<unsigned> styles;

 private:
  std::vector<Step> steps_;
  bool silent_;
};

// Converts the FILETIME count of 100-ns ticks since 1601 into milliseconds since the Unix epoch.
// It divides by 10000 and subtracts the 11644473600000 ms between the two epochs. It returns -2
// when the attributes can't be read.
std::int64_t lastWriteMillis(const FilePath& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide(path.text()), GetFileExInfoStandard, &data)) return -2;
  std::uint64_t ticks = std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000) - 11644473600000;
}

using test::readFile;

struct Entry {
  const char16_t* name;
  std::int64_t modified;
  std::string data;
};

// Writes each entry in payload layout, then re-wraps all the bytes as one buffer read from its
// start.
FeroBuffer entriesOf(const std::vector<Entry>& entries) {
  FeroBuffer buffer;
  for (const Entry& e : entries) writePayloadFile(buffer, e.name, e.modified, ByteArray::copyOf(e.data));
  // Wrapped like the payload resource: one array, read from its start.
  return FeroBuffer(buffer.readAll());
}

// A fresh profile-like folder below the temporary folder, removed afterwards.
class FilePlacementTest : public ::testing::Test {
 protected:
  // The test name and process id keep each test's folder apart, and removeTree first clears
  // leftovers of an earlier run.
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = FilePath::parse(tempFolder())
                .join(u"FerovaneTest-" + fromUtf8(test->name()) + u"-" + fromAscii(std::to_string(GetCurrentProcessId())));
    test::removeTree(root_);
    ASSERT_TRUE(makeDirectory(root_));
    // Not created here: each test makes it through the tracker so that its missing directories are
    // recorded.
    installDir_ = root_.join(u"Ferovane").join(u"Ferovane Streaming Services");
  }
  void TearDown() override { test::removeTree(root_); }

  FilePath root_;
  FilePath installDir_;
};

TEST_F(FilePlacementTest, PlacesThePayloadIntoAFreshFolder) {
  LogCapture log;
  CreatedFilesTracker tracker;
  std::shared_ptr<OwnedDirectory> dir = tracker.createDirectories(root_, installDir_);
  FeroBuffer entries = entriesOf({{u"sua-1010122-0-module.xml", kPackageTime, "<module/>"},
                                  {u"sua-1010122-0-marker.txt", kPackageTime, ""},
                                  {u"eula.rtf", kNoModificationTime, "{\\rtf1 x}"}});
  std::int64_t before = nowMillis();
  ScriptedPrompt prompt({});
  // The prompt has no steps, so any question would fail the test.
  ASSERT_TRUE(placeFiles(*dir, entries, tracker, prompt));

  // Placing consumes the buffer to its end.
  EXPECT_TRUE(entries.isEmpty());
  EXPECT_EQ(readFile(installDir_.join(u"sua-1010122-0-module.xml")), "<module/>");
  EXPECT_EQ(readFile(installDir_.join(u"sua-1010122-0-marker.txt")), "");
  EXPECT_EQ(readFile(installDir_.join(u"eula.rtf")), "{\\rtf1 x}");
  EXPECT_EQ(lastWriteMillis(installDir_.join(u"sua-1010122-0-module.xml")), kPackageTime);
  EXPECT_EQ(lastWriteMillis(installDir_.join(u"sua-1010122-0-marker.txt")), kPackageTime);
  // Without a time the file keeps the time it was written (file systems round it down a little).
  EXPECT_GE(lastWriteMillis(installDir_.join(u"eula.rtf")), before - 2000);

  // The two directories createDirectories made come first, then the files in payload order.
  std::vector<FilePath> expected = {root_.join(u"Ferovane"), installDir_, installDir_.join(u"sua-1010122-0-module.xml"),
                                    installDir_.join(u"sua-1010122-0-marker.txt"), installDir_.join(u"eula.rtf")};
  EXPECT_EQ(tracker.paths(), expected);
  std::vector<std::u16string> created;
  for (const auto& line : log.all()) {
    if (line.group == u"fr") created.push_back(line.text);
  }
  // writeEntry logs one "Created file" line per file in group fr, so three files give three lines,
  // the last for eula.rtf.
  ASSERT_EQ(created.size(), 3u);
  EXPECT_EQ(created[2], u"Created file " + installDir_.join(u"eula.rtf").text());
  EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(FilePlacementTest, WritesDataThatWrapsAroundTheBuffer) {
  FeroBuffer whole = entriesOf({{u"a.bin", kNoModificationTime, std::string(300, 'a') + std::string(300, 'b')}});
  ByteArray bytes = whole.readAll();
  // The same entry stored rotated, so that its data runs past the array's end and on from 0.
  std::size_t split = bytes.size() - 100;
  // The first copy puts the last 100 bytes at the front, and the second puts the rest after them.
  // Reading 600-plus bytes from offset 100 therefore runs to the array's end and wraps to 0,
  // giving the original order.
  ByteArray rotated(bytes.size());
  std::copy(bytes.data() + split, bytes.data() + bytes.size(), rotated.data());
  std::copy(bytes.data(), bytes.data() + split, rotated.data() + (bytes.size() - split));
  FeroBuffer entries(rotated, static_cast<std::int64_t>(bytes.size() - split), static_cast<std::int64_t>(bytes.size()), 0);
  ASSERT_FALSE(entries.isContiguous());

  CreatedFilesTracker tracker;
  std::shared_ptr<OwnedDirectory> dir = tracker.createDirectories(root_, installDir_);
  ScriptedPrompt prompt({});
  ASSERT_TRUE(placeFiles(*dir, entries, tracker, prompt));
  EXPECT_EQ(readFile(installDir_.join(u"a.bin")), std::string(300, 'a') + std::string(300, 'b'));
}

TEST_F(FilePlacementTest, LaterEntryOfTheSameNameReplacesTheEarlier) {
  CreatedFilesTracker tracker;
  std::shared_ptr<OwnedDirectory> dir = tracker.createDirectories(root_, installDir_);
  // On a case-insensitive file system these are one name. The second entry clears the first file
  // away and replaces it.
  FeroBuffer entries = entriesOf({{u"x.txt", kPackageTime, "first, longer"}, {u"X.txt", kNoModificationTime, "second"}});
  ScriptedPrompt prompt({});
  ASSERT_TRUE(placeFiles(*dir, entries, tracker, prompt));
  EXPECT_EQ(readFile(installDir_.join(u"x.txt")), "second");
  // Two directories plus two files. The same path is recorded twice with different identities, so
  // rollback of the older record would find a mismatch and leave the file.
  ASSERT_EQ(tracker.paths().size(), 4u);
  EXPECT_EQ(tracker.paths()[2], tracker.paths()[3]);
}

// The second entry lies in a subfolder that does not exist, so writing it fails.
struct Answers {
  const char* name;
  std::vector<int> answers;
  bool createSubfolderBeforeFirstAnswer;
  bool result;
  bool secondPlaced;
  bool thirdPlaced;
};

TEST_F(FilePlacementTest, FailingFileIsPutToTheUser) {
  const Answers cases[] = {
      {"abort", {kAnswerAbort}, false, false, false, false},
      {"ignore", {kAnswerIgnore}, false, true, false, true},
      {"retry, then ignore", {kAnswerRetry, kAnswerIgnore}, false, true, false, true},
      {"retry after the cause is gone", {kAnswerRetry}, true, true, true, true},
      {"retry, then abort", {kAnswerRetry, kAnswerAbort}, false, false, false, false},
      {"cancel counts as abort", {kAnswerCancel}, false, false, false, false},
  };
  for (const Answers& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty root, so the folders are created and recorded afresh.
    test::removeTree(root_.join(u"Ferovane"));
    CreatedFilesTracker tracker;
    std::shared_ptr<OwnedDirectory> dir = tracker.createDirectories(root_, installDir_);
    FeroBuffer entries = entriesOf({{u"first.txt", kNoModificationTime, "1"},
                                    {u"missing\\second.txt", kNoModificationTime, "2"},
                                    {u"third.txt", kNoModificationTime, "3"}});
    std::vector<ScriptedPrompt::Step> steps;
    for (int answer : c.answers) steps.push_back({answer, nullptr});
    // Retry calls restartData and rewrites the entry, so creating the folder before answering lets
    // the second attempt succeed.
    if (c.createSubfolderBeforeFirstAnswer) steps[0].before = [&] { makeDirectory(installDir_.join(u"missing")); };
    ScriptedPrompt prompt(steps);
    EXPECT_EQ(placeFiles(*dir, entries, tracker, prompt), c.result);
    EXPECT_EQ(prompt.asked.size(), c.answers.size());
    const FilePath second = installDir_.join(u"missing\\second.txt");
    ASSERT_FALSE(prompt.asked.empty());
    // The message's description starts with its key and the failing path, followed by a comma.
    EXPECT_EQ(prompt.asked[0].rfind(u"ErrorWritingFile " + second.text() + u",", 0), 0u) << toUtf8(prompt.asked[0]);
    EXPECT_EQ(prompt.styles[0], kStyleAbortRetryIgnore);
    EXPECT_TRUE(exists(installDir_.join(u"first.txt")));
    EXPECT_EQ(exists(second), c.secondPlaced);
    EXPECT_EQ(exists(installDir_.join(u"third.txt")), c.thirdPlaced);
    // Aborting leaves the failed entry's data unread.
    EXPECT_EQ(entries.isEmpty(), c.result);
  }
}

TEST_F(FilePlacementTest, SilentAbortRollsBackExactlyWhatTheRunCreatedNewestFirst) {
  // Left by someone else: must survive the rollback.
  ASSERT_TRUE(makeDirectory(root_.join(u"Ferovane")));
  auto keep = openOutput(root_.join(u"Ferovane\\keep.txt"), false);
  keep->write(std::string_view("keep"));
  keep->close();

  CreatedFilesTracker tracker;
  std::shared_ptr<OwnedDirectory> dir = tracker.createDirectories(root_, installDir_);
  FeroBuffer entries = entriesOf({{u"a.txt", kPackageTime, "a"},
                                  {u"b.txt", kPackageTime, "b"},
                                  {u"missing\\c.txt", kPackageTime, "c"},
                                  {u"d.txt", kPackageTime, "d"}});
  // A silent prompt answers with the silentAnswer placeFiles passes, Abort, so placement stops at
  // c.txt.
  ScriptedPrompt prompt({}, true);
  EXPECT_FALSE(placeFiles(*dir, entries, tracker, prompt));
  EXPECT_EQ(prompt.asked.size(), 1u);
  // The folder that existed is absent, and d.txt was never reached.
  EXPECT_EQ(tracker.paths(), (std::vector<FilePath>{installDir_, installDir_.join(u"a.txt"), installDir_.join(u"b.txt")}));
  // Releases this handle on the install folder before rollback tries to delete that folder.
  dir.reset();
  tracker.rollback();
  // Files first, then the folder they were in: oldest first would have left the folder.
  EXPECT_FALSE(exists(installDir_));
  EXPECT_EQ(readFile(root_.join(u"Ferovane\\keep.txt")), "keep");
  EXPECT_TRUE(isDirectory(root_));
}

TEST_F(FilePlacementTest, RollbackRemovesTheFerovaneFolderWhenTheRunMadeIt) {
  // Here the run creates the Ferovane folder as well, so it is recorded and removed too.
  CreatedFilesTracker tracker;
  std::shared_ptr<OwnedDirectory> dir = tracker.createDirectories(root_, installDir_);
  FeroBuffer entries = entriesOf({{u"a.txt", kPackageTime, "a"}});
  ScriptedPrompt prompt({});
  ASSERT_TRUE(placeFiles(*dir, entries, tracker, prompt));
  dir.reset();
  tracker.rollback();
  EXPECT_FALSE(exists(root_.join(u"Ferovane")));
  EXPECT_TRUE(isDirectory(root_));
}

TEST_F(FilePlacementTest, TruncatedEntryIsADataErrorAndWritesNothing) {
  FeroBuffer full = entriesOf({{u"a.txt", kNoModificationTime, "a"}, {u"b.txt", kNoModificationTime, "bbbbbbbb"}});
  ByteArray bytes = full.readAll();
  // Cutting off three bytes leaves b.txt's data short.
  FeroBuffer entries(ByteArray::copyOf(bytes.data(), bytes.size() - 3));
  CreatedFilesTracker tracker;
  std::shared_ptr<OwnedDirectory> dir = tracker.createDirectories(root_, installDir_);
  ScriptedPrompt prompt({});
  // DataError is not caught as an InputOutputError, so it escapes placeFiles without a question.
  EXPECT_THROW(placeFiles(*dir, entries, tracker, prompt), DataError);
  EXPECT_TRUE(exists(installDir_.join(u"a.txt")));
  EXPECT_FALSE(exists(installDir_.join(u"b.txt")));
  // b.txt was never recorded, so the last record is still a.txt.
  EXPECT_EQ(tracker.paths().back(), installDir_.join(u"a.txt"));
}

// Whatever already has a payload file's name is moved out of the way (and deleted where it can
// be) before a new file is created: the user's file behind a link or a hard link never receives
// the payload, and a folder of that name keeps what it holds. A link that the system can only
// follow can't be moved, and the placement fails with nothing outside touched.
TEST_F(FilePlacementTest, WhateverHasAPayloadNameIsMovedAsideNeverWrittenTo) {
  const FilePath user = root_.join(u"Documents");
  ASSERT_TRUE(makeDirectory(user));
  struct Case {
    const char* name;
    std::function<bool(const FilePath& at)> make;
    // The link cases have no warning, since whether they can be moved depends on links opening as
    // links.
    const char16_t* warning;  // none: the entry can be moved only where links are opened as links
  };
  const FilePath thesis = user.join(u"thesis.docx");
  const Case cases[] = {
      {"an earlier file", [](const FilePath& at) { test::writeFile(at, "old"); return true; },
       u"Found a file at "},
      {"a hard link to the user's file",
       [&](const FilePath& at) { return CreateHardLinkW(wide(at.text()), wide(thesis.text()), nullptr) != 0; },
       u"Found a file with other names (a hard link) at "},
      {"a folder holding a file",
       [](const FilePath& at) { return makeDirectory(at) && (test::writeFile(at.join(u"inner.txt"), "inner"), true); },
       u"Found a directory at "},
      {"a link to the user's file", [&](const FilePath& at) { return test::makeLink(at, thesis, false); }, nullptr},
      // Made from the Unix side; a link whose target is missing is hidden from a Windows program.
      {"a dangling link", [&](const FilePath& at) { test::makeLink(at, user.join(u"Startup.lnk"), false); return true; },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFile(thesis, "the user's");
    CreatedFilesTracker tracker;
    std::shared_ptr<OwnedDirectory> dir = tracker.createDirectories(root_, installDir_);
    const FilePath target = installDir_.join(u"sua-1-0-dynfiles.zip");
    // The case is skipped when the system won't create the link or hard link.
    if (!c.make(target)) {
      ADD_FAILURE() << "could not make the entry";
      continue;
    }
    FeroBuffer entries = entriesOf({{u"sua-1-0-dynfiles.zip", kNoModificationTime, "payload"}});
    LogCapture log;
    // Silent, so a failure answers Abort and asks exactly one question.
    ScriptedPrompt prompt({}, true);
    const bool placed = placeFiles(*dir, entries, tracker, prompt);

    // In every case the user's file behind a link or hard link keeps its content.
    EXPECT_EQ(test::readFile(thesis), "the user's");
    EXPECT_FALSE(exists(user.join(u"Startup.lnk")));
    // Only cases with a warning must place the file, and the log must hold that warning for the
    // target path.
    if (c.warning) {
      EXPECT_TRUE(placed);
      EXPECT_EQ(readFile(target), "payload");
      bool warned = false;
      for (const auto& line : log.all()) {
        warned = warned || (line.level == kLogWarning && line.text.rfind(c.warning + target.text(), 0) == 0);
      }
      EXPECT_TRUE(warned);
    } else if (placed) {
      // The link itself was moved: where links open as links.
      EXPECT_EQ(readFile(target), "payload");
    } else {
      EXPECT_EQ(prompt.asked.size(), 1u);
    }
    // Rollback runs while dir still holds the install folder, and removeTree below clears whatever
    // remains.
    tracker.rollback();
    dir.reset();
    // A dangling link is hidden from Windows programs: with its target there it can be deleted
    // (as a link) like the rest, and the next run finds no leftovers.
    const FilePath startup = user.join(u"Startup.lnk");
    // Giving the dangling link a target makes it visible, so removeTree can delete it; the target
    // is then removed too.
    test::writeFile(startup, "");
    test::removeTree(root_.join(u"Ferovane"));
    DeleteFileW(wide(startup.text()));
  }
}

TEST(InstallDir, NormalRunInstallsBelowRoamingApplicationData) {
  wchar_t appData[MAX_PATH + 1] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData), S_OK);
  // The group is appended straight onto the last folder name, with no separator; an empty group
  // leaves the name unchanged.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"", u"Ferovane\\Ferovane Streaming Services"}, {u"TEST", u"Ferovane\\Ferovane Streaming ServicesTEST"}};
  for (const auto& [group, below] : cases) {
    std::optional<FilePath> dir = determineInstallDir(false, group, UserContext{});
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, FilePath::parse(fromWide(appData)).join(below));
  }
}

// A pminstall run places its files straight into LocalLow, which it never removes.
TEST(InstallDir, PminstallPlacesIntoLocalLowAndRollbackKeepsIt) {
  std::optional<FilePath> lowDir = determineInstallDir(true, u"TEST", UserContext{});
  ASSERT_TRUE(lowDir);
  EXPECT_TRUE(equalsIgnoringCase(lowDir->lastName(), u"LocalLow")) << toUtf8(lowDir->text());
  ASSERT_TRUE(isDirectory(*lowDir));

  CreatedFilesTracker tracker;
  // Known folder and target are the same directory, so nothing is created and nothing is recorded.
  std::shared_ptr<OwnedDirectory> dir = tracker.createDirectories(*lowDir, *lowDir);
  EXPECT_TRUE(tracker.paths().empty());
  const std::u16string name = u"FerovaneTest-pminstall-" + fromAscii(std::to_string(GetCurrentProcessId())) + u".txt";
  FeroBuffer entries = entriesOf({{name.c_str(), kPackageTime, "low"}});
  ScriptedPrompt prompt({});
  ASSERT_TRUE(placeFiles(*dir, entries, tracker, prompt));
  EXPECT_EQ(readFile(lowDir->join(name)), "low");
  // Only the placed file is recorded, so rollback deletes that file and LocalLow stays.
  EXPECT_EQ(tracker.paths(), std::vector<FilePath>{lowDir->join(name)});
  tracker.rollback();
  EXPECT_FALSE(exists(lowDir->join(name)));
  EXPECT_TRUE(isDirectory(*lowDir));
}

}  // namespace
}  // namespace fero
