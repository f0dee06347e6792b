/*
 * Tests both formatters on a fixed record with the no-op decoder, comparing whole texts. The
 * helpers fileText and consoleText append the line break their sink adds. Further tests cover
 * prefix widths, level and kind names, line break conversion, stack traces with a test frame
 * recorder, and objects whose text throws.
 */
#include "log/log_format.h"

#include <gtest/gtest.h>

#include <new>

#include "base/error.h"

namespace fero {
namespace {

// The group is padded to 11 code units after "[", the context to 16, then "]  ", giving 19 in all.
const std::u16string kPrefix = u"[uninst    defbr]  ";
const std::u16string kFrame =
    u"*****************\r\n*****************\r\n*****************\r\n*****************\r\n";

LogRecord record(std::u16string text, LogLevel level = kLogInfo, std::u16string group = u"uninst") {
  LogRecord r;
  r.sequence = 7;
  r.time = 1298970902048;  // 2011-03-01 09:15:02.048 UTC
  r.level = level;
  r.threadName = u"Main";
  r.contextName = u"defbr";
  r.group = std::move(group);
  r.text = std::move(text);
  return r;
}

// The text as the file sink writes it (it adds the final line break).
std::u16string fileText(const LogRecord& r, std::int64_t offset = 0) {
  std::u16string buffer;
  FileFormatter(nullptr).format(NoopDecoder(), buffer, r, offset);
  return buffer + u"\r\n";
}

// The text as the console sink writes it.
std::u16string consoleText(const LogRecord& r) {
  std::u16string buffer;
  ConsoleFormatter(nullptr).format(NoopDecoder(), buffer, r, 0);
  return buffer + u"\n";
}

// The file text is header, message and an empty prefixed line; the console text is only the
// message.
TEST(LogFormatTest, ExampleRecordIsExact) {
  LogRecord r = record(u"Eula was accepted");
  EXPECT_EQ(fileText(r),
            u"[uninst    defbr]  #:7 | 2011-03-01 09:15:02.048 | Level: INFO | Thread: Main | Desc: \r\n"
            u"[uninst    defbr]  Eula was accepted\r\n"
            u"[uninst    defbr]  \r\n");
  EXPECT_EQ(consoleText(r), u"[uninst    defbr]  Eula was accepted\n");
}

// Level 138 is 128 + 10, and 128 lies outside the level mask, so the name is WARNING; the sign of
// -3 is printed and an offset of 1000 moves the time one second.
TEST(LogFormatTest, OffsetDescriptionAndLevelNameAppearInTheHeader) {
  LogRecord r = record(u"x", 138);
  r.description = u"why";
  r.sequence = -3;
  EXPECT_EQ(fileText(r, 1000),
            kPrefix + u"#:-3 | 2011-03-01 09:15:03.048 | Level: WARNING | Thread: Main | Desc: why\r\n" + kPrefix +
                u"x\r\n" + kPrefix + u"\r\n");
  EXPECT_EQ(consoleText(r), kPrefix + u"why:\n" + kPrefix + u"x\n");
}

// The file text turns "\n" into "\r\n" and keeps a lone "\r"; the console text leaves line breaks
// as they are.
TEST(LogFormatTest, MultiLineMessagePrefixesEveryLine) {
  LogRecord r = record(u"first\nsecond\r\nthird\rsame line");
  EXPECT_EQ(fileText(r), kPrefix + u"#:7 | 2011-03-01 09:15:02.048 | Level: INFO | Thread: Main | Desc: \r\n" +
                             kPrefix + u"first\r\n" + kPrefix + u"second\r\n" + kPrefix + u"third\rsame line\r\n" +
                             kPrefix + u"\r\n");
  EXPECT_EQ(consoleText(r), kPrefix + u"first\n" + kPrefix + u"second\r\n" + kPrefix + u"third\rsame line\n");
}

// Trimming removes the leading spaces and tab and the trailing "\r\n"; a description of spaces
// only is left out.
TEST(LogFormatTest, ConsoleTrimsMessageAndIgnoresBlankDescription) {
  LogRecord r = record(u" \t padded \r\n");
  r.description = u"  ";
  EXPECT_EQ(consoleText(r), kPrefix + u"padded\n");
}

TEST(LogFormatTest, FramedRecord) {
  LogRecord r = record(u"Framed", kLogInfo | kLogFlagFramed);
  EXPECT_EQ(consoleText(r), kFrame + kPrefix + u"Framed\n" + kFrame);
  // The file text keeps the frame's last carriage return before the sink's line break.
  std::u16string frameWithoutLastFeed = kFrame.substr(0, kFrame.size() - 1);
  EXPECT_EQ(fileText(r), kFrame + kPrefix + u"#:7 | 2011-03-01 09:15:02.048 | Level: INFO | Thread: Main | Desc: \r\n" +
                             kPrefix + u"Framed\r\n" + kPrefix + u"\r\n" + frameWithoutLastFeed + u"\r\n");
}

// In the file text the header takes the first line, so the message line and the final empty line
// also get the space.
TEST(LogFormatTest, IndentFlagAddsASpaceAfterThePrefixOfContinuationLines) {
  LogRecord r = record(u"a\nb", kLogInfo | kLogFlagIndent);
  EXPECT_EQ(consoleText(r), kPrefix + u"a\n" + kPrefix + u" b\n");
  EXPECT_EQ(fileText(r), kPrefix + u"#:7 | 2011-03-01 09:15:02.048 | Level: INFO | Thread: Main | Desc: \r\n" +
                             kPrefix + u" a\r\n" + kPrefix + u" b\r\n" + kPrefix + u" \r\n");
}

// A long group is not truncated, and "LogFileSnd" fills all 11 places, so no space separates it
// from the context.
TEST(LogFormatTest, LinePrefixWidths) {
  struct Case {
    std::u16string group, context, expected;
  } cases[] = {
      {u"installer", u"defbr", u"[installer defbr]  "},
      {u"", u"defbr", u"[          defbr]  "},
      {u"LogFileSnd", u"defbr", u"[LogFileSnddefbr]  "},
      {u"averylonggroup", u"ctx", u"[averylonggroupctx]  "},
      {u"g", u"", u"[g              ]  "},
  };
  for (const Case& c : cases) {
    std::u16string buffer;
    addLinePrefix(buffer, c.group, c.context, kLogInfo, NoopDecoder());
    EXPECT_EQ(buffer, c.expected) << std::string(c.group.begin(), c.group.end());
  }
  EXPECT_EQ(std::u16string(u"[installer defbr]  ").size(), 19u);
}

// 0 and 7 are no levels; the number shown is the full value, e.g. 0x87 gives 135.
TEST(LogFormatTest, LevelAndKindNames) {
  struct Case {
    LogLevel level;
    std::u16string name;
  } cases[] = {
      {5, u"ERROR"},          {10, u"WARNING"},      {12, u"PROBLEM"},         {15, u"INFO"},
      {20, u"DEBUG"},         {100, u"UNIMPORTANT"}, {0, u"UNDEFINED(0)"},     {138, u"WARNING"},
      {0x1000 | 15, u"INFO"}, {7, u"UNDEFINED(7)"},  {0x87, u"UNDEFINED(135)"},
  };
  for (const Case& c : cases) EXPECT_EQ(levelName(c.level), c.name) << c.level;
  EXPECT_EQ(kindName(1), u"NORMAL");
  EXPECT_EQ(kindName(3), u"STATISTIC");
  EXPECT_EQ(kindName(4), u"SESSIONSTAT");
  EXPECT_EQ(kindName(2), u"UNDEFINED(2)");
}

TEST(LogFormatTest, NormaliseLineBreaks) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"a\nb", u"a\r\nb"}, {u"a\r\nb", u"a\r\nb"}, {u"a\rb", u"a\rb"},
      {u"\n\n", u"\r\n\r\n"}, {u"\r\r\n", u"\r\r\n"}, {u"", u""},
  };
  for (const Case& c : cases) {
    std::u16string buffer = c.in;
    normaliseLineBreaks(buffer);
    EXPECT_EQ(buffer, c.out);
  }
}

// Errors constructed while recordedFrames is installed take their frames from gFrames.
StackFrames gFrames;
StackFrames recordedFrames() { return gFrames; }

TEST(LogFormatTest, StackTraceFramesWithModuleNames) {
  ModuleList modules = std::vector<LoadedModule>{{0x400000, 0x10000, u"setupwinbase.exe", true},
                                                 {0x7c800000, 0x1000, u"kernel32.dll", false}};
  setFrameRecorder(recordedFrames);
  // 0x401234 lies in the program module ("@+0x1234"), 0 is skipped, 0x7c800fff is the last byte of
  // kernel32.dll, 0x7c801000 is one past it, and 0x10 is in no module.
  gFrames = std::vector<std::uintptr_t>{0x401234, 0, 0x7c800fff, 0x7c801000, 0x10};
  InstallerError error(u"");
  gFrames = std::vector<std::uintptr_t>{};
  InstallerError empty(u"e");
  // Uninstalling the recorder leaves later errors without frames, as the error record test
  // expects.
  setFrameRecorder(nullptr);

  std::u16string buffer;
  appendStackTrace(buffer, error, modules);
  // The type number 7 follows the name directly, and an empty message adds no ": ".
  EXPECT_EQ(buffer, u"ferovane.NRT7\r\n\tat @+0x1234\r\n\tat kernel32.dll+0xfff\r\n\tat 0x7c801000\r\n\tat 0x10\r\n" +
                        std::u16string(kDeobfuscationLine));
  buffer.clear();
  appendStackTrace(buffer, error, std::nullopt);
  EXPECT_EQ(buffer, u"ferovane.NRT7\r\n\tat 0x401234\r\n\tat 0x7c800fff\r\n\tat 0x7c801000\r\n\tat 0x10\r\n" +
                        std::u16string(kDeobfuscationLine));
  buffer.clear();
  appendStackTrace(buffer, empty, modules);
  EXPECT_EQ(buffer, u"ferovane.NRT7: e\r\n\t(Empty stacktrace)\r\n" + std::u16string(kDeobfuscationLine));
}

TEST(LogFormatTest, ErrorRecordOnBothSinks) {
  InstallerError error(u"Boom");
  LogRecord r = record(u"");
  r.error = &error;
  r.level = kLogError;
  r.description = u"Caught on toplevel";
  const std::u16string p = u"[uninst    defbr]  ";
  EXPECT_EQ(consoleText(r), p + u"Desc: Caught on toplevel\n" + p + u"ferovane.NRT7: Boom\r\n" + p +
                                u"\t(No stacktrace available)\r\n" + p +
                                u"(Deobfuscation file: win32_i386_ansi:setupwinbase-1010111.nrtmap)\r\n" + p + u"\n");
  EXPECT_EQ(fileText(r), p + u"#:7 | 2011-03-01 09:15:02.048 | Level: ERROR | Thread: Main | Desc: Caught on toplevel\r\n" +
                             p + u"ferovane.NRT7: Boom\r\n" + p + u"\t(No stacktrace available)\r\n" + p +
                             u"(Deobfuscation file: win32_i386_ansi:setupwinbase-1010111.nrtmap)\r\n" + p + u"\r\n");
}

// Mode 0 returns padded text, mode 1 throws DataError, and any other mode throws bad_alloc.
struct FailingObject : LogObject {
  int mode;
  explicit FailingObject(int m) : mode(m) {}
  std::u16string logText() const override {
    if (mode == 0) return u"  fine  ";
    if (mode == 1) throw DataError(u"no text\n");
    throw std::bad_alloc();
  }
};

TEST(LogFormatTest, ObjectWhoseTextFails) {
  struct Case {
    int mode;
    std::u16string body;
  } cases[] = {
      {0, u"  fine  "},
      {1, u"\n\n******\nWe got a throwable while logging an object:\nno text\n******\n\n"},
      {2, u"\n\n******\nWe got a throwable while logging an object:\nOOM******\n\n"},
  };
  for (const Case& c : cases) {
    FailingObject object(c.mode);
    LogRecord r = record(u"");
    r.object = &object;
    // The expected text is built as the formatter builds it: normalise line breaks, then prefix
    // each piece that ends after a line feed.
    std::u16string expected = c.body;
    normaliseLineBreaks(expected);
    std::u16string lines;
    for (std::size_t at = 0;;) {
      std::size_t end = expected.find(u'\n', at);
      lines += kPrefix + expected.substr(at, end == std::u16string::npos ? end : end + 1 - at);
      if (end == std::u16string::npos) break;
      at = end + 1;
    }
    // The "\r\n" after the body lines is the formatter's end of the message, followed by the empty
    // prefixed line.
    EXPECT_EQ(fileText(r), kPrefix + u"#:7 | 2011-03-01 09:15:02.048 | Level: INFO | Thread: Main | Desc: \r\n" +
                               lines + u"\r\n" + kPrefix + u"\r\n")
        << c.mode;
  }
}

}  // namespace
}  // namespace fero
