/*
 * Tests FileRemover on real directories in scratch folders: plain deletions, a running program
 * that can only be moved, a temporary folder that is missing or can't be used, a file held open by
 * a helper process, and the hand-over of the queue to Windows. Files in use come from running
 * copies of the helper program. The queue is checked through deferred() and, in the last test,
 * through the PendingFileRenameOperations value, which PendingRenames saves and restores around
 * that test.
 */
#include "removal/file_remover_win.h"

#include <gtest/gtest.h>

#include "registry/registry_key.h"
#include "removal/removal_test_support.h"

namespace fero {
namespace {

// Names given by a fresh-name move are recognized by shape only: after case folding they start
// with "fer", are longer than seven characters and end in ".tmp".
bool isRenamedName(const std::u16string& name) {
  std::u16string lower = foldCase(name);
  return lower.rfind(u"fer", 0) == 0 && lower.size() > 7 && lower.substr(lower.size() - 4) == u".tmp";
}

// The path of a deferred entry (its kind letter, then the path).
FilePath deferredPath(const std::u16string& entry) { return FilePath::parse(std::u16string_view(entry).substr(1)); }

// A running copy of the helper program: Windows refuses to delete it but lets it be moved.
class RunningProgram {
 public:
  explicit RunningProgram(const FilePath& path) : path_(path) {
    // The copy has to exist before a process can be started from it.
    CopyFileW(wide(helperProgram().text()), wide(path.text()), FALSE);
    process_ = std::make_unique<HelperProcess>(path, std::vector<std::u16string>{u"run", u"EVENT"});
  }
  const FilePath& path() const { return path_; }

 private:
  FilePath path_;
  std::unique_ptr<HelperProcess> process_;
};

TEST(FileRemoverTest, MissingFilesAndDirectoriesCountAsRemoved) {
  ScratchDirectory scratch(u"RemoverMissing");
  LogCapture capture;
  FileRemover remover;
  FilePath file = scratch.path().join(u"absent.dll");
  FilePath directory = scratch.path().join(u"absent");
  // Absence is success for both calls and queues nothing.
  EXPECT_TRUE(remover.deleteFile(file));
  EXPECT_TRUE(remover.deleteDirectory(directory));
  EXPECT_TRUE(remover.deferred().empty());
  EXPECT_EQ(capture.count(u"File " + file.text() + u" did not exists and can thus not be deleted"), 1);
  EXPECT_EQ(capture.count(u"Directory " + directory.text() + u" did not exists and can thus not be deleted"), 1);
}

TEST(FileRemoverTest, DeletesFilesAndEmptyDirectories) {
  ScratchDirectory scratch(u"RemoverPlain");
  FilePath directory = scratch.path().join(u"d");
  makeDirectory(directory);
  writeFile(directory.join(u"a.txt"), "a");
  LogCapture capture;
  FileRemover remover;
  // The file goes first, so the directory is empty when deleteDirectory runs.
  EXPECT_TRUE(remover.deleteFile(directory.join(u"a.txt")));
  EXPECT_TRUE(remover.deleteDirectory(directory));
  EXPECT_FALSE(exists(directory));
  EXPECT_TRUE(remover.deferred().empty());
  EXPECT_EQ(capture.count(u"Successfully deleted file " + directory.join(u"a.txt").text()), 1);
}

TEST(FileRemoverTest, FileInUseIsMovedIntoTheTemporaryFolder) {
  ScratchDirectory scratch(u"RemoverInUse");
  ScratchDirectory temporary(u"RemoverTemp");
  FilePath directory = scratch.path().join(u"install");
  makeDirectory(directory);
  RunningProgram program(directory.join(u"client.exe"));
  LogCapture capture;
  // The folder is given with a trailing separator, and the test expects the moved file's parent to
  // compare equal to the folder named without it.
  FileRemover remover(FilePath::parse(temporary.path().text() + u"\\"));

  // True because the running program left its directory, though it is still queued as an f entry
  // under its new name.
  EXPECT_TRUE(remover.deleteFile(program.path()));
  EXPECT_FALSE(exists(program.path()));
  ASSERT_EQ(remover.deferred().size(), 1u);
  const std::u16string& entry = remover.deferred()[0];
  EXPECT_EQ(entry[0], u'f');
  FilePath moved = deferredPath(entry);
  EXPECT_EQ(*moved.parent(), temporary.path());
  EXPECT_TRUE(isRenamedName(moved.lastName())) << narrow(entry);
  EXPECT_TRUE(exists(moved));
  EXPECT_TRUE(capture.has(u"When deleting file " + program.path().text() + u": "));
  EXPECT_TRUE(capture.has(u"Successfully moved " + program.path().text() + u" into temporary folder in " + moved.text()));
  // With the file gone the directory itself can go.
  EXPECT_TRUE(remover.deleteDirectory(directory));
}

// A temporary folder that was found missing earlier in the removal is still made when a file
// in use has to go into it.
TEST(FileRemoverTest, TemporaryFolderFoundMissingIsMadeWhenNeeded) {
  ScratchDirectory scratch(u"RemoverLateTemp");
  ScratchDirectory known(u"RemoverLateTempKnown");
  FilePath directory = scratch.path().join(u"install");
  makeDirectory(directory);
  RunningProgram program(directory.join(u"client.exe"));
  const FilePath temporary = known.path().join(u"Temp");
  LogCapture capture;
  FileRemover remover(temporary);
  remover.addKnownFolder(known.path());

  // Listing the absent folder records it as missing, and the deletion inside it is answered from
  // that record with true; the move that follows must still create the folder, which works because
  // creating clears the missing records.
  EXPECT_TRUE(remover.listNames(temporary).empty());
  EXPECT_TRUE(remover.deleteFile(temporary.join(u"tmp-old.dat")));
  EXPECT_TRUE(remover.deleteFile(program.path()));
  ASSERT_EQ(remover.deferred().size(), 1u);
  FilePath moved = deferredPath(remover.deferred()[0]);
  EXPECT_EQ(*moved.parent(), temporary);
  EXPECT_TRUE(exists(moved));
  EXPECT_FALSE(exists(program.path()));
}

// When the temporary folder can't take files, they are renamed in their own directory, and the
// directory that keeps them is deferred after them.
TEST(FileRemoverTest, FailedMoveRenamesInPlaceAndDefersTheDirectory) {
  ScratchDirectory scratch(u"RemoverRename");
  FilePath directory = scratch.path().join(u"install");
  makeDirectory(directory);
  RunningProgram first(directory.join(u"first.exe"));
  RunningProgram second(directory.join(u"second.exe"));
  LogCapture capture;
  // This folder lies below no known folder, so it is opened as named, found missing and never
  // created; the first file marks the folder as failed, and the second goes straight to renaming
  // in place.
  FileRemover remover(scratch.path().join(u"no such folder"));

  EXPECT_FALSE(remover.deleteFile(first.path()));
  EXPECT_FALSE(remover.deleteFile(second.path()));
  EXPECT_FALSE(remover.deleteDirectory(directory));

  // Logged only once, because temporaryMoveFailed_ stops the second attempt.
  EXPECT_EQ(capture.count(u"When trying to move file into temporary folder null; we will not try it again"), 1);
  EXPECT_EQ(capture.count(u"When trying to move file into temporary folder"), 1);
  std::vector<std::u16string> left = listNames(directory);
  ASSERT_EQ(left.size(), 2u);
  for (const std::u16string& name : left) EXPECT_TRUE(isRenamedName(name)) << narrow(name);
  // Two renamed files and then their directory, which is queued because the renamed files lie
  // below it and after them, so they go first at restart.
  ASSERT_EQ(remover.deferred().size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(remover.deferred()[i][0], u'f');
    FilePath renamed = deferredPath(remover.deferred()[i]);
    EXPECT_EQ(*renamed.parent(), directory);
    EXPECT_TRUE(exists(renamed));
  }
  EXPECT_EQ(remover.deferred()[2], u"d" + directory.text());
  EXPECT_TRUE(capture.has(u"Successfully moved " + first.path().text() + u" into temporary file "));
}

// A file that another process keeps open without delete sharing can't be moved or renamed
// either: it is deferred under its own name.
TEST(FileRemoverTest, FileHeldOpenIsDeferredUnderItsOwnName) {
  ScratchDirectory scratch(u"RemoverHeld");
  ScratchDirectory temporary(u"RemoverHeldTemp");
  FilePath file = scratch.path().join(u"held.dat");
  writeFile(file, "data");
  // The helper keeps the file open, so opening it as an entry fails and its own name is queued;
  // nothing reaches the temporary folder.
  HelperProcess holder(helperProgram(), {u"hold", file.text(), u"EVENT"});
  LogCapture capture;
  FileRemover remover(FilePath::parse(temporary.path().text() + u"\\"));

  EXPECT_FALSE(remover.deleteFile(file));
  EXPECT_TRUE(exists(file));
  ASSERT_EQ(remover.deferred().size(), 1u);
  EXPECT_EQ(remover.deferred()[0], u"f" + file.text());
  EXPECT_TRUE(capture.has(u"When trying to rename file; we will try to delete it when we exit"));
  // The names reserved for the failed moves are not left behind.
  EXPECT_TRUE(listNames(temporary.path()).empty());
  EXPECT_EQ(listNames(scratch.path()), std::vector<std::u16string>{u"held.dat"});
}

// Windows keeps the deferred deletions as pairs of names in PendingFileRenameOperations.
class PendingRenames {
 public:
  static constexpr wchar_t kKey[] = L"System\\CurrentControlSet\\Control\\Session Manager";
  static constexpr wchar_t kValue[] = L"PendingFileRenameOperations";

  // The value's strings are saved so the destructor can put the system's own pending operations
  // back.
  PendingRenames() { saved_ = read(); }
  ~PendingRenames() {
    HKEY key = nullptr;
    // When the key can't be opened nothing is restored. An empty save removes the value; otherwise
    // the strings are rebuilt as a REG_MULTI_SZ block, each ending in a zero with one more zero
    // closing the list, so {"A", ""} becomes A\0\0\0.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegistryKeyHandle owner(key);
    if (saved_.empty()) {
      RegDeleteValueW(key, kValue);
    } else {
      std::vector<wchar_t> block;
      for (const std::u16string& text : saved_) {
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(0);
      }
      block.push_back(0);
      RegSetValueExW(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(block.data()),
                     static_cast<DWORD>(block.size() * sizeof(wchar_t)));
    }
  }

  // The source names of the operations added since construction.
  std::vector<std::u16string> added() const {
    std::vector<std::u16string> all = read();
    std::vector<std::u16string> sources;
    // Operations are source and target pairs appended after the saved strings, so every second
    // string from the saved count is a source: with 4 saved and 8 now, the sources are at 4 and 6.
    for (std::size_t i = saved_.size(); i < all.size(); i += 2) sources.push_back(all[i]);
    return sources;
  }

 private:
  // Every string of the value, empty ones included.
  static std::vector<std::u16string> read() {
    // The buffer is fixed at 65536 characters; any failure, an absent value included, reads as no
    // strings.
    std::vector<wchar_t> data(1 << 16);
    // RegGetValueW takes and returns the size in bytes, hence the division below.
    DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kKey, kValue, RRF_RT_REG_MULTI_SZ, nullptr, data.data(), &size) !=
        ERROR_SUCCESS) {
      return {};
    }
    std::vector<std::u16string> texts;
    // Each string ends with a terminator, and one more ends the list.
    std::size_t count = size / sizeof(wchar_t);
    // The list's final terminator is dropped and every remaining zero ends one string, so
    // A\0\0B\0\0\0 (seven characters) gives A, empty, B, empty; the empty targets of deletions
    // must stay to keep the pairs aligned.
    if (count > 0 && data[count - 1] == 0) --count;
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (data[i] == 0) {
        texts.push_back(fromWide(data.data() + start, i - start));
        start = i + 1;
      }
    }
    return texts;
  }

  std::vector<std::u16string> saved_;
};

TEST(FileRemoverTest, DeferredDeletionsAreScheduledInTheOrderTheyWereQueued) {
  ScratchDirectory scratch(u"RemoverSchedule");
  FilePath directory = scratch.path().join(u"install");
  makeDirectory(directory);
  RunningProgram program(directory.join(u"client.exe"));
  PendingRenames pending;
  FileRemover remover(scratch.path().join(u"no such folder"));
  EXPECT_FALSE(remover.deleteFile(program.path()));
  EXPECT_FALSE(remover.deleteDirectory(directory));
  ASSERT_EQ(remover.deferred().size(), 2u);

  remover.scheduleDeferredDeletions();
  std::vector<std::u16string> scheduled = pending.added();
  ASSERT_EQ(scheduled.size(), 2u);
  EXPECT_EQ(scheduled[0], u"\\??\\" + remover.deferred()[0].substr(1));
  EXPECT_EQ(scheduled[1], u"\\??\\" + directory.text());
}

}  // namespace
}  // namespace fero
