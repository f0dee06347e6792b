/*
 * Tests the entry layout of writePayloadFile against readPayloadFile and readPayloadHeader:
 * big-endian lengths and time, a header-only read that stops at the data, and DataError for short
 * or negative lengths.
 */
#include "package/payload.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace fero {
namespace {

TEST(Payload, EntriesReadBackInOrder) {
  FeroBuffer entries;
  writePayloadFile(entries, u"sua-1010122-0-marker.txt", kNoModificationTime, ByteArray());
  writePayloadFile(entries, u"FerovaneClient.exe", 1296058786000, ByteArray::copyOf(std::string_view("MZ\0x", 4)));
  FeroBuffer read(entries.readAll());
  PayloadFile first = readPayloadFile(read);
  EXPECT_EQ(first.name, u"sua-1010122-0-marker.txt");
  // kNoModificationTime reads back as -1.
  EXPECT_EQ(first.modified, -1);
  EXPECT_EQ(first.length, 0);
  PayloadFile second = readPayloadHeader(read);
  EXPECT_EQ(second.name, u"FerovaneClient.exe");
  EXPECT_EQ(second.modified, 1296058786000);
  EXPECT_EQ(second.length, 4);
  EXPECT_EQ(read.available(), 4u);  // left at the data
  EXPECT_EQ(read.storage()[read.readIndex()], 'M');
}

TEST(Payload, EntryLayoutIsByteExact) {
  FeroBuffer entries;
  writePayloadFile(entries, u"a", -1, ByteArray::copyOf(std::string_view("z")));
  // Name length 1, the name, the time -1 as eight 0xFF bytes, data length 1, then the data.
  const std::uint8_t expected[] = {0, 0, 0, 1, 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 'z'};
  EXPECT_EQ(entries.readAll().view(), std::string_view(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST(Payload, TruncatedOrNegativeLengthsAreDataErrors) {
  FeroBuffer entries;
  writePayloadFile(entries, u"file", 5, ByteArray::copyOf(std::string_view("12345")));
  ByteArray whole = entries.readAll();
  // Every proper prefix must fail, even one that keeps the whole header and cuts only the data.
  for (std::size_t length = 1; length < whole.size(); ++length) {
    FeroBuffer cut(ByteArray::copyOf(whole.data(), length));
    EXPECT_THROW(readPayloadHeader(cut), DataError) << length;
  }
  ByteArray negative = ByteArray::copyOf(whole.data(), whole.size());
  // Offset 16 is 4 bytes of name length plus 4 of "file" plus 8 of time; 0x80 there makes the
  // big-endian length negative.
  negative[16] = 0x80;  // high byte of the data length
  FeroBuffer bad(negative);
  EXPECT_THROW(readPayloadHeader(bad), DataError);
}

}  // namespace
}  // namespace fero
