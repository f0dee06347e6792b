/*
 * Turns each log call into a LogRecord and hands it to the console sink and, once configured, to
 * the file sink. stateLock_ guards the sequence counter and the enable flags, and dispatchLock_
 * serializes delivery and the replacement of the file sink. log() never holds both locks at once.
 * Configuration arrives as an XML element, as a LogConfig or as two booleans; every route ends in
 * configure(LogConfig), which also logs one debug record for the instance.
 */
#include "log/logger.h"

#include "base/utf8.h"
#include "base/values.h"
#include "base/dates.h"

namespace fero {

namespace {

// Thread, context and group names end at their first line feed.
std::u16string firstLine(std::u16string text) {
  std::size_t end = text.find(u'\n');
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

template <typename T, typename Parse>
T attribute(const XmlNodePtr& node, std::u16string_view name, T defaultValue, Parse parse) {
  // A missing node or attribute yields the default. A parse failure is rethrown with the node's
  // description of that attribute, so the message points at the configuration value.
  if (node == nullptr) return defaultValue;
  std::optional<std::u16string> text = node->findAttribute(name);
  if (!text) return defaultValue;
  try {
    return parse(*text);
  } catch (const ParseError& error) {
    throw ParseError(error.message(), node->description(name));
  }
}

bool boolAttribute(const XmlNodePtr& node, std::u16string_view name) {
  return attribute(node, name, false, [](const std::u16string& text) { return parseBoolean(text); });
}

}  // namespace

// wallClock and console must be set, because both are used here without a null check. console_
// reports back through this logger as its LogSinkHost.
Logger::Logger(LoggerServices services, LogKind kind)
    : services_(services),
      kind_(kind),
      creationTime_(services.wallClock()),
      console_(*this, *services.console, services.modules, services.decoderLoader) {}

Logger::~Logger() = default;

void Logger::log(std::u16string_view message, LogLevel level, std::u16string_view group) {
  LogCall call;
  // hasText marks even an empty message as real text, so only a LogCall without text prints
  // "(null)".
  call.hasText = true;
  call.text = message;
  call.level = level;
  call.group = group;
  log(call);
}

void Logger::log(const LogCall& call) {
  std::int64_t sequence;
  {
    std::lock_guard<RecursiveLock> guard(stateLock_);
    // The number is taken before the enabled check, so calls made while silent still use up
    // sequence numbers. In the tests, the configure record that follows one silent call shows #:1.
    sequence = sequence_++;
    if (!enabled_) return;
  }
  LogRecord record;
  record.sequence = sequence;
  record.time = services_.wallClock();
  record.level = call.level;
  record.threadName = services_.threadName != nullptr ? firstLine(services_.threadName()) : u"";
  record.contextName = services_.contextName != nullptr ? firstLine(services_.contextName()) : u"";
  record.group = firstLine(std::u16string(call.group));
  record.description = std::u16string(call.description);
  // An error takes precedence over an object, and an object over text; the record gets only one of
  // the three.
  if (call.error != nullptr) {
    record.error = call.error;
  } else if (call.object != nullptr) {
    record.object = call.object;
  } else if (call.hasText) {
    record.text = std::u16string(call.text);
  } else {
    record.text = u"(null)";
  }

  // The lock is recursive because a sink may log its own reports through LogSinkHost::log on this
  // thread while it still holds the lock. The console gets each record before the file.
  std::lock_guard<RecursiveLock> guard(dispatchLock_);
  if (consoleEnabled_) console_.write(record);
  if (fileEnabled_ && file_ != nullptr) file_->write(record);
}

void Logger::configure(const LogConfig& config) {
  {
    std::lock_guard<RecursiveLock> guard(stateLock_);
    consoleEnabled_ = config.consoleEnabled;
  }
  // The sink is built outside the locks. Then dispatchLock_ is taken before stateLock_, so no
  // record is delivered while file_ is swapped. A false fileEnabled leaves any earlier file sink
  // and fileEnabled_ as they were.
  if (config.fileEnabled && services_.files != nullptr) {
    auto sink = std::make_unique<LogFileSnd>(*this, *services_.files, kind_, services_.startTime, creationTime_,
                                             services_.programName.empty() ? std::u16string(kBuildName)
                                                                           : services_.programName,
                                             std::make_unique<FileFormatter>(services_.modules), config.file,
                                             services_.decoderLoader);
    std::lock_guard<RecursiveLock> dispatch(dispatchLock_);
    std::lock_guard<RecursiveLock> state(stateLock_);
    file_ = std::move(sink);
    fileEnabled_ = true;
  }
  {
    std::lock_guard<RecursiveLock> guard(stateLock_);
    enabled_ = consoleEnabled_ || fileEnabled_;
  }
  // Logged after enabled_ is set, so it reaches the new sinks; with kind 1 it reads
  // "NoServerLogInstance start for 1".
  log(concat({"NoServerLogInstance start for ", fromAscii(std::to_string(kind_))}), kLogDebug, u"SLogInst");
}

void Logger::configure(const XmlNodePtr& element) {
  XmlNodePtr log = element != nullptr ? element->getChild(u"log") : nullptr;
  if (log == nullptr) return;
  XmlNodePtr file = log->getChild(u"file");
  LogConfig config;
  // A missing console child gives false and turns the console off. Every value is parsed before
  // configure(config) runs, so a ParseError leaves the settings unchanged.
  config.consoleEnabled = boolAttribute(log->getChild(u"console"), u"enabled");
  config.fileEnabled = boolAttribute(file, u"enabled");
  config.file.noDate = boolAttribute(file, u"nodate");
  config.file.rotationSize = attribute(file, u"rotationsize", config.file.rotationSize,
                                       [](const std::u16string& text) { return parseLong(text); });
  config.file.rotationCount = attribute(file, u"rotationcount", config.file.rotationCount,
                                        [](const std::u16string& text) { return parseInt(text); });
  if (file != nullptr) config.file.logPath = file->findAttribute(u"logpath");
  configure(config);
}

void Logger::configure(bool fileEnabled, bool consoleEnabled) {
  XmlNodePtr root = XmlNode::create(u"e");
  XmlNodePtr log = root->addElement(u"log");
  log->addElement(u"console")->setAttribute(u"enabled", consoleEnabled ? u"true" : u"false");
  log->addElement(u"file")->setAttribute(u"enabled", fileEnabled ? u"true" : u"false");
  configure(root);
}

void Logger::writeStartupLines() {
  std::u16string version = services_.systemVersion != nullptr ? services_.systemVersion() : u"";
  std::uint32_t pid = services_.processId != nullptr ? services_.processId() : 0;
  log(concat({"Platform:", kPlatformName, ". Version:", version, ". Processid:", fromAscii(std::to_string(pid)),
              ". Rtm:FeroNRT 101011. Rtargs:NA"}),
      kLogInfo, u"pinit");
  log(concat({"This is setupwinbase (noHttpLog) 1010111 built ", formatDate(kBuildTime, kZonedTimePattern),
              " from HEAD"}),
      kLogInfo, u"pinit");
  log(concat({"@#$ Log obfuscation key ", kPlatformName, ":setupwinbase-1010111.strings $#@"}), kLogInfo, u"pinit");
}

void Logger::shutdown() {
  {
    std::lock_guard<RecursiveLock> guard(stateLock_);
    consoleEnabled_ = false;
    fileEnabled_ = false;
  }
  if (services_.console != nullptr) {
    services_.console->flushOut();
    services_.console->flushErr();
  }
  std::unique_ptr<LogFileSnd> file;
  {
    std::lock_guard<RecursiveLock> guard(dispatchLock_);
    file = std::move(file_);
  }
  if (file != nullptr) file->close();
}

std::u16string Logger::currentFileName() {
  std::lock_guard<RecursiveLock> guard(dispatchLock_);
  return file_ != nullptr ? file_->currentFileName() : u"";
}

}  // namespace fero
