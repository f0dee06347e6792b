#include "package/file_placement_win.h"

#include "base/error.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/message.h"
#include "package/payload.h"

namespace fero {

void writePayloadData(const FilePath& file, const FeroBuffer& entries, std::size_t length, std::int64_t modified) {
  std::unique_ptr<FileOutputStream> out = openOutput(file, false);
  const ByteArray& storage = entries.storage();
  // The readable bytes of a ring may wrap; then the data goes out in two writes.
  std::size_t start = entries.readIndex();
  std::size_t first = std::min(length, storage.size() - start);
  out->write(storage.data(), storage.size(), static_cast<std::int64_t>(start), static_cast<std::int64_t>(first));
  if (first < length) {
    out->write(storage.data(), storage.size(), 0, static_cast<std::int64_t>(length - first));
  }
  // Set through the handle that wrote the data, after the last write: one open per file. A time
  // that can't be set leaves the time of writing; nothing relies on it.
  if (modified != kNoModificationTime) setLastModified(out->handle(), modified);
  out->close();
  log(u"Created file " + file.text(), kLogInfo, u"fr");
}

bool placeFiles(const FilePath& installDir, FeroBuffer& entries, CreatedFilesTracker& tracker, UserPrompt& prompt) {
  while (!entries.isEmpty()) {
    PayloadFile entry = readPayloadHeader(entries);
    FilePath file = installDir.join(entry.name);
    tracker.add(file);
    for (;;) {
      try {
        writePayloadData(file, entries, static_cast<std::size_t>(entry.length), entry.modified);
        break;
      } catch (const InputOutputError& error) {
        log(u"When writing file " + file.text() + u": " + error.text(), kLogInfo, u"fr");
        int answer = prompt.ask(LocalizedMessage(u"ErrorWritingFile", file.text(), error.text()),
                                kStyleAbortRetryIgnore, kAnswerAbort);
        if (answer == kAnswerRetry) continue;
        if (answer == kAnswerIgnore) break;
        return false;
      }
    }
    entries.skip(entry.length);
  }
  return true;
}

}  // namespace fero
