/*
 * Writes a 70000-byte file named after the process id into the temporary folder, then checks that
 * each limit yields exactly the first min(limit, size) bytes, that the buffer's capacity equals
 * the file size, and that reading a deleted file raises IoError.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/fero_buffer.h"
#include "base/files.h"
#include "base/utf8.h"

namespace fero {
namespace {

TEST(FeroBufferFileTest, ReadsWholeFilesAndLimits) {
  FilePath path = FilePath::parse(tempFolder()).join(u"FerovaneTest-FeroBuffer-" +
                                                     fromAscii(std::to_string(GetCurrentProcessId())) + u".bin");
  std::string content;
  // Multiplying by 13 spreads the bytes over all 256 values, zero included, so truncation or
  // reordering shows in the comparison.
  for (int i = 0; i < 70000; ++i) content += static_cast<char>(i * 13);
  auto out = openOutput(path, false);
  out->write(content);
  out->close();

  struct Case {
    std::int64_t limit;
    std::size_t expected;
  };
  // Limits above, below and equal to the 70000-byte size, plus zero; expected is the smaller of
  // limit and 70000.
  const Case cases[] = {{1 << 20, 70000}, {100, 100}, {70000, 70000}, {0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(readFileBytes(path, c.limit).view(), content.substr(0, c.expected)) << c.limit;
  }
  // The storage is sized from the file, so the whole file is handed over without a copy.
  FeroBuffer whole = readFileBuffer(path, 1 << 20);
  EXPECT_EQ(whole.capacity(), 70000u);
  deleteEntry(path);
  // The file was removed just before, so openInput raises before any buffer is made.
  EXPECT_THROW(readFileBuffer(path, 10), IoError);
}

}  // namespace
}  // namespace fero
