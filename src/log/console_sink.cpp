/*
 * Writes log records to the console. Each write holds the sink's lock and tries the decoder loader
 * at most once. It then formats the record into a reused buffer and sends it to standard error or
 * standard output, depending on its level.
 */
#include "log/console_sink.h"

#include "base/error.h"
#include "base/values.h"
#include "log/log_decode.h"

namespace fero {

std::unique_ptr<LogDecoder> loadDecoderOnce(bool& tried, DecoderLoader loader, LogSinkHost& host,
                                            std::u16string_view group) {
  if (tried || loader == nullptr) return nullptr;
  // A failed load still counts as tried, so a missing strings file is reported once per sink, not
  // on every record.
  tried = true;
  try {
    return loader();
  } catch (const Error& error) {
    host.log(concat({"No deobfuscation is done as we are missing the string file: ", error.text()}), kLogInfo, group);
  }
  return nullptr;
}

ConsoleSnd::ConsoleSnd(LogSinkHost& host, ConsoleStreams& streams, ModuleLister modules, DecoderLoader loader,
                       bool noStdout)
    : host_(host),
      streams_(streams),
      formatter_(modules),
      loader_(loader),
      decoder_(std::make_unique<NoopDecoder>()),
      decoderTried_(literalsArePlain()),
      noStdout_(noStdout) {}

void ConsoleSnd::write(const LogRecord& record) {
  std::lock_guard<RecursiveLock> guard(lock_);
  if (auto loaded = loadDecoderOnce(decoderTried_, loader_, host_, u"ConsoleSnd")) decoder_ = std::move(loaded);
  // Levels below 6, and any level that carries kLogFlagToStderr, go to standard error; noStdout
  // drops only records bound for standard output.
  bool toStderr = (record.level & kLogLevelMask) < 6 || (record.level & kLogFlagToStderr) != 0;
  if (!toStderr && noStdout_) return;
  buffer_.clear();
  formatter_.format(*decoder_, buffer_, record, 0);
  decoder_->apply(buffer_);
  if (buffer_.empty()) return;
  buffer_ += u'\n';
  if (toStderr) {
    // Flushing standard output first keeps the lines of both streams in order where they share one
    // console.
    streams_.flushOut();
    streams_.writeErr(buffer_);
    streams_.flushErr();
  } else {
    streams_.writeOut(buffer_);
  }
}

}  // namespace fero
