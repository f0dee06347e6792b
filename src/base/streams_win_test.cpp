/*
 * Tests the Windows streams against real files in a per-test temporary folder, and against
 * anonymous and named pipes. The cases cover truncating and appending opens, errors for missing
 * paths, the bounded whole-file read around its limit, range and closed-stream checks on reads and
 * writes, end of data on a pipe, and a short write. They also cover Utf8Writer's buffering
 * threshold and ordering, BufferedByteReader across blocks, and a millisecond clock that must not
 * go backwards.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "base/fero_sys.h"
#include "base/files.h"
#include "base/utf8.h"
#include "base/wide.h"

namespace fero {
namespace {

// A fresh folder below the temporary folder, removed with everything in it afterwards.
class StreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder name carries the test's name and the process id, so different tests and
    // concurrent runs do not share a folder.
    root_ = FilePath::parse(tempFolder())
                .join(u"FerovaneStreams-" + fromUtf8(test->name()) + u"-" + fromAscii(std::to_string(GetCurrentProcessId())));
    makeDirectory(root_);
  }
  void TearDown() override {
    // Clears only one level: the folder's direct entries, then the folder itself.
    for (const FilePath& child : listPaths(root_)) deleteEntry(child);
    deleteEntry(root_);
  }

  // Reads the whole file in 4096-byte blocks until read returns 0 or -1.
  static std::string contents(const FilePath& path) {
    auto stream = openInput(path);
    std::string bytes;
    std::uint8_t buffer[4096];
    for (int got; (got = stream->read(buffer, sizeof buffer, 0, sizeof buffer)) > 0;) {
      bytes.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(got));
    }
    return bytes;
  }

  FilePath root_;
};

struct Pipe {
  FileHandle read;
  FileHandle write;
  // An anonymous pipe with the system's default buffer size; the tests check the read end before
  // using it.
  Pipe() { CreatePipe(read.put(), write.put(), nullptr, 0); }
};

// A non-append open truncates the file. Append writes at the end, and also creates a file that is
// missing.
TEST_F(StreamsTest, CreateTruncatesAndAppendAddsAtTheEnd) {
  FilePath path = root_.join(u"data.bin");
  auto first = openOutput(path, false);
  first->write("first line\r\n");
  first->close();
  auto appended = openOutput(path, true);
  appended->write("second\r\n");
  appended->close();
  EXPECT_EQ(contents(path), "first line\r\nsecond\r\n");

  auto replaced = openOutput(path, false);
  replaced->write("new");
  replaced->close();
  EXPECT_EQ(contents(path), "new");

  // Append creates a missing file.
  FilePath fresh = root_.join(u"fresh.log");
  auto created = openOutput(fresh, true);
  created->write("x");
  created->close();
  EXPECT_EQ(contents(fresh), "x");
}

// A missing file gives IoError carrying its code and the path as passed in. A missing parent
// folder gives the path-not-found code instead.
TEST_F(StreamsTest, OpeningAMissingFileRaisesWithPathAndCode) {
  FilePath missing = root_.join(u"missing.bin");
  try {
    openInput(missing);
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.code(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(error.path(), missing.text());
  }
  try {
    openOutput(root_.join(u"no\\such\\folder.txt"), false);
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.code(), static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));
  }
}

// The bound is inclusive: exactly 10000 bytes are returned and 10001 are refused. The error text
// names the path and the bound in decimal. The content is the alphabet repeated, so any misplaced
// byte breaks the comparison.
TEST_F(StreamsTest, BoundedReadGivesFilesUpToTheBoundAndRefusesLargerOnes) {
  constexpr std::size_t kBound = 10000;
  struct Case {
    const char16_t* name;
    std::size_t size;
    bool tooLarge;
  };
  const Case cases[] = {
      {u"empty.bin", 0, false},
      {u"small.bin", 17, false},
      {u"at-bound.bin", kBound, false},
      {u"one-over.bin", kBound + 1, true},
      {u"far-over.bin", 5 * kBound, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.name));
    FilePath path = root_.join(c.name);
    std::string bytes;
    for (std::size_t i = 0; i < c.size; ++i) bytes += static_cast<char>('a' + i % 26);
    auto out = openOutput(path, false);
    out->write(bytes);
    out->close();
    if (c.tooLarge) {
      try {
        readFileBounded(path, kBound);
        ADD_FAILURE() << "no error";
      } catch (const DataError& error) {
        EXPECT_EQ(error.text(), path.text() + u": more than 10000 bytes");
      }
    } else {
      EXPECT_EQ(readFileBounded(path, kBound), bytes);
    }
  }
  // A missing file fails with IoError at the open, before any bound applies.
  EXPECT_THROW(readFileBounded(root_.join(u"missing.bin"), kBound), IoError);
}

TEST_F(StreamsTest, ReadingChecksRangesAndEndsWithMinusOne) {
  FilePath path = root_.join(u"ten.bin");
  auto out = openOutput(path, false);
  out->write("0123456789");
  out->close();

  auto in = openInput(path);
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(in->available(), 10);
  // A zero count returns 0 without reading.
  EXPECT_EQ(in->read(buffer, sizeof buffer, 2, 0), 0);
  // Offset 4 plus count 5 overruns the 8-byte buffer by one byte.
  EXPECT_THROW(in->read(buffer, sizeof buffer, 4, 5), DataError);
  EXPECT_THROW(in->read(buffer, sizeof buffer, -1, 2), DataError);
  // Six bytes land in buffer[2..7]. The file position moves to 6, leaving 4 available.
  EXPECT_EQ(in->read(buffer, sizeof buffer, 2, 6), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 2, 6), "012345");
  EXPECT_EQ(in->available(), 4);
  EXPECT_EQ(in->readByte(), '6');
  // Only the three bytes '7', '8' and '9' remain, so a request for 8 gets 3.
  EXPECT_EQ(in->read(buffer, sizeof buffer, 0, 8), 3);
  EXPECT_EQ(in->available(), 0);
  // At the end, read gives -1 rather than 0, and so does readByte.
  EXPECT_EQ(in->read(buffer, sizeof buffer, 0, 8), -1);
  EXPECT_EQ(in->readByte(), -1);

  in->close();
  // A second close is a no-op, but a read after it fails with a message naming the path.
  EXPECT_NO_THROW(in->close());
  try {
    in->read(buffer, sizeof buffer, 0, 1);
    FAIL() << "no error";
  } catch (const InputOutputError& error) {
    EXPECT_EQ(error.text(), path.text() + u": is closed");
  }
}

TEST_F(StreamsTest, WritingChecksRangesAndClosedStreams) {
  auto out = openOutput(root_.join(u"w.bin"), false);
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  // Offset 2 with count 3 needs 5 bytes of a 4-byte array.
  EXPECT_THROW(out->write(bytes, sizeof bytes, 2, 3), DataError);
  EXPECT_THROW(out->write(bytes, sizeof bytes, -1, 1), DataError);
  EXPECT_THROW(out->write(bytes, sizeof bytes, 0, -1), DataError);
  // Writes bytes[1] and bytes[2], the values 2 and 3.
  out->write(bytes, sizeof bytes, 1, 2);
  out->close();
  EXPECT_NO_THROW(out->close());
  EXPECT_EQ(contents(root_.join(u"w.bin")), std::string("\x02\x03", 2));
  // A zero-length write returns before anything else, even on a closed stream.
  EXPECT_NO_THROW(out->write(bytes, sizeof bytes, 0, 0));
  try {
    out->write(bytes, sizeof bytes, 0, 1);
    FAIL() << "no error";
  } catch (const InputOutputError& error) {
    EXPECT_EQ(error.text(), root_.join(u"w.bin").text() + u": is closed");
  }
}

// available() on a pipe counts the bytes waiting. Once the only writing handle is closed, the byte
// still in the pipe is delivered, and the next read ends with -1 from the broken pipe.
TEST(StreamsPipeTest, PipeWhoseWriterClosedEndsTheData) {
  Pipe pipe;
  ASSERT_TRUE(pipe.read);
  FileInputStream in(std::move(pipe.read), u"pipe");
  FileOutputStream out(std::move(pipe.write), u"pipe writer");
  out.write("abc");
  EXPECT_EQ(in.available(), 3);
  std::uint8_t buffer[16];
  EXPECT_EQ(in.read(buffer, sizeof buffer, 0, sizeof buffer), 3);
  out.write("d");
  out.close();
  EXPECT_EQ(in.readByte(), 'd');
  EXPECT_EQ(in.read(buffer, sizeof buffer, 0, sizeof buffer), -1);
  EXPECT_EQ(in.readByte(), -1);
}

TEST(StreamsPipeTest, ShortWriteIsAnError) {
  // A non-blocking pipe with a small buffer and a reader that reads nothing: the system takes
  // only part of a large write.
  const wchar_t* name = L"\\\\.\\pipe\\FerovaneTestShortWrite";
  // The server has 64-byte buffers and PIPE_NOWAIT, so WriteFile returns at once with only part of
  // the megabyte accepted while the client reads nothing.
  FileHandle server(CreateNamedPipeW(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 64, 64, 0, nullptr));
  ASSERT_TRUE(server);
  FileHandle client(CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(client);
  // Its result is not checked; the client has already opened the pipe.
  ConnectNamedPipe(server.get(), nullptr);
  FileOutputStream out(std::move(server), u"short pipe");
  std::string big(1 << 20, 'x');
  try {
    out.write(big);
    FAIL() << "no error";
  } catch (const InputOutputError& error) {
    std::u16string text = error.text();
    // The message starts with the stream's name and ends with the requested count, 1 << 20 =
    // 1048576. The accepted count depends on the system, so it is not compared.
    EXPECT_EQ(text.rfind(u"short pipe: wrote ", 0), 0u) << toUtf8(text);
    EXPECT_NE(text.find(u" of 1048576 bytes"), std::u16string::npos) << toUtf8(text);
  }
}

// An encoded text of 8099 bytes stays buffered until flush, while 8100 bytes or more go straight
// to the file. Each 'a' is one UTF-8 byte, so the number of units equals the number of bytes.
TEST_F(StreamsTest, Utf8WriterBuffersBelow8100BytesAndWritesLargerTextsThrough) {
  struct Case {
    std::size_t bytes;
    bool onDiskBeforeFlush;
  };
  const Case cases[] = {{1, false}, {8099, false}, {8100, true}, {20000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    FilePath path = root_.join(u"w" + fromAscii(std::to_string(c.bytes)) + u".txt");
    auto writer = openWriter(path, false);
    writer->writeText(std::u16string(c.bytes, u'a'));
    // fileSize sees only what has reached the file.
    EXPECT_EQ(fileSize(path), c.onDiskBeforeFlush ? c.bytes : 0u);
    writer->flush();
    EXPECT_EQ(fileSize(path), c.bytes);
    writer->close();
  }
}

TEST_F(StreamsTest, Utf8WriterKeepsOrderAndEncodesSurrogatePairs) {
  FilePath path = root_.join(u"order.txt");
  auto writer = openWriter(path, false);
  writer->writeText(u"A\u00E9\u20AC\U0001F600");  // 1 + 2 + 3 + 4 bytes
  std::u16string big(5000, u'\u00E9');             // 10000 bytes: straight through
  writer->writeText(big);
  std::u16string filler(8000, u'b');  // does not fit behind what is buffered now
  writer->writeText(u"z");
  writer->writeText(filler);
  // Close writes what is still buffered. The expected bytes show that the 10 leading bytes went
  // out before the 10000-byte text passed through, and that 'z' and the filler follow it in order.
  writer->close();
  // Closing a writer that is already closed does nothing.
  EXPECT_NO_THROW(writer->close());
  std::string expected = std::string("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80") + toUtf8(big) + "z" + std::string(8000, 'b');
  EXPECT_EQ(contents(path), expected);

  // A new writer in append mode adds after the existing bytes.
  auto appending = openWriter(path, true);
  appending->writeText(u"!");
  appending->close();
  EXPECT_EQ(contents(path), expected + "!");

  // The unary + turns each captureless lambda into a plain function pointer, so both have one type
  // in the braced list. Each use on the closed writer must throw Writer closed.
  for (auto use : {+[](Utf8Writer& w) { w.writeText(u"x"); }, +[](Utf8Writer& w) { w.flush(); }}) {
    try {
      use(*writer);
      FAIL() << "no error";
    } catch (const InputOutputError& error) {
      EXPECT_EQ(error.text(), u"Writer closed");
    }
  }
}

TEST_F(StreamsTest, BufferedByteReaderReadsAcrossBlocksThenRaises) {
  FilePath path = root_.join(u"blocks.bin");
  std::string bytes;
  // 70001 bytes following i * 7 mod 256, so a byte read from the wrong offset will probably
  // differ.
  for (int i = 0; i < 70001; ++i) bytes += static_cast<char>(i * 7 % 256);
  auto out = openOutput(path, false);
  out->write(bytes);
  out->close();

  BufferedByteReader reader(openInput(path));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    int byte = reader.nextByte();
    if (byte != static_cast<std::uint8_t>(bytes[i])) FAIL() << "byte " << i;
  }
  // Past the end, nextByte throws while readByte keeps returning kEndOfInput.
  try {
    reader.nextByte();
    FAIL() << "no error";
  } catch (const DataError& error) {
    EXPECT_EQ(error.text(), u"End of buffer");
  }
  EXPECT_EQ(reader.readByte(), kEndOfInput);

  // A second reader on the same file; its first byte, written for i = 0, is 0.
  BufferedByteReader empty(openInput(path.parent()->join(u"blocks.bin")));
  EXPECT_EQ(empty.readByte(), 0);
}

// After the timer resolution is raised, 100000 reads never decrease, and after a 20 ms sleep the
// clock has moved forward.
TEST(FeroSysTest, ClockNeverGoesBackwards) {
  EXPECT_TRUE(raiseTimerResolution());
  std::int64_t last = feroSysMillis();
  for (int i = 0; i < 100000; ++i) {
    std::int64_t now = feroSysMillis();
    ASSERT_GE(now, last);
    last = now;
  }
  Sleep(20);
  EXPECT_GT(feroSysMillis(), last);
}

}  // namespace
}  // namespace fero
