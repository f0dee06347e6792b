// Placing the payload files (and the install sequence's extra files) in the installation
// directory.
#pragma once

#include "base/fero_buffer.h"
#include "base/file_path.h"
#include "base/user_prompt.h"
#include "package/created_files_tracker.h"

namespace fero {

// Writes every entry of the buffer (payload layout) into installDir, recording each file in the
// tracker before it is written. A file that can't be written is put to the user as
// Abort/Retry/Ignore (Abort when silent); false when the user chose Abort. Malformed entries
// raise DataError.
bool placeFiles(const FilePath& installDir, FeroBuffer& entries, CreatedFilesTracker& tracker, UserPrompt& prompt);

// Creates or replaces the file with the entry's data, taken in place from the buffer's storage
// at its read position (the buffer is not advanced), and sets the last-write time unless
// `modified` is -1. Raises IoError when the file can't be written.
void writePayloadData(const FilePath& file, const FeroBuffer& entries, std::size_t length, std::int64_t modified);

}  // namespace fero
