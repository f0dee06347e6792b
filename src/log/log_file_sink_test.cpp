/*
 * Tests the log file name helpers and the file sink, the sink through a fixture logger backed by a
 * fake file system and clock. The name tests call letterIndex, logFileName, logBaseName and
 * logNameLess directly. The sink tests configure the fixture's logger, move the fake clock, log
 * records and then inspect the fake's list of opened names, the file contents, the flush count and
 * the console output. In the opened list, the run's first open shows up with "+" before the name
 * and later reopens with ">".
 */
#include "log/log_file_sink.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "log/log_test_fakes.h"

namespace fero {
namespace {

using testing::LoggerFixture;

// Names for index 0 and 1 with the fixture's build name and equal start and creation times; only
// the letter segment differs.
const std::u16string kFirstFile = u"log_NORMAL_setupwinbase_20110301_091502_1298970902048_a.txt";
const std::u16string kSecondFile = u"log_NORMAL_setupwinbase_20110301_091502_1298970902048_b.txt";

// The first line of every record's message, without the line prefix.
std::vector<std::u16string> messages(const std::u16string& text) {
  std::vector<std::u16string> result;
  std::size_t at = 0;
  while ((at = text.find(u" | Desc: ", at)) != std::u16string::npos) {
    // The +2 skips the header's "\r\n" and the +19 skips the line prefix, which is 19 code units
    // whenever group and context fit their padding.
    std::size_t start = text.find(u"\r\n", at) + 2 + 19;
    result.push_back(text.substr(start, text.find(u"\r\n", start) - start));
    // The next search starts after this message's line, so a " | Desc: " inside a message body is
    // not taken as a header.
    at = start;
  }
  return result;
}

// The lines writeStartupLines logs, in order; several tests expect them after the first record of
// a new file.
const std::vector<std::u16string> kStartupLines = {
    u"Platform:win32_i386_ansi. Version:6.1.7601.2.Service Pack 1. Processid:4242. Rtm:FeroNRT 101011. Rtargs:NA",
    u"This is setupwinbase (noHttpLog) 1010111 built 2010-10-11 13:25:42 GMT from HEAD",
    u"@#$ Log obfuscation key win32_i386_ansi:setupwinbase-1010111.strings $#@",
};

// Bijective base 26: 25 is "z", 26 is "aa", 701 = 26 + 676 - 1 is "zz", 702 starts "aaa", and
// 18277 = 26 + 676 + 17576 - 1 is "zzz".
TEST(LogFileNameTest, LetterIndex) {
  struct Case {
    std::uint64_t index;
    std::u16string letters;
  } cases[] = {{0, u"a"}, {1, u"b"}, {25, u"z"}, {26, u"aa"}, {27, u"ab"}, {701, u"zz"}, {702, u"aaa"}, {18277, u"zzz"}};
  for (const Case& c : cases) EXPECT_EQ(letterIndex(c.index), c.letters) << c.index;
}

// Default settings give date, time and letter index; noDate with the default rotation keeps only
// the index ("aa" for 26); rotation 0 or -1 drops the index even for index 3; a log path is
// prepended with "\".
TEST(LogFileNameTest, FileNames) {
  struct Case {
    FileSinkSettings settings;
    std::uint64_t index;
    std::u16string name;
  } cases[] = {
      {{}, 0, kFirstFile},
      {{}, 1, kSecondFile},
      {{true, 536870912, 10, std::nullopt}, 26, u"log_NORMAL_setupwinbase_aa.txt"},
      {{true, 0, 10, std::nullopt}, 3, u"log_NORMAL_setupwinbase.txt"},
      {{false, -1, 10, u"C:\\logs"}, 0, u"C:\\logs\\log_NORMAL_setupwinbase_20110301_091502_1298970902048.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logFileName(c.settings, kLogKindNormal, u"setupwinbase", 1298970902048, 1298970902048, c.index), c.name);
  }
  // Kind 4 maps to SESSIONSTAT through kindName.
  EXPECT_EQ(logBaseName(4, u"b"), u"log_SESSIONSTAT_b");
}

// Segments compare by length before code units, so "999" sorts before "1000", "z" before "aa", and
// "a.txt" before "a.txt.old".
TEST(LogFileNameTest, SegmentSortIsChronological) {
  std::vector<std::u16string> sorted = {
      u"log_NORMAL_x_20100101_235959_999_a.txt",   u"log_NORMAL_x_20110301_091502_1000_a.txt",
      u"log_NORMAL_x_20110301_091502_1000_b.txt",  u"log_NORMAL_x_20110301_091502_1000_z.txt",
      u"log_NORMAL_x_20110301_091502_1000_aa.txt", u"log_NORMAL_x_20110301_091502_1000_ab.txt",
      u"log_NORMAL_x_20110301_091503_10000_a.txt", u"log_NORMAL_x_20110301_091503_10000_a.txt.old",
  };
  std::vector<std::u16string> shuffled(sorted.rbegin(), sorted.rend());
  // Reversing and then swapping two entries gives an order that a plain reverse comparison would
  // not repair.
  std::swap(shuffled[1], shuffled[5]);
  std::sort(shuffled.begin(), shuffled.end(),
            [](const std::u16string& a, const std::u16string& b) { return logNameLess(a, b); });
  EXPECT_EQ(shuffled, sorted);
  // Equal names are not less, as std::sort needs; a name whose segments are a prefix of another's
  // sorts first.
  EXPECT_FALSE(logNameLess(u"a_b", u"a_b"));
  EXPECT_TRUE(logNameLess(u"a_b", u"a_b_c"));
}

// "old text" must be gone because the first open truncates; the first message is the logger's
// start line, then the start-up lines.
TEST(LogFileSinkTest, FirstFileHoldsTheRecordsAndIsTruncated) {
  LoggerFixture f;
  f.files.contents[kFirstFile] = u"old text";
  f.logger->configure(true, false);
  f.logger->writeStartupLines();
  f.logger->shutdown();
  EXPECT_EQ(f.files.opened, std::vector<std::u16string>{u"+" + kFirstFile});
  std::vector<std::u16string> expected = {u"NoServerLogInstance start for 1"};
  expected.insert(expected.end(), kStartupLines.begin(), kStartupLines.end());
  EXPECT_EQ(messages(f.files.contents[kFirstFile]), expected);
  // Each file record is a header line, its message line, and an empty prefixed line before the
  // next header (#:1).
  const std::u16string head =
      u"[SLogInst  defbr]  #:0 | 2011-03-01 09:15:02.048 | Level: DEBUG | Thread: Main | Desc: \r\n"
      u"[SLogInst  defbr]  NoServerLogInstance start for 1\r\n"
      u"[SLogInst  defbr]  \r\n"
      u"[pinit     defbr]  #:1 | ";
  EXPECT_EQ(f.files.contents[kFirstFile].substr(0, head.size()), head);
}

// Without date or index every run gets the same name, so truncation on the first open drops the
// earlier run's text.
TEST(LogFileSinkTest, NoDateWithoutRotationTruncatesOneFile) {
  LoggerFixture f;
  f.files.contents[u"log_NORMAL_setupwinbase.txt"] = u"earlier run";
  LogConfig config;
  config.fileEnabled = true;
  config.file.noDate = true;
  config.file.rotationSize = 0;
  f.logger->configure(config);
  EXPECT_EQ(f.files.opened, std::vector<std::u16string>{u"+log_NORMAL_setupwinbase.txt"});
  EXPECT_EQ(f.files.contents[u"log_NORMAL_setupwinbase.txt"].find(u"earlier"), std::u16string::npos);
}

// The 300 x's plus the start-up lines pass 1000 characters; the next record then opens the second
// file (appended, ">") and the start-up lines are written again after it.
TEST(LogFileSinkTest, RotationStartsTheNextFileWithTheRecordAndTheStartupLines) {
  LoggerFixture f;
  LogConfig config;
  config.fileEnabled = true;
  config.file.rotationSize = 1000;
  f.logger->configure(config);
  f.logger->writeStartupLines();
  f.logger->log(std::u16string(300, u'x'), kLogInfo, u"installer");  // passes 1000 characters
  // 5000 ms keeps the reopen outside the one-second window that drops records.
  f.files.clock += 5000;
  f.logger->log(u"After rotation", kLogInfo, u"installer");
  f.logger->log(u"Next", kLogInfo, u"installer");
  std::vector<std::u16string> expected = {u"After rotation"};
  expected.insert(expected.end(), kStartupLines.begin(), kStartupLines.end());
  expected.push_back(u"Next");
  EXPECT_EQ(messages(f.files.contents[kSecondFile]), expected);
  EXPECT_EQ(f.files.opened, (std::vector<std::u16string>{u"+" + kFirstFile, u">" + kSecondFile}));
  // Start line, three start-up lines and the 300 x's stay in the first file.
  EXPECT_EQ(messages(f.files.contents[kFirstFile]).size(), 5u);
}

TEST(LogFileSinkTest, ReopeningWithinOneSecondLosesTheRecord) {
  LoggerFixture f;
  LogConfig config;
  config.fileEnabled = true;
  config.file.rotationSize = 1;  // every record closes its file
  f.logger->configure(config);
  f.files.clock += 999;
  f.logger->log(u"lost", kLogInfo, u"installer");
  // Exactly 1000 ms after the first opening a reopen is allowed again, so "kept" opens the second
  // file.
  f.files.clock += 1;
  f.logger->log(u"kept", kLogInfo, u"installer");
  EXPECT_EQ(f.files.opened.size(), 2u);
  // The first start-up line rotated again, so the other two were within the second as well.
  EXPECT_EQ(messages(f.files.contents[kSecondFile]), (std::vector<std::u16string>{u"kept", kStartupLines[0]}));
}

// With the default count of 10, opening deletes present - 10 + 1 oldest files when present is at
// least 10: 9 gives 0, 10 gives 1, 12 gives 3; afterwards the base name has at most 10 files,
// counting the new one.
TEST(LogFileSinkTest, CleanupKeepsOneLessThanTheCountBeforeOpening) {
  struct Case {
    int present;
    int deleted;
  } cases[] = {{9, 0}, {10, 1}, {12, 3}};
  for (const Case& c : cases) {
    LoggerFixture f;
    std::vector<std::u16string> names;
    for (int i = 0; i < c.present; ++i) {
      // Days and letter indexes out of text order; the oldest are the first created here.
      std::u16string index = i < 6 ? std::u16string(1, static_cast<char16_t>(u'u' + i)) : u"a" + std::u16string(1, static_cast<char16_t>(u'a' + i));
      names.push_back(u"log_NORMAL_setupwinbase_20110201_000000_999_" + index + u".txt");
    }
    for (const auto& name : names) f.files.contents[name] = u"x";
    // A name without the base-name prefix is never listed, so it is never deleted.
    f.files.contents[u"other.txt"] = u"x";
    f.logger->configure(true, false);
    for (int i = 0; i < c.present; ++i) {
      EXPECT_EQ(f.files.contents.count(names[i]), i < c.deleted ? 0u : 1u) << c.present << " " << i;
    }
    EXPECT_EQ(f.files.contents.count(u"other.txt"), 1u);
    EXPECT_EQ(f.files.list(u"", u"log_NORMAL_setupwinbase").size(), static_cast<std::size_t>(c.present - c.deleted + 1));
  }
}

// Eleven files with a count of 3: 11 - 3 + 1 = 9 are deleted, and 2 remain alongside the new file;
// the console line shows the count and the absolute path from the fake.
TEST(LogFileSinkTest, CleanupIsReportedWhenLoggingIsOn) {
  LoggerFixture f;
  // These names have no date or ".txt" but still match the base-name prefix.
  for (int i = 0; i < 11; ++i) f.files.contents[u"logs\\log_NORMAL_setupwinbase_" + std::u16string(1, u'a' + i)] = u"";
  f.files.directories.insert(u"logs");
  f.logger->configure(false, true);
  LogConfig config;
  config.consoleEnabled = true;
  config.fileEnabled = true;
  config.file.logPath = u"logs";
  config.file.rotationCount = 3;
  f.logger->configure(config);
  EXPECT_NE(f.console.out.find(u"[FileMisc  defbr]  Too many logfiles (11) begins with 'log_NORMAL_setupwinbase' in "
                               u"path 'C:\\work\\logs\\'. Deleting oldest.\n"),
            std::u16string::npos);
  EXPECT_EQ(f.files.list(u"logs\\", u"log_NORMAL").size(), 3u);
}

// The first write fails; the sink must not touch that writer again (useAfterFailure stays 0),
// reopens the same name for appending, and logs a warning naming the file and the error there,
// while the failed record is lost.
TEST(LogFileSinkTest, FailedWriteIsReportedInTheReopenedFileNeverTheFailedWriter) {
  LoggerFixture f;
  f.logger->configure(true, false);
  // Two seconds keep the reopen outside the one-second window.
  f.files.clock += 2000;
  f.files.failingWrites = 1;
  f.logger->log(u"lost on a full disk", kLogInfo, u"installer");
  f.logger->log(u"after", kLogInfo, u"installer");
  f.logger->shutdown();
  EXPECT_EQ(f.files.useAfterFailure, 0);
  EXPECT_EQ(f.files.opened, (std::vector<std::u16string>{u"+" + kFirstFile, u">" + kFirstFile}));
  const std::u16string& text = f.files.contents[kFirstFile];
  EXPECT_EQ(messages(text), (std::vector<std::u16string>{
                                u"NoServerLogInstance start for 1",
                                kFirstFile + u": [112] There is not enough space on the disk.: Send failed after 162",
                                u"after"}));
  // The warning is sequence 2 from group LogFileSnd, stamped with the fake clock 2000 ms after
  // start.
  EXPECT_NE(text.find(u"[LogFileSnddefbr]  #:2 | 2011-03-01 09:15:04.048 | Level: WARNING | Thread: Main"),
            std::u16string::npos);
}

// A missing directory is made before the first open and the name is prefixed with "newdir\"; when
// it cannot be made nothing is opened, even for a record 5000 ms later.
TEST(LogFileSinkTest, MissingLogDirectoryIsCreatedOnce) {
  LoggerFixture f;
  LogConfig config;
  config.fileEnabled = true;
  config.file.logPath = u"newdir";
  f.logger->configure(config);
  EXPECT_EQ(f.files.opened, std::vector<std::u16string>{u"+newdir\\" + kFirstFile});

  LoggerFixture g;
  g.files.uncreatable.insert(u"bad");
  config.file.logPath = u"bad";
  g.logger->configure(config);
  g.files.clock += 5000;
  g.logger->log(u"nowhere", kLogInfo, u"installer");
  EXPECT_TRUE(g.files.opened.empty());
}

// A flush happens only when the clock is at least 10 ms past the last flush or has gone back;
// after shutdown records leave the file unchanged.
TEST(LogFileSinkTest, ClosedSinkIgnoresRecordsAndFlushesAtMostEveryTenMilliseconds) {
  LoggerFixture f;
  f.logger->configure(true, false);
  int flushes = f.files.flushes;
  f.logger->log(u"same millisecond", kLogInfo, u"x");
  EXPECT_EQ(f.files.flushes, flushes);
  f.files.clock += 10;
  f.logger->log(u"ten later", kLogInfo, u"x");
  EXPECT_EQ(f.files.flushes, flushes + 1);
  f.files.clock -= 1;
  f.logger->log(u"clock went back", kLogInfo, u"x");
  EXPECT_EQ(f.files.flushes, flushes + 2);
  f.logger->shutdown();
  std::size_t size = f.files.contents[kFirstFile].size();
  f.logger->log(u"after shutdown", kLogInfo, u"x");
  EXPECT_EQ(f.files.contents[kFirstFile].size(), size);
}

}  // namespace
}  // namespace fero
