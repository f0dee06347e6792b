// Start-menu shortcuts: one shell link file per call, written through the shell's link object.
#pragma once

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
};

// Writes the shortcut and records it in the tracker. When it cannot be written, the user is
// asked to abort, retry or ignore (ErrorWritingFile); a silent run aborts. Returns false only
// when the user aborted; true when the shortcut was written or skipped.
bool createShortcut(const ShortcutRequest& request, CreatedFilesTracker& tracker, UserPrompt& prompt);

}  // namespace fero
