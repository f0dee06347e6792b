/*
 * Tests the logger through the in-memory fakes: console routing and line prefix, null messages,
 * error output, start-up lines, shutdown and configuration from an element. Console lines read
 * "[", the group padded to ten characters, the context, "]", two spaces and then the text; file
 * lines add "#:<sequence> | " after the two spaces.
 */
#include "log/logger.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/utf8.h"
#include "log/log_test_fakes.h"

namespace fero {
namespace {

using testing::LoggerFixture;

TEST(LoggerTest, SilentUntilConfiguredButCountsEveryCall) {
  LoggerFixture f;
  // This call takes sequence 0 while nothing is enabled, so the record that configure() logs is
  // #:1.
  f.logger->log(u"We are invoked with arguments ", kLogInfo, u"installer");
  EXPECT_TRUE(f.console.out.empty());
  f.logger->configure(true, true);
  EXPECT_EQ(f.console.out, u"[SLogInst  defbr]  NoServerLogInstance start for 1\n");
  const std::u16string& file = f.files.contents.begin()->second;
  // The 25 characters are the 17-character bracket, two spaces and "#:1 | ".
  EXPECT_EQ(file.substr(0, 25), u"[SLogInst  defbr]  #:1 | ");
}

TEST(LoggerTest, ConsoleRouting) {
  // The expected event strings are either a write to standard output alone, or a flush of output,
  // a write to error and a flush of error. An empty string means the record was dropped because
  // noStdout suppresses standard output.
  struct Case {
    LogLevel level;
    bool noStdout;
    std::u16string events;  // o/e: written to output/error, O/E: flushed
  } cases[] = {
      {kLogInfo, false, u"o"},
      {kLogError, false, u"OeE"},
      {kLogWarning | kLogFlagToStderr, false, u"OeE"},
      {1, false, u"OeE"},
      {6, false, u"o"},
      {kLogInfo, true, u""},
      {kLogError, true, u"OeE"},
      {kLogDebug | kLogFlagToStderr, true, u"OeE"},
  };
  for (const Case& c : cases) {
    LoggerFixture f;
    f.logger->configure(false, true);
    f.logger->setConsoleNoStdout(c.noStdout);
    // Resets the fake in place. The logger keeps a pointer to this same object, so only the
    // configure record is cleared.
    f.console = {};
    f.logger->log(u"text", c.level, u"g");
    EXPECT_EQ(f.console.events, c.events) << c.level << " " << c.noStdout;
    EXPECT_EQ(f.console.out + f.console.err, c.events.empty() ? u"" : u"[g         defbr]  text\n");
  }
}

TEST(LoggerTest, NullMessageAndCutNames) {
  LoggerFixture f;
  f.logger->configure(true, true);
  LogCall call;
  // A default LogCall carries no text, so the message prints as "(null)", and the group is cut at
  // its line feed. Console lines end in LF, file lines in CR LF.
  call.group = u"two\nlines";
  f.logger->log(call);
  EXPECT_NE(f.console.out.find(u"[two       defbr]  (null)\n"), std::u16string::npos);
  EXPECT_NE(f.files.contents.begin()->second.find(u"[two       defbr]  (null)\r\n"), std::u16string::npos);
}

TEST(LoggerTest, ErrorWithDescriptionOnTheConsole) {
  LoggerFixture f;
  f.logger->configure(false, true);
  InstallerError error(u"Boom");
  LogCall call;
  call.error = &error;
  call.description = u"In FeroThread default uncaughtException handler";
  call.level = kLogError;
  call.group = u"ferothread";
  f.logger->log(call);
  // The description comes first, then the error's lines. Those end in CR LF, while the first and
  // last lines end in LF.
  EXPECT_EQ(f.console.err,
            u"[ferothreaddefbr]  Desc: In FeroThread default uncaughtException handler\n"
            u"[ferothreaddefbr]  ferovane.NRT7: Boom\r\n"
            u"[ferothreaddefbr]  \t(No stacktrace available)\r\n"
            u"[ferothreaddefbr]  (Deobfuscation file: win32_i386_ansi:setupwinbase-1010111.nrtmap)\r\n"
            u"[ferothreaddefbr]  \n");
}

TEST(LoggerTest, StartupLines) {
  LoggerFixture f;
  f.logger->configure(false, true);
  f.console = {};
  f.logger->writeStartupLines();
  // The version and the process id come from the fixture's services.
  EXPECT_EQ(f.console.out,
            u"[pinit     defbr]  Platform:win32_i386_ansi. Version:6.1.7601.2.Service Pack 1. Processid:4242. Rtm:FeroNRT "
            u"101011. Rtargs:NA\n"
            u"[pinit     defbr]  This is setupwinbase (noHttpLog) 1010111 built 2010-10-11 13:25:42 GMT from HEAD\n"
            u"[pinit     defbr]  @#$ Log obfuscation key win32_i386_ansi:setupwinbase-1010111.strings $#@\n");
}

TEST(LoggerTest, ShutdownStopsBothSinksAndFlushesTheConsole) {
  LoggerFixture f;
  f.logger->configure(true, true);
  f.console = {};
  f.logger->shutdown();
  // Output is flushed before error, and after shutdown neither the console nor the file grows.
  EXPECT_EQ(f.console.events, u"OE");
  std::u16string file = f.files.contents.begin()->second;
  f.logger->log(u"late", kLogError, u"x");
  EXPECT_EQ(f.console.err, u"");
  EXPECT_EQ(f.files.contents.begin()->second, file);
}

TEST(LoggerTest, ConfiguringNothingKeepsItSilent) {
  LoggerFixture f;
  f.logger->configure(false, false);
  f.logger->log(u"x", kLogError, u"x");
  EXPECT_TRUE(f.console.err.empty());
  EXPECT_TRUE(f.files.contents.empty());
}

TEST(LoggerTest, ConfigurationElement) {
  LoggerFixture f;
  // The fake can only open files in directories it knows.
  f.files.directories.insert(u"logs");
  XmlNodePtr root = XmlNode::create(u"e");
  // Neither call changes anything, so the first record is logged by the later configure and is
  // #:0.
  f.logger->configure(root);  // no "log" child: still silent
  f.logger->configure(nullptr);
  XmlNodePtr file = root->addElement(u"log")->addElement(u"file");
  file->setAttribute(u"enabled", u"true");
  file->setAttribute(u"nodate", u"true");
  file->setAttribute(u"rotationsize", u"0");
  file->setAttribute(u"logpath", u"logs");
  f.logger->configure(root);
  // nodate keeps the date text out of the name, and "+" shows the file was opened truncating.
  EXPECT_EQ(f.files.opened, std::vector<std::u16string>{u"+logs\\log_NORMAL_setupwinbase.txt"});
  EXPECT_EQ(f.console.out, u"");  // console stays off without a "console" child
  EXPECT_NE(f.files.contents[u"logs\\log_NORMAL_setupwinbase.txt"].find(u"#:0 | "), std::u16string::npos);

  file->setAttribute(u"nodate", u"yes");
  // The test expects "yes" to fail as a boolean.
  EXPECT_THROW(f.logger->configure(root), ParseError);
}

TEST(LoggerTest, LogFilesCarryTheProgramsName) {
  for (const std::u16string& program : {std::u16string(u""), std::u16string(u"FerovaneClient")}) {
    LoggerFixture f(program);
    f.logger->configure(true, false);
    ASSERT_EQ(f.files.opened.size(), 1u);
    // An empty program name falls back to the build name.
    const std::u16string expected = program.empty() ? u"+log_NORMAL_setupwinbase_" : u"+log_NORMAL_" + program + u"_";
    EXPECT_EQ(f.files.opened[0].substr(0, expected.size()), expected) << toUtf8(f.files.opened[0]);
  }
}

}  // namespace
}  // namespace fero
