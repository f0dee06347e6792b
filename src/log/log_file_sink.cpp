/*
 * Writes formatted log records to text files named from the log kind, build name, start time and a
 * rotation letter. Once the characters written exceed rotationSize it moves to the next letter,
 * and it prunes the oldest files beyond rotationCount. Each write holds the recursive lock and
 * opens the file lazily, refusing reopens that come too soon after the last. It loads the decoder
 * once, then formats into the reused buffer, decodes, and appends CRLF. It then writes and flushes
 * when the flush interval has passed. A failed write drops the writer and reports through the
 * host, and a later write tries to reopen. close deactivates the sink for good.
 */
#include "log/log_file_sink.h"

#include <algorithm>

#include "base/dates.h"
#include "base/error.h"
#include "base/utf8.h"
#include "base/values.h"
#include "log/log_decode.h"

namespace fero {

namespace {

constexpr std::size_t kBufferRoom = 65536;
constexpr std::int64_t kReopenInterval = 1000;
constexpr std::int64_t kFlushInterval = 10;


// Returns the text up to the next '_' and moves `pos` past it. At the end `pos` becomes size + 1,
// which stops the loop in logNameLess.
std::u16string_view segmentAt(std::u16string_view name, std::size_t& pos) {
  std::size_t end = name.find(u'_', pos);
  if (end == std::u16string_view::npos) end = name.size();
  std::u16string_view segment = name.substr(pos, end - pos);
  pos = end + 1;
  return segment;
}

}  // namespace

// Counts all-shorter names first, so letters run 0 → "a", 25 → "z", 26 → "aa", 27 → "ab" and 702 →
// "aaa".
std::u16string letterIndex(std::uint64_t index) {
  std::size_t length = 1;
  std::uint64_t block = 26;
  while (index >= block) {
    index -= block;
    ++length;
    block *= 26;
  }
  std::u16string text(length, u'a');
  for (std::size_t i = length; i-- > 0;) {
    text[i] = static_cast<char16_t>(u'a' + index % 26);
    index /= 26;
  }
  return text;
}

std::u16string logBaseName(LogKind kind, std::u16string_view buildName) {
  return concat({"log_", kindName(kind), "_", buildName});
}

std::u16string logFileName(const FileSinkSettings& settings, LogKind kind, std::u16string_view buildName,
                           std::int64_t startTime, std::int64_t creationTime, std::uint64_t index) {
  std::u16string name = settings.logPath ? concat({*settings.logPath, "\\"}) : std::u16string();
  name += logBaseName(kind, buildName);
  // The date and creation time are left out with noDate, and the letter index is added only when
  // rotation by size is on.
  if (!settings.noDate) name += formatDate(startTime, u"_yyyyMMdd_HHmmss_") + toDecimal(creationTime);
  if (settings.rotationSize > 0) name += concat({"_", letterIndex(index)});
  name += u".txt";
  return name;
}

// Compares underscore-separated segments, shorter segment first and then by characters. Numbers of
// different widths and letter indices like "z" before "aa" therefore sort by value. Equal segments
// fall back to the shorter name.
bool logNameLess(std::u16string_view a, std::u16string_view b) {
  std::size_t posA = 0;
  std::size_t posB = 0;
  while (posA <= a.size() && posB <= b.size()) {
    std::u16string_view segA = segmentAt(a, posA);
    std::u16string_view segB = segmentAt(b, posB);
    if (segA.size() != segB.size()) return segA.size() < segB.size();
    int order = segA.compare(segB);
    if (order != 0) return order < 0;
  }
  return a.size() < b.size();
}

LogFileSnd::LogFileSnd(LogSinkHost& host, LogFileSystem& files, LogKind kind, std::int64_t startTime,
                       std::int64_t creationTime, std::u16string buildName, std::unique_ptr<LogFormatter> formatter,
                       FileSinkSettings settings, DecoderLoader loader, std::int64_t timeOffset)
    : host_(host),
      files_(files),
      kind_(kind),
      startTime_(startTime),
      creationTime_(creationTime),
      buildName_(std::move(buildName)),
      formatter_(std::move(formatter)),
      settings_(std::move(settings)),
      loader_(loader),
      timeOffset_(timeOffset),
      decoder_(std::make_unique<NoopDecoder>()),
      decoderTried_(literalsArePlain()) {
  // Reserved once so formatting a record does not usually reallocate.
  buffer_.reserve(kBufferRoom);
  std::lock_guard<RecursiveLock> guard(lock_);
  open(true);
}

LogFileSnd::~LogFileSnd() { close(); }

std::u16string LogFileSnd::directory() const { return settings_.logPath ? concat({*settings_.logPath, "\\"}) : u""; }

void LogFileSnd::closeFile() {
  // The writer is moved out first, so writer_ is already null even if the flush throws.
  std::unique_ptr<LogFileWriter> writer = std::move(writer_);
  if (writer == nullptr) return;
  try {
    writer->flush();
  } catch (const InputOutputError&) {
    // The text that could not be written is lost either way; the file is closed.
  }
}

bool LogFileSnd::open(bool first) {
  closeFile();
  std::int64_t now = files_.now();
  // A clock that went backwards counts as time passed, so logging does not stop until the
  // clock catches up again.
  if (lastOpening_ && now >= *lastOpening_ && now - *lastOpening_ < kReopenInterval) return false;
  lastOpening_ = now;
  // Pruning runs before the new file is opened, leaving room for it.
  deleteOldFiles();
  fileName_ = logFileName(settings_, kind_, buildName_, startTime_, creationTime_, fileIndex_);
  try {
    writer_ = files_.open(fileName_, first);
  } catch (const InputOutputError&) {
    // Only the first open creates the directory and retries. A failure there is logged, and later
    // failures just return false.
    if (first) {
      try {
        if (settings_.logPath) files_.createDirectory(*settings_.logPath);
        writer_ = files_.open(fileName_, true);
      } catch (const InputOutputError&) {
        host_.log(u"Could not open file for writing", kLogInfo, u"LogFileSnd");
      }
    }
  }
  // Restarts the flush timer at each open.
  lastFlush_ = now;
  return writer_ != nullptr;
}

void LogFileSnd::deleteOldFiles() {
  int keep = settings_.rotationCount;
  if (keep <= 0) return;
  std::u16string base = logBaseName(kind_, buildName_);
  std::u16string dir = directory();
  std::vector<std::u16string> names = files_.list(dir, base);
  if (names.size() < static_cast<std::size_t>(keep)) return;
  host_.log(concat({"Too many logfiles (", toDecimal(static_cast<std::int64_t>(names.size())), ") begins with '",
                    base, "' in path '", files_.absolutePath(dir), "'. Deleting oldest."}),
            kLogInfo, u"FileMisc");
  std::sort(names.begin(), names.end(),
            [](const std::u16string& a, const std::u16string& b) { return logNameLess(a, b); });
  // With a limit of 5 and 7 matching files, the 3 oldest are removed, leaving 4 plus the file
  // about to be opened.
  std::size_t count = names.size() - static_cast<std::size_t>(keep) + 1;
  for (std::size_t i = 0; i < count; ++i) files_.remove(dir + names[i]);
}

void LogFileSnd::write(const LogRecord& record) {
  std::lock_guard<RecursiveLock> guard(lock_);
  if (!active_) return;
  bool opened = false;
  if (writer_ == nullptr) {
    if (!open(false)) return;
    opened = true;
  }
  // Read before writing, since a rotation at the end of this call raises fileIndex_. Together with
  // `opened`, it means a freshly opened file that is not the first one, which gets the startup
  // lines again.
  bool rotated = fileIndex_ > 0;
  // The no-op decoder is replaced only when a loader result is returned.
  if (auto loaded = loadDecoderOnce(decoderTried_, loader_, host_, u"LogFileSnd")) decoder_ = std::move(loaded);
  buffer_.clear();
  formatter_->format(*decoder_, buffer_, record, timeOffset_);
  decoder_->apply(buffer_);
  // A record that formats to nothing writes nothing, not even a line break.
  if (buffer_.empty()) return;
  buffer_ += u"\r\n";
  // A nested record may have closed the file (a failed write reported from inside the
  // decoder loading); it then reopens it.
  if (writer_ == nullptr && !open(false)) return;
  try {
    writer_->write(buffer_);
    std::int64_t now = files_.now();
    // Flushes when the interval has passed or the clock went back.
    if (now - lastFlush_ >= kFlushInterval || now < lastFlush_) {
      writer_->flush();
      lastFlush_ = now;
    }
  } catch (const InputOutputError& error) {
    // Closed before the report, so the report cannot reach the failed writer.
    std::int64_t written = charactersWritten_;
    writer_.reset();
    host_.log(concat({error.text(), ": Send failed after ", toDecimal(written)}), kLogWarning | kLogFlagMarked,
              u"LogFileSnd");
    return;
  }
  // Counts UTF-16 units including the CRLF. Exceeding rotationSize closes the file, so the next
  // write opens the name with the next letter.
  charactersWritten_ += static_cast<std::int64_t>(buffer_.size());
  if (opened && rotated) host_.writeStartupLines();
  if (settings_.rotationSize > 0 && charactersWritten_ > settings_.rotationSize && writer_ != nullptr) {
    ++fileIndex_;
    charactersWritten_ = 0;
    closeFile();
  }
}

void LogFileSnd::close() {
  std::lock_guard<RecursiveLock> guard(lock_);
  // Later calls, and every write afterwards, do nothing.
  if (!active_) return;
  active_ = false;
  closeFile();
}

}  // namespace fero
