#include "removal/file_remover_win.h"

#include <windows.h>

#include "base/error.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/wide.h"

namespace fero {

namespace {

constexpr char16_t kGroup[] = u"uninst";
constexpr char16_t kTempPrefix[] = u"fer";

// Moves the file onto a fresh name that GetTempFileNameW reserves in folder. A failed move
// takes the reserved empty file away again, so it can't keep a directory from being removed.
FilePath moveOntoTempName(const FilePath& path, const FilePath& folder, std::optional<FilePath>& reserved) {
  reserved = tempFileName(folder, std::u16string(kTempPrefix), 0);
  try {
    moveFile(path, *reserved, MOVEFILE_REPLACE_EXISTING);
  } catch (const IoError&) {
    DeleteFileW(wide(reserved->text()));
    throw;
  }
  return *reserved;
}

}  // namespace

FileRemover::FileRemover(std::optional<FilePath> temporaryFolder) : temporaryFolder_(std::move(temporaryFolder)) {}

bool FileRemover::deleteFile(const FilePath& path) {
  try {
    deleteFileOrRaise(path);
    log(u"Successfully deleted file " + path.text(), kLogInfo, u"");
    return true;
  } catch (const IoError& error) {
    if (!exists(path)) {
      log(u"File " + path.text() + u" did not exists and can thus not be deleted", kLogInfo, kGroup);
      return true;
    }
    log(u"When deleting file " + path.text() + u": " + error.text(), kLogInfo, kGroup);
  }
  if (!temporaryMoveFailed_ && moveIntoTemporaryFolder(path)) return true;
  renameInPlace(path);
  return false;
}

bool FileRemover::moveIntoTemporaryFolder(const FilePath& path) {
  std::optional<FilePath> reserved;
  try {
    if (!temporaryFolder_) temporaryFolder_ = FilePath::parse(tempFolder());
    FilePath target = moveOntoTempName(path, *temporaryFolder_, reserved);
    log(u"Successfully moved " + path.text() + u" into temporary folder in " + target.text() +
            u"; will try to delete it when we exit",
        kLogInfo, kGroup);
    deferred_.push_back(u"f" + absolute(target));
    return true;
  } catch (const IoError& error) {
    log(error,
        u"When trying to move file into temporary folder " + (reserved ? reserved->text() : std::u16string(u"null")) +
            u"; we will not try it again",
        kLogInfo, kGroup);
    temporaryMoveFailed_ = true;
    return false;
  }
}

void FileRemover::renameInPlace(const FilePath& path) {
  std::optional<FilePath> reserved;
  try {
    FilePath folder = path.parent().value_or(FilePath());
    FilePath target = moveOntoTempName(path, folder, reserved);
    log(u"Successfully moved " + path.text() + u" into temporary file " + target.text() +
            u" in current directory; will try to delete it when we exit",
        kLogInfo, kGroup);
    deferred_.push_back(u"f" + absolute(target));
  } catch (const IoError& error) {
    log(error, u"When trying to rename file; we will try to delete it when we exit", kLogInfo, kGroup);
    deferred_.push_back(u"f" + absolute(path));
  }
}

bool FileRemover::deleteDirectory(const FilePath& path) {
  try {
    removeDirectoryOrRaise(path);
    log(u"Successfully deleted directory " + path.text(), kLogInfo, kGroup);
    return true;
  } catch (const IoError& error) {
    if (!exists(path)) {
      log(u"Directory " + path.text() + u" did not exists and can thus not be deleted", kLogInfo, kGroup);
      return true;
    }
    log(u"When trying to delete directory " + path.text() + u": " + error.text() +
            u"; we will try to delete it when we exit",
        kLogInfo, kGroup);
    deferred_.push_back(u"d" + absolute(path));
    return false;
  }
}

void FileRemover::scheduleDeferredDeletions() {
  for (const std::u16string& entry : deferred_) {
    try {
      moveFile(FilePath::parse(std::u16string_view(entry).substr(1)), std::nullopt, MOVEFILE_DELAY_UNTIL_REBOOT);
    } catch (const IoError& error) {
      log(u"When scheduling deletion of " + entry + u": " + error.text(), kLogInfo, kGroup);
    }
  }
}

}  // namespace fero
