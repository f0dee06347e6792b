// Placing the payload files (and the install sequence's extra files) in the installation
// directory.
#pragma once

#include "base/fero_buffer.h"
#include "base/file_path.h"
#include "base/user_prompt.h"
#include "package/created_files_tracker.h"
#include "package/payload_reader.h"

namespace fero {

// Writes every entry of the reader into installDir, recording each file in the tracker before it
// is written. A file that can't be written is put to the user as Abort/Retry/Ignore (Abort when
// silent); false when the user chose Abort. Malformed entries raise DataError.
bool placeFiles(const FilePath& installDir, PayloadReader& entries, CreatedFilesTracker& tracker, UserPrompt& prompt);
// The same for entries in a buffer (payload layout), written in place from its storage.
bool placeFiles(const FilePath& installDir, FeroBuffer& entries, CreatedFilesTracker& tracker, UserPrompt& prompt);

}  // namespace fero
