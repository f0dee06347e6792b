/*
 * Tests that BufferPayloadReader walks entries written by writePayloadFile, handing each entry's
 * data out as views into the buffer it reads, and that a cut-off entry raises DataError.
 */
#include "package/payload_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"

namespace fero {
namespace {

// Concatenates the pieces of the current entry's data; an empty piece marks the end of that data.
std::string dataOf(PayloadReader& reader) {
  std::string data;
  for (std::string_view piece = reader.nextData(); !piece.empty(); piece = reader.nextData()) data += piece;
  return data;
}

TEST(BufferPayloadReader, HandsOutEachEntrysDataInPlace) {
  FeroBuffer built;
  writePayloadFile(built, u"a.txt", 5, ByteArray::copyOf(std::string_view("first")));
  writePayloadFile(built, u"empty.txt", kNoModificationTime, ByteArray());
  writePayloadFile(built, u"b.txt", 6, ByteArray::copyOf(std::string_view("second")));
  FeroBuffer entries(built.readAll());
  BufferPayloadReader reader(entries);

  std::optional<PayloadFile> a = reader.nextEntry();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, u"a.txt");
  EXPECT_EQ(a->modified, 5);
  std::string_view piece = reader.nextData();
  EXPECT_EQ(piece, "first");
  // The data begins after the 4-byte name length, the 5 bytes of "a.txt", the 8-byte time and the
  // 4-byte data length, at offset 21, so the piece points into the buffer rather than into a copy.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(piece.data()), entries.storage().data() + 4 + 5 + 8 + 4);
  EXPECT_EQ(reader.nextData(), "");
  reader.restartData();
  EXPECT_EQ(dataOf(reader), "first");

  ASSERT_TRUE(reader.nextEntry());
  EXPECT_EQ(dataOf(reader), "");
  // An entry whose data is not read is skipped.
  ASSERT_TRUE(reader.nextEntry());
  EXPECT_FALSE(reader.nextEntry());
  EXPECT_TRUE(entries.isEmpty());
}

TEST(BufferPayloadReader, TruncatedEntryIsADataError) {
  FeroBuffer built;
  writePayloadFile(built, u"b.txt", kNoModificationTime, ByteArray::copyOf(std::string_view("bbbbbbbb")));
  ByteArray whole = built.readAll();
  BufferPayloadReader reader(ByteArray::copyOf(whole.data(), whole.size() - 3));
  EXPECT_THROW(reader.nextEntry(), DataError);
}

}  // namespace
}  // namespace fero
