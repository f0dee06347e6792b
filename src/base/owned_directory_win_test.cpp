#include "base/owned_directory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/files_test_support.h"
#include "base/values.h"
#include "base/wide.h"

namespace fero {
namespace {

class OwnedDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = FilePath::parse(tempFolder()).join(u"FerovaneOwnedTest" + toDecimal(GetCurrentProcessId()));
    test::removeTree(base_);
    ASSERT_TRUE(makeDirectory(base_));
    user_ = base_.join(u"user");
    ASSERT_TRUE(makeDirectory(user_));
    test::writeFile(user_.join(u"thesis.docx"), "the user's");
  }
  void TearDown() override { test::removeTree(base_); }
  FilePath base_;
  FilePath user_;
};

// What the directory says of each kind of entry: a link is refused whether the system opens the
// link itself or follows it, and a followed link leaves no handle to act through.
TEST_F(OwnedDirectoryTest, EntriesAreOpenedWithoutFollowingLinks) {
  const FilePath dir = base_.join(u"own");
  ASSERT_TRUE(makeDirectory(dir));
  test::writeFile(dir.join(u"plain.txt"), "mine");
  ASSERT_TRUE(makeDirectory(dir.join(u"folder")));
  ASSERT_TRUE(CreateHardLinkW(wide(dir.join(u"hard.zip").text()), wide(user_.join(u"thesis.docx").text()), nullptr));
  if (!test::makeLink(dir.join(u"file-link"), user_.join(u"thesis.docx"), false)) GTEST_SKIP() << "no links here";
  ASSERT_TRUE(test::makeLink(dir.join(u"folder-link"), user_, true));

  struct Case {
    const char16_t* name;
    bool refused;
    bool directory;
    std::uint32_t links;
  };
  const Case cases[] = {
      {u"plain.txt", false, false, 1}, {u"PLAIN.TXT", false, false, 1}, {u"folder", false, true, 1},
      {u"hard.zip", false, false, 2},  {u"file-link", true, false, 0},  {u"folder-link", true, false, 0},
  };
  std::shared_ptr<OwnedDirectory> owned = OwnedDirectory::open(base_, dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    std::optional<ChildEntry> entry = owned->openChild(c.name, true);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->refusal.has_value(), c.refused);
    if (!c.refused) {
      EXPECT_EQ(entry->directory(), c.directory);
      EXPECT_EQ(linkCountOf(entry->handle.get()), c.links);
    } else if (entry->handle) {
      // Only the link itself may be open.
      EXPECT_NE(entry->attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    }
  }
  EXPECT_FALSE(owned->openChild(u"absent.txt", true));
  EXPECT_THROW(owned->child(u"folder-link"), RefusedEntry);
  EXPECT_THROW(owned->child(u"plain.txt"), RefusedEntry);
  EXPECT_THROW(OwnedDirectory::open(base_, dir.join(u"folder-link\\deeper")), RefusedEntry);
  EXPECT_THROW(owned->openChild(u"..", false), RefusedEntry);
  EXPECT_EQ(test::readFile(user_.join(u"thesis.docx")), "the user's");
  for (const char16_t* link : {u"file-link", u"folder-link"}) test::removeTree(dir.join(link));
}

// Case is compared as the file system does, beyond ASCII and Latin-1, and a name far below a
// long directory is reached relative to it whatever the whole path's length.
TEST_F(OwnedDirectoryTest, CaseAndLengthOfThePathDoNotMatter) {
  std::shared_ptr<OwnedDirectory> owned = OwnedDirectory::open(base_, base_);
  const std::u16string lower = u"\u0219tiri.txt";
  const std::u16string upper = u"\u0218TIRI.TXT";
  FileHandle created = owned->createFile(lower);
  created.reset();
  std::optional<ChildEntry> entry = owned->openChild(upper, true);
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->refusal);
  deleteOpenedEntry(entry->handle.get(), base_.join(upper));
  entry.reset();
  EXPECT_FALSE(owned->openChild(lower, false));

  std::shared_ptr<OwnedDirectory> deep = owned;
  for (int level = 0; deep->path().text().size() < 300; ++level) {
    deep = deep->child(u"level-" + toDecimal(level) + u"-" + std::u16string(40, u'x'), true);
  }
  FileHandle file = deep->createFile(u"far-below.txt");
  file.reset();
  std::optional<ChildEntry> below = deep->openChild(u"far-below.txt", true);
  ASSERT_TRUE(below);
  EXPECT_FALSE(below->refusal);
  deleteOpenedEntry(below->handle.get(), deep->path());
}

// Creating never opens what is there; moving keeps the entry and replaces nothing.
TEST_F(OwnedDirectoryTest, CreatesOnlyNewFilesAndMovesWithoutReplacing) {
  std::shared_ptr<OwnedDirectory> owned = OwnedDirectory::open(base_, base_);
  try {
    owned->createFile(u"user");
    FAIL() << "created over a folder";
  } catch (const IoError& error) {
    EXPECT_EQ(error.code(), static_cast<std::uint32_t>(ERROR_FILE_EXISTS));
  }
  std::shared_ptr<OwnedDirectory> user = owned->child(u"user");
  std::optional<ChildEntry> thesis = user->openChild(u"thesis.docx", true);
  ASSERT_TRUE(thesis && thesis->handle);
  std::u16string fresh = user->moveHereUnderFreshName(thesis->handle.get());
  EXPECT_THROW(owned->moveHere(thesis->handle.get(), u"user"), IoError);
  thesis.reset();
  EXPECT_EQ(test::readFile(user_.join(fresh)), "the user's");
  EXPECT_TRUE(isDirectory(user_));
}

// An entry's identity taken through its directory is the one idOf gives, for files and folders.
TEST_F(OwnedDirectoryTest, EntryIdsThroughTheDirectoryMatchIdOf) {
  std::shared_ptr<OwnedDirectory> owned = OwnedDirectory::open(base_, base_);
  FileHandle created = owned->createFile(u"new.bin");
  std::optional<ChildEntry> thesis = owned->child(u"user")->openChild(u"thesis.docx", false);
  std::optional<ChildEntry> folder = owned->openChild(u"user", false);
  ASSERT_TRUE(thesis && thesis->handle && folder && folder->handle);
  const EntryId createdId = owned->idOfEntry(created.get());
  EXPECT_EQ(createdId, idOf(created.get()));
  EXPECT_EQ(owned->idOfEntry(folder->handle.get()), idOf(folder->handle.get()));
  EXPECT_EQ(owned->child(u"user")->idOfEntry(thesis->handle.get()), idOf(thesis->handle.get()));
  EXPECT_NE(createdId, idOf(thesis->handle.get()));
}

// A directory renamed and replaced by a link after it was opened stays the one acted in.
TEST_F(OwnedDirectoryTest, SwappedDirectoryIsStillTheOneActedIn) {
  const FilePath dir = base_.join(u"own");
  ASSERT_TRUE(makeDirectory(dir));
  std::shared_ptr<OwnedDirectory> owned = OwnedDirectory::open(base_, dir);
  ASSERT_TRUE(MoveFileExW(wide(dir.text()), wide(base_.join(u"moved").text()), 0));
  if (!test::makeLink(dir, user_, true)) GTEST_SKIP() << "no links here";
  FileHandle file = owned->createFile(u"thesis.docx");
  file.reset();
  EXPECT_TRUE(exists(base_.join(u"moved\\thesis.docx")));
  EXPECT_EQ(test::readFile(user_.join(u"thesis.docx")), "the user's");
  EXPECT_EQ(owned->list(), std::vector<std::u16string>{u"thesis.docx"});
  test::removeTree(dir);
}

}  // namespace
}  // namespace fero
