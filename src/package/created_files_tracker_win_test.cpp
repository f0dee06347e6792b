#include "package/created_files_tracker.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/files_test_support.h"
#include "base/handles.h"
#include "base/wide.h"

namespace fero {
namespace {

class CreatedFilesTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = parsePath(tempFolder()).join(u"FerovaneTrackerTest" + std::u16string(1, u'0' + GetCurrentProcessId() % 10));
    test::removeTree(base_);
    ASSERT_TRUE(makeDirectory(base_));
  }
  void TearDown() override { test::removeTree(base_); }
  FilePath base_;
};

TEST_F(CreatedFilesTrackerTest, RecordsOnlyWhatItCreatesAndRollsBackNewestFirst) {
  const FilePath existing = base_.join(u"existing");
  ASSERT_TRUE(makeDirectory(existing));
  const FilePath kept = existing.join(u"kept.txt");
  test::writeFile(kept, "kept");

  CreatedFilesTracker tracker;
  const FilePath deep = existing.join(u"a\\b");
  std::shared_ptr<OwnedDirectory> directory = tracker.createDirectories(base_, deep);
  tracker.createDirectories(base_, deep);  // existing directories are not recorded again
  EXPECT_EQ(tracker.paths(), (std::vector<FilePath>{existing.join(u"a"), deep}));
  FileHandle placed = directory->createFile(u"placed.txt");
  tracker.add(directory, u"placed.txt", idOf(placed.get()));
  placed.reset();

  // A file in the way can't be made into a directory.
  EXPECT_THROW(tracker.createDirectories(base_, kept.join(u"sub")), RefusedEntry);
  EXPECT_EQ(tracker.paths().size(), 3u);

  directory.reset();
  tracker.rollback();
  EXPECT_FALSE(exists(existing.join(u"a")));
  EXPECT_TRUE(exists(kept));
}

// Rollback deletes an entry only while its name still holds what the run created: a file put in
// its place afterwards, and whatever a link at a created directory's name leads to, stay.
TEST_F(CreatedFilesTrackerTest, RollbackLeavesWhatReplacedTheCreatedEntries) {
  const FilePath user = base_.join(u"user");
  ASSERT_TRUE(makeDirectory(user));
  test::writeFile(user.join(u"placed.txt"), "the user's");

  CreatedFilesTracker tracker;
  std::shared_ptr<OwnedDirectory> directory = tracker.createDirectories(base_, base_.join(u"install"));
  FileHandle placed = directory->createFile(u"placed.txt");
  tracker.add(directory, u"placed.txt", idOf(placed.get()));
  placed.reset();
  directory.reset();
  test::writeFile(user.join(u"other.txt"), "someone else's");
  ASSERT_TRUE(MoveFileExW(wide(user.join(u"other.txt").text()), wide(base_.join(u"install\\placed.txt").text()),
                          MOVEFILE_REPLACE_EXISTING));

  tracker.rollback();
  EXPECT_EQ(test::readFile(base_.join(u"install\\placed.txt")), "someone else's");
  EXPECT_EQ(test::readFile(user.join(u"placed.txt")), "the user's");
}

// A link anywhere below the known folder is refused, created or not.
TEST_F(CreatedFilesTrackerTest, LinkOnTheWayIsRefused) {
  const FilePath user = base_.join(u"user");
  ASSERT_TRUE(makeDirectory(user));
  if (!test::makeLink(base_.join(u"linked"), user, true)) GTEST_SKIP() << "no symbolic links here";
  CreatedFilesTracker tracker;
  EXPECT_THROW(tracker.createDirectories(base_, base_.join(u"linked\\install")), RefusedEntry);
  EXPECT_TRUE(tracker.paths().empty());
  EXPECT_FALSE(exists(user.join(u"install")));
  test::removeTree(base_.join(u"linked"));
}

}  // namespace
}  // namespace fero
