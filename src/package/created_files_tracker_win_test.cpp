#include "package/created_files_tracker.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/handles.h"
#include "base/wide.h"

namespace fero {
namespace {

TEST(CreatedFilesTrackerTest, RecordsOnlyWhatItCreatesAndRollsBackNewestFirst) {
  const FilePath base = parsePath(tempFolder()).join(u"FerovaneTrackerTest");
  const FilePath existing = base.join(u"existing");
  ASSERT_TRUE(makeDirectory(base));
  ASSERT_TRUE(makeDirectory(existing));
  const FilePath kept = existing.join(u"kept.txt");
  FileHandle(CreateFileW(wide(kept.text()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)).reset();

  CreatedFilesTracker tracker;
  const FilePath deep = existing.join(u"a\\b");
  ASSERT_TRUE(tracker.createDirectories(deep));
  EXPECT_TRUE(tracker.createDirectories(deep));  // existing directories are not recorded again
  EXPECT_EQ(tracker.paths(), (std::vector<FilePath>{existing.join(u"a"), deep}));
  const FilePath placed = deep.join(u"placed.txt");
  tracker.add(placed);
  FileHandle(CreateFileW(wide(placed.text()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)).reset();

  // A file in the way, and a single relative name, cannot be made into directories.
  EXPECT_FALSE(tracker.createDirectories(kept.join(u"sub")));
  EXPECT_FALSE(tracker.createDirectories(parsePath(u"relative")));
  EXPECT_EQ(tracker.paths().size(), 3u);

  tracker.rollback();
  EXPECT_FALSE(exists(existing.join(u"a")));
  EXPECT_TRUE(exists(kept));
  DeleteFileW(wide(kept.text()));
  RemoveDirectoryW(wide(existing.text()));
  RemoveDirectoryW(wide(base.text()));
}

}  // namespace
}  // namespace fero
