// Placing the payload files (and the install sequence's extra files) in the installation
// directory.
#pragma once

#include <memory>

#include "base/fero_buffer.h"
#include "base/owned_directory.h"
#include "base/user_prompt.h"
#include "package/created_files_tracker.h"
#include "package/payload_reader.h"

namespace fero {

// Writes every entry of the reader into installDir as a new file, recording each file in the
// tracker as it is created. Whatever already has an entry's name (a file, a hard link, a link,
// a directory) is first moved onto a fresh name in the same directory and deleted where it can
// be, with a warning; nothing that was there is ever written to or followed. A file that can't
// be written is put to the user as Abort/Retry/Ignore (Abort when silent); false when the user
// chose Abort. Malformed entries raise DataError.
bool placeFiles(OwnedDirectory& installDir, PayloadReader& entries, CreatedFilesTracker& tracker, UserPrompt& prompt);
// The same for entries in a buffer (payload layout), written in place from its storage.
bool placeFiles(OwnedDirectory& installDir, FeroBuffer& entries, CreatedFilesTracker& tracker, UserPrompt& prompt);

// Clears the way for a new entry called name in directory: moves what is there onto a fresh
// name and deletes it where it can, logging a warning that names what was in the way. Raises
// IoError when it can't be moved (RefusedEntry for a link the system can only follow).
void clearWay(OwnedDirectory& directory, const std::u16string& name, const std::u16string& group);
// A new file of that name in the directory (FILE_CREATE), the way cleared first only when the
// name is taken: each look-up of a new name reads the whole directory under some file systems
// (Wine's). Raises what clearWay and createFile raise.
FileHandle createClearingWay(OwnedDirectory& directory, const std::u16string& name, const std::u16string& group);

}  // namespace fero
