// A directory the installer owns, opened once from a folder the system named (the user's
// application data, Programs, desktop) down, and every entry inside it reached relative to that
// handle. Names below the known folder come from the profile, the registry or a package, so no
// component is trusted: each is opened without following a link and refused when it is one,
// and every later create, rename and delete inside the directory goes through handles opened
// from it. A directory that is renamed or replaced by a link while it is open keeps being the
// one acted on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_path.h"
#include "base/handles.h"

namespace fero {

// Which file an open handle refers to: its volume and the file's number on it.
struct EntryId {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const EntryId& other) const { return volume == other.volume && file == other.file; }
  bool operator!=(const EntryId& other) const { return !(*this == other); }
};

// The identity of what the handle refers to; raises IoError.
EntryId idOf(HANDLE entry);
// How many names the file has (hard links); raises IoError.
std::uint32_t linkCountOf(HANDLE entry);

// One entry of a directory, opened relative to it.
struct ChildEntry {
  FileHandle handle;
  // The entry's attributes as its directory lists them: FILE_ATTRIBUTE_REPARSE_POINT for a link
  // even where the system follows the link when it is opened.
  std::uint32_t attributes = 0;
  // Why the entry must not be acted on: it is a link, or the handle is not the entry itself.
  std::optional<std::u16string> refusal;
  bool directory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

class OwnedDirectory : public std::enable_shared_from_this<OwnedDirectory> {
 public:
  // Opens path, which is known itself or lies below it. known is the system's own answer and is
  // taken as it is; each component below it is opened relative to its parent and refused when
  // it is a link or not a directory. With create, missing components are made, and each one
  // made is appended to created (parent's directory, name, id). Raises IoError; a refused
  // component raises RefusedEntry.
  struct Created {
    std::shared_ptr<OwnedDirectory> parent;
    std::u16string name;
    EntryId id;
  };
  static std::shared_ptr<OwnedDirectory> open(const FilePath& known, const FilePath& path, bool create = false,
                                              std::vector<Created>* created = nullptr);

  HANDLE handle() const { return handle_.get(); }
  // The pointer that owns this directory: every one is made owned by one, so, unlike
  // shared_from_this, this has no failure to report (whose library error class the installer
  // would otherwise carry).
  std::shared_ptr<OwnedDirectory> self() { return weak_from_this().lock(); }
  // The path it was opened by: for messages and for the restart queue, never to act on.
  const FilePath& path() const { return path_; }

  // The subdirectory name (one component), checked like the components above; none when it is
  // missing. Raises IoError, and RefusedEntry for a link or a file.
  std::shared_ptr<OwnedDirectory> child(const std::u16string& name, bool create = false,
                                        std::vector<Created>* created = nullptr);

  // Opens the entry name (one component) for reading its attributes and, with forDeletion,
  // renaming and deleting it. None when it is missing; raises IoError when it can't be opened.
  std::optional<ChildEntry> openChild(const std::u16string& name, bool forDeletion) const;
  // Creates the file name, failing when anything has that name; raises IoError (with
  // ERROR_FILE_EXISTS when something is there).
  FileHandle createFile(const std::u16string& name) const;
  // Gives the opened entry (of any directory on the same volume) the name `name` in this
  // directory, never replacing anything; raises IoError.
  void moveHere(HANDLE entry, const std::u16string& name) const;
  // Moves the entry onto a fresh name "fer<digits>.tmp" in this directory; returns the name.
  // Raises IoError.
  std::u16string moveHereUnderFreshName(HANDLE entry) const;
  // Marks the directory itself for deletion; it goes, when empty, once its last handle closes.
  // Raises IoError.
  void deleteItself() const;
  // The entries' names without "." and "..". Raises IoError.
  std::vector<std::u16string> list() const;
  // The entry's attributes as listed (a link is a reparse point), none when missing.
  std::optional<std::uint32_t> attributesOf(const std::u16string& name) const;
  // What idOf gives for an entry opened in this directory, with the volume taken from the
  // directory (asked for once): the volume query is costly under some systems (Wine). Raises
  // IoError.
  EntryId idOfEntry(HANDLE entry) const;

 private:
  OwnedDirectory(FileHandle handle, FilePath path) : handle_(std::move(handle)), path_(std::move(path)) {}
  FileHandle handle_;
  FilePath path_;
  mutable std::optional<std::uint64_t> volume_;
};

// A component refused because it is a link or not a directory; its text names the path and why.
class RefusedEntry : public InputOutputError {
 public:
  RefusedEntry(FilePath path, std::u16string reason)
      : InputOutputError(path.text() + u": " + reason), path_(std::move(path)), reason_(std::move(reason)) {}
  const FilePath& path() const { return path_; }
  const std::u16string& reason() const { return reason_; }

 private:
  FilePath path_;
  std::u16string reason_;
};

// Marks an opened entry for deletion (it goes when its last handle closes); raises IoError.
void deleteOpenedEntry(HANDLE entry, const FilePath& path);

}  // namespace fero
