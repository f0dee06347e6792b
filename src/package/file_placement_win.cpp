#include "package/file_placement_win.h"

#include "base/error.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/message.h"
#include "package/payload.h"

namespace fero {

namespace {

// Creates or replaces the file with the entry's data, one write per piece the reader hands out,
// and sets the last-write time unless `modified` is -1. Raises IoError when the file can't be
// written.
void writeEntry(const FilePath& file, PayloadReader& entries, std::int64_t modified) {
  std::unique_ptr<FileOutputStream> out = openOutput(file, false);
  for (std::string_view piece = entries.nextData(); !piece.empty(); piece = entries.nextData()) {
    out->write(piece);
  }
  // Set through the handle that wrote the data, after the last write: one open per file. A time
  // that can't be set leaves the time of writing; nothing relies on it.
  if (modified != kNoModificationTime) setLastModified(out->handle(), modified);
  out->close();
  log(u"Created file " + file.text(), kLogInfo, u"fr");
}

}  // namespace

bool placeFiles(const FilePath& installDir, PayloadReader& entries, CreatedFilesTracker& tracker, UserPrompt& prompt) {
  while (std::optional<PayloadFile> entry = entries.nextEntry()) {
    FilePath file = installDir.join(entry->name);
    tracker.add(file);
    for (;;) {
      try {
        writeEntry(file, entries, entry->modified);
        break;
      } catch (const InputOutputError& error) {
        log(u"When writing file " + file.text() + u": " + error.text(), kLogInfo, u"fr");
        int answer = prompt.ask(LocalizedMessage(u"ErrorWritingFile", file.text(), error.text()),
                                kStyleAbortRetryIgnore, kAnswerAbort);
        if (answer == kAnswerRetry) {
          entries.restartData();
          continue;
        }
        if (answer == kAnswerIgnore) break;
        return false;
      }
    }
  }
  return true;
}

bool placeFiles(const FilePath& installDir, FeroBuffer& entries, CreatedFilesTracker& tracker, UserPrompt& prompt) {
  BufferPayloadReader reader(entries);
  return placeFiles(installDir, reader, tracker, prompt);
}

}  // namespace fero
