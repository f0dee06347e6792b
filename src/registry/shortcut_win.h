// Start-menu shortcuts: one shell link file per call, written through the shell's link object.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/file_path.h"
#include "base/user_prompt.h"
#include "package/created_files_tracker.h"

namespace fero {

struct ShortcutRequest {
  FilePath shortcutPath;  // the .lnk file to write
  std::optional<std::u16string> workingDirectory;
  std::optional<std::u16string> targetPath;
  std::optional<std::u16string> arguments;
  std::optional<std::u16string> iconPath;
  int iconIndex = 0;  // used only with an icon path
  // The checked folder the shortcut goes into: whatever has the shortcut's name there is moved
  // out of the way first, and the shortcut written is recorded by its identity.
  std::shared_ptr<OwnedDirectory> folder;
  // Without a checked folder, the known folder the shortcut's folder is opened from (say when
  // the user made it after the installer couldn't); with neither, nothing is written.
  std::optional<FilePath> knownFolder;
};

// Writes the shortcut and records it in the tracker. When it cannot be written, the user is
// asked to abort, retry or ignore (ErrorWritingFile); a silent run aborts. Returns false only
// when the user aborted; true when the shortcut was written or skipped.
bool createShortcut(const ShortcutRequest& request, CreatedFilesTracker& tracker, UserPrompt& prompt);

// The path a shortcut file leads to, read through the shell's link object; none when the file
// can't be read as a shortcut.
std::optional<std::u16string> shortcutTargetOf(const FilePath& file);

}  // namespace fero
