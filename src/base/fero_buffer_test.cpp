/*
 * Tests FeroBuffer's ring storage, big-endian and little-endian reads and writes, text decoding,
 * growth, equality, hashing, printing, stream filling and views over external bytes. Most tests
 * loop over a table of cases so that each behaviour is checked at several wrap points and sizes.
 * The helpers bytes, bufferOf and ringOf build the inputs, and FakeStream stands in for a file or
 * pipe stream in the fillFrom tests. Failing reads are expected to raise DataError and to leave
 * the buffer exactly as it was.
 */
#include "base/fero_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace fero {
namespace {

// Builds a byte string from ints; values from 128 to 255 keep their low 8 bits through the char
// cast, so 0xFF becomes the byte FF.
std::string bytes(std::initializer_list<int> values) {
  std::string result;
  for (int v : values) result += static_cast<char>(v);
  return result;
}

// The buffer reads the whole copy from index 0 with position 0, so its storage is exactly full.
FeroBuffer bufferOf(std::string_view content) { return FeroBuffer(ByteArray::copyOf(content)); }

// A buffer of the given capacity whose readable bytes start at `start` (so they may wrap).
FeroBuffer ringOf(std::size_t capacity, std::size_t start, std::string_view content) {
  // Writing `start` zero bytes and then skipping them moves both the read and write index to
  // `start` and sets position() to `start`. The content is then written from there and wraps past
  // the end when start + size exceeds the capacity.
  FeroBuffer buffer(capacity);
  buffer.write(std::string(start, '\0'));
  buffer.skip(static_cast<std::int64_t>(start));
  buffer.write(content);
  return buffer;
}

// Each case runs with every start from 0 to 9 in a 10-byte ring, so every possible split of the
// value across the storage end is read.
TEST(FeroBufferTest, ReadsBigEndianValuesAlsoAcrossTheEnd) {
  struct Case {
    std::string content;
    std::function<std::int64_t(FeroBuffer&)> read;
    std::int64_t expected;
  };
  // The readLong case is 0x8102030405060708 taken as signed, which is -0x7EFDFCFBFAF9F8F8.
  // readBoolean treats any nonzero byte, here 2, as true.
  const Case cases[] = {
      {bytes({0, 0, 1, 0}), [](FeroBuffer& b) { return b.readInt(); }, 256},
      {bytes({0xFF, 0xFF, 0xFF, 0xFE}), [](FeroBuffer& b) { return b.readInt(); }, -2},
      {bytes({0xFF, 0x80}), [](FeroBuffer& b) { return b.readShort(); }, -128},
      {bytes({0x80}), [](FeroBuffer& b) { return b.read(); }, -128},
      {bytes({0x80}), [](FeroBuffer& b) { return b.readUnsignedByte(); }, 128},
      {bytes({0x02}), [](FeroBuffer& b) { return b.readBoolean(); }, 1},
      {bytes({0x81, 2, 3, 4, 5, 6, 7, 8}), [](FeroBuffer& b) { return b.readLong(); }, -0x7EFDFCFBFAF9F8F8},
  };
  for (const Case& c : cases) {
    for (std::size_t start = 0; start < 10; ++start) {
      FeroBuffer buffer = ringOf(10, start, c.content);
      ASSERT_EQ(buffer.capacity(), 10u);
      EXPECT_EQ(c.read(buffer), c.expected) << "start " << start;
      EXPECT_TRUE(buffer.isEmpty());
      // Position counts the skipped start bytes plus the bytes of the value.
      EXPECT_EQ(buffer.position(), static_cast<std::int64_t>(start + c.content.size()));
    }
  }
}

// Every case expects the exact DataError message and expects available() and position() to be
// unchanged afterwards.
TEST(FeroBufferTest, ShortReadsFailAndConsumeNothing) {
  struct Case {
    std::string content;
    std::function<void(FeroBuffer&)> read;
    const char16_t* message;
  };
  // A length prefix of FF FF FF FF reads as -1 and is refused like a negative length.
  const Case cases[] = {
      {"", [](FeroBuffer& b) { b.read(); }, u"FeroBuffer empty on read()"},
      {"a", [](FeroBuffer& b) { b.readShort(); }, u"FeroBuffer not large enough (1) for readShort()"},
      {"abc", [](FeroBuffer& b) { b.readInt(); }, u"FeroBuffer not large enough (3) for readInt()"},
      {"abcdefg", [](FeroBuffer& b) { b.readLong(); }, u"FeroBuffer not large enough (7) for readLong()"},
      {"ab", [](FeroBuffer& b) { b.readBytes(-1); }, u"FeroBuffer cannot read negative bytes in readBytes(). -1"},
      {"ab", [](FeroBuffer& b) { b.readBytes(3); }, u"FeroBuffer not large enough for readBytes(). 3 > 2"},
      {"ab", [](FeroBuffer& b) { b.readString(-2); }, u"readString in Ferobuffer: -2 < 0"},
      {"ab", [](FeroBuffer& b) { b.readString(5); }, u"readString in Ferobuffer: 5 > 2"},
      {bytes({0, 0, 0, 5, 'a'}), [](FeroBuffer& b) { b.readString(); }, u"readString in Ferobuffer: 5 > 1"},
      {bytes({0xFF, 0xFF, 0xFF, 0xFF}), [](FeroBuffer& b) { b.readString(); }, u"readString in Ferobuffer: -1 < 0"},
      {"abcde", [](FeroBuffer& b) { b.readShortArray(3); }, u"Cannot read 3 shorts in buffer of size 5"},
      {"abcde", [](FeroBuffer& b) { b.readShortArray(-1); }, u"Cannot read -1 shorts in buffer of size 5"},
      {"abc", [](FeroBuffer& b) { b.readCString(); }, u"Did not find 0 terminator. Buffer size is 3"},
  };
  for (const Case& c : cases) {
    FeroBuffer buffer = bufferOf(c.content);
    try {
      c.read(buffer);
      ADD_FAILURE() << "no error for " << c.content.size() << " bytes";
    } catch (const DataError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
    EXPECT_EQ(buffer.available(), c.content.size());
    EXPECT_EQ(buffer.position(), 0);
  }
}

TEST(FeroBufferTest, ReadsTextForms) {
  // CR LF counts as one line end. Once the buffer is empty, readLine returns an empty string
  // rather than raising.
  FeroBuffer lines = bufferOf("ab\r\ncd");
  EXPECT_EQ(lines.readLine(), u"ab");
  EXPECT_EQ(lines.readLine(), u"cd");
  EXPECT_EQ(lines.readLine(), u"");

  // The line stops at the LF; a CR after it is not taken, so it stays behind and the next call
  // reads it as an empty line.
  FeroBuffer reversed = bufferOf("ab\n\r");
  EXPECT_EQ(reversed.readLine(), u"ab");
  EXPECT_EQ(reversed.available(), 1u);
  EXPECT_EQ(reversed.readLine(), u"");
  EXPECT_TRUE(reversed.isEmpty());

  // Holds, in order: an empty length-prefixed string, é as 2 UTF-8 bytes, "hi" with its 0
  // terminator, then a lone 'x'.
  FeroBuffer strings = bufferOf(bytes({0, 0, 0, 0, 0, 0, 0, 2, 0xC3, 0xA9, 'h', 'i', 0, 'x'}));
  EXPECT_EQ(strings.readString(), u"");
  EXPECT_EQ(strings.position(), 4);
  EXPECT_EQ(strings.readString(), u"\u00e9");
  EXPECT_EQ(strings.readCString(), u"hi");
  EXPECT_EQ(strings.readString(1), u"x");

  // GUESS reads E2 82 AC as UTF-8 (€). The invalid sequence E9 41 comes back as é followed by A.
  FeroBuffer charsets = bufferOf(bytes({0xE9, 0xE2, 0x82, 0xAC, 0xE9, 0x41}));
  EXPECT_EQ(charsets.readString(1, u"ISO-8859-1"), u"\u00e9");
  EXPECT_EQ(charsets.readString(3, u"GUESS"), u"\u20ac");
  EXPECT_EQ(charsets.readString(2, u"GUESS"), u"\u00e9A");

  // A string that wraps around the end of the storage is copied out before decoding.
  FeroBuffer wrapped = ringOf(6, 4, bytes({0, 0, 0, 2, 0xC3, 0xA9}));
  EXPECT_FALSE(wrapped.isContiguous());
  EXPECT_EQ(wrapped.readString(), u"\u00e9");

  FeroBuffer shorts = bufferOf(bytes({0, 1, 0xFF, 0xFF, 7}));
  EXPECT_EQ(shorts.readShortArray(2), (std::vector<std::int16_t>{1, -1}));

  // The count 3 comes first, then three key/value pairs. The later value of the repeated key "k"
  // replaces the earlier one.
  FeroBuffer map;
  map.writeInt(3);
  for (const char16_t* s : {u"k", u"1", u"j", u"2", u"k", u"3"}) map.writeString(s);
  std::map<std::u16string, std::u16string> entries;
  map.readStringMap(entries);
  EXPECT_EQ(entries, (std::map<std::u16string, std::u16string>{{u"j", u"2"}, {u"k", u"3"}}));
}

// Each case puts `held` bytes at `start` in a ring of `capacity` and writes `written` more in one
// call. The content must survive the growth in order. For example, a full 52-byte buffer plus 1
// byte grows to 78.
TEST(FeroBufferTest, GrowsByHalfAgainPastTheNeed) {
  struct Case {
    std::size_t capacity, start, held, written, grown;
  };
  const Case cases[] = {
      {4, 3, 3, 5, 9},  // wrapped content moves to the start of the new storage
      {2, 0, 0, 3, 4},
      {2, 0, 0, 4, 6},
      {0, 0, 0, 1, 2},
      {52, 0, 52, 1, 78},
  };
  for (const Case& c : cases) {
    std::string held, written;
    for (std::size_t i = 0; i < c.held; ++i) held += static_cast<char>('a' + i % 26);
    for (std::size_t i = 0; i < c.written; ++i) written += static_cast<char>('A' + i % 26);
    FeroBuffer buffer = ringOf(c.capacity, c.start, held);
    buffer.write(written);
    EXPECT_EQ(buffer.capacity(), c.grown) << c.capacity << "+" << c.written;
    EXPECT_EQ(buffer.readAll().view(), held + written);
  }
  // After growth a wrapped ring is stored from index 0, so its readable bytes are contiguous.
  FeroBuffer buffer = ringOf(4, 3, "abc");
  buffer.write("ABCDE");
  EXPECT_EQ(buffer.readIndex(), 0u);
  EXPECT_TRUE(buffer.isContiguous());
}

TEST(FeroBufferTest, WritesBigEndianAndLittleEndian) {
  // A capacity of 3 forces several growths during these writes.
  FeroBuffer buffer(3);
  // Only the low byte of 0x1FF is stored.
  buffer.writeByte(0x1FF);
  buffer.writeShort(-2);
  buffer.writeInt(0x01020304);
  buffer.writeLong(-1);
  // 6 is the 4-byte prefix plus the 2 UTF-8 bytes of é.
  EXPECT_EQ(buffer.writeString(u"\u00e9"), 6u);
  EXPECT_EQ(buffer.copyBytes().view(), bytes({0xFF, 0xFF, 0xFE, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0, 0, 0, 2, 0xC3, 0xA9}));

  // Short 0x0102 is stored as 2,1. Byte 9 brings the size to 3, the first alignTo4 pads it to 4,
  // the int -2 brings it to 8, and the second alignTo4 adds nothing because 8 is already a
  // multiple of 4.
  LittleEndianWriter writer(2);
  writer.writeShort(0x0102);
  writer.writeByte(9);
  writer.alignTo4();
  writer.writeInt(-2);
  writer.alignTo4();
  EXPECT_EQ(writer.size(), 8u);
  EXPECT_EQ(writer.toBytes().view(), bytes({2, 1, 9, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(writer.text(), u"{2,1,9,0,fe,ff,ff,ff}");
}

TEST(FeroBufferTest, ConsumesAndInspects) {
  FeroBuffer buffer = bufferOf("abcabc");
  // indexOf counts from the read position. A negative `from` searches from the front, and a `from`
  // equal to available() finds nothing.
  EXPECT_EQ(buffer.indexOf('c', 0), 2);
  EXPECT_EQ(buffer.indexOf('c', 3), 5);
  EXPECT_EQ(buffer.indexOf('a', -4), 0);
  EXPECT_EQ(buffer.indexOf('a', 6), -1);
  EXPECT_EQ(buffer.indexOf('z', 0), -1);
  EXPECT_EQ(buffer.skip(2), 2);
  // Only the 4 remaining bytes are consumed.
  EXPECT_EQ(buffer.skip(100), 4);
  EXPECT_EQ(buffer.position(), 6);
  EXPECT_THROW(buffer.skip(-1), DataError);
  EXPECT_EQ(buffer.readByte(), kEndOfInput);

  // takeAll hands over the storage only when it is exactly full from index 0.
  FeroBuffer full = bufferOf("xyz");
  // This buffer is exactly full from index 0, so takeAll returns the same storage pointer and
  // leaves the buffer with capacity 0. The position keeps counting, and later writes grow new
  // storage.
  const std::uint8_t* storage = full.storage().data();
  ByteArray taken = full.takeAll();
  EXPECT_EQ(taken.data(), storage);
  EXPECT_EQ(full.capacity(), 0u);
  EXPECT_EQ(full.position(), 3);
  full.write("again");
  EXPECT_EQ(full.readAll().view(), "again");

  // Here the bytes start at index 1, so takeAll returns a copy and the 8-byte storage stays.
  FeroBuffer partial = ringOf(8, 1, "xyz");
  EXPECT_EQ(partial.takeAll().view(), "xyz");
  EXPECT_EQ(partial.capacity(), 8u);
}

TEST(FeroBufferTest, ConstructsOverArrays) {
  ByteArray array = ByteArray::copyOf("abcde");
  // Offset 3 with length 4 over "abcde" reads d, e and then wraps to a, b. The position starts at
  // 10 and ends at 14.
  FeroBuffer wrapped(array, 3, 4, 10);
  EXPECT_EQ(wrapped.readAll().view(), "deab");
  EXPECT_EQ(wrapped.position(), 14);

  const std::pair<std::function<void()>, const char16_t*> refused[] = {
      {[&] { FeroBuffer(array, 5, 0, 0); }, u"Attempt to start FeroBuffer from offset 5 in 5-byte array"},
      {[&] { FeroBuffer(array, -1, 0, 0); }, u"Attempt to start FeroBuffer from offset -1 in 5-byte array"},
      {[&] { FeroBuffer(array, 0, 6, 0); }, u"Attempt to create 6-byte FeroBuffer from 5-byte array"},
      {[&] { FeroBuffer(ByteArray(), 0, 1, 0); }, u"Attempt to create 1-byte FeroBuffer from 0-byte array"},
  };
  for (const auto& [construct, message] : refused) {
    try {
      construct();
      ADD_FAILURE() << "accepted";
    } catch (const DataError& error) {
      EXPECT_EQ(error.message(), message);
    }
  }
  // An empty array with length 0 is accepted, and writes then grow storage from capacity 0.
  FeroBuffer empty(ByteArray(), 0, 0, 0);
  EXPECT_TRUE(empty.isEmpty());
  empty.writeByte(1);
  EXPECT_EQ(empty.readByte(), 1);
}

TEST(FeroBufferTest, ComparesHashesAndPrints) {
  // Both buffers hold "abc" after 2 consumed bytes but in different layouts, so they compare and
  // hash equal. A buffer with the same bytes at position 0 compares unequal, so equality includes
  // the position.
  FeroBuffer plain(ByteArray::copyOf("abc"), 0, 3, 2);
  FeroBuffer ring = ringOf(4, 2, "abc");  // also consumed 2 bytes before
  EXPECT_EQ(plain, ring);
  EXPECT_EQ(plain.hash(), ring.hash());
  // The empty hash is 4242. Byte FF enters as the signed value -1, so one byte gives 4242 * 17 -
  // 1.
  EXPECT_EQ(FeroBuffer(0).hash(), 4242);
  EXPECT_EQ(bufferOf(bytes({0xFF})).hash(), 4242 * 17 - 1);
  EXPECT_NE(plain, bufferOf("abc"));
  EXPECT_NE(bufferOf("abc"), bufferOf("abd"));

  EXPECT_EQ(FeroBuffer().text(), u"{}");
  EXPECT_EQ(bufferOf(bytes({0, 0x0A, 0xFF})).text(), u"{0,a,ff}");
  // The readable bytes wrap after 2 of the 4 slots, so they print as two groups.
  EXPECT_EQ(ringOf(4, 2, bytes({1, 2, 3})).text(), u"{1,2}{3}");
  std::u16string limited = bufferOf(std::string(9000, '\x11')).text();
  // 9000 bytes are cut to 8192, printed as 2 hex digits each with 8191 commas between them, plus
  // the 2 braces.
  EXPECT_EQ(limited.size(), 2 + 8192 * 2 + 8191);
}

// A stream that reports what is available in bursts, like a pipe.
class FakeStream {
 public:
  explicit FakeStream(std::string data, std::int64_t burst) : data_(std::move(data)), burst_(burst) {}
  // A burst of 0 makes available() always report 0, which forces fillFrom down its blocking path.
  std::int64_t available() const { return std::min<std::int64_t>(burst_, remaining()); }
  int readByte() { return next_ < data_.size() ? static_cast<std::uint8_t>(data_[next_++]) : -1; }
  int read(std::uint8_t* data, std::size_t size, std::int64_t offset, std::int64_t count) {
    if (count < 1) return 0;
    if (remaining() == 0) return -1;
    // Each read hands back at most 7 bytes, so fillFrom must loop, and it gets -1 once the data is
    // used up.
    auto n = static_cast<std::size_t>(std::min<std::int64_t>({count, remaining(), 7}));
    // Checks that fillFrom never asks for a write past the end of its storage.
    EXPECT_LE(static_cast<std::size_t>(offset) + n, size);
    std::memcpy(data + offset, data_.data() + next_, n);
    next_ += n;
    return static_cast<int>(n);
  }

 private:
  std::int64_t remaining() const { return static_cast<std::int64_t>(data_.size() - next_); }
  std::string data_;
  std::size_t next_ = 0;
  std::int64_t burst_;
};

TEST(FeroBufferTest, FillsFromStreams) {
  std::string content;
  for (int i = 0; i < 10000; ++i) content += static_cast<char>(i * 7);
  struct Case {
    std::int64_t burst;
    std::int64_t limit;
    bool blocking;
    std::size_t expected;
  };
  const Case cases[] = {
      {100000, 100000, true, 10000}, {0, 100000, true, 10000}, {0, 100000, false, 0},
      {300, 100000, false, 10000},   {100000, 1234, true, 1234},
  };
  for (const Case& c : cases) {
    FakeStream stream(content, c.burst);
    // The empty ring starts at index 9 of 16, so the first chunk written wraps around the end.
    FeroBuffer buffer = ringOf(16, 9, "");
    EXPECT_EQ(buffer.fillFrom(stream, c.limit, c.blocking), static_cast<std::int64_t>(c.expected));
    EXPECT_EQ(buffer.readAll().view(), content.substr(0, c.expected));
  }
}

// A view reads the wrapped bytes in place; the buffer over it never writes into them, whether
// the view is full or has room after reads.
TEST(FeroBufferTest, ReadsViewsInPlaceAndWritesIntoItsOwnStorage) {
  static const char source[] = "abcdef";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(source);
  ByteArray view = ByteArray::wrap(bytes, 6);
  EXPECT_TRUE(view.isView());
  EXPECT_FALSE(ByteArray::copyOf("abc").isView());
  EXPECT_EQ(view.data(), bytes);
  EXPECT_EQ(view.view(), "abcdef");
  // Wrapping 0 bytes gives an ordinary empty array, not a view.
  EXPECT_FALSE(ByteArray::wrap(bytes, 0).isView());
  EXPECT_TRUE(ByteArray::wrap(bytes, 0).empty());

  FeroBuffer read(view);
  // Reads work directly in the wrapped bytes; even after readShort the storage pointer is still
  // the source.
  EXPECT_EQ(read.storage().data(), bytes);
  EXPECT_EQ(read.readShort(), 0x6162);
  EXPECT_EQ(read.storage().data(), bytes);
  EXPECT_EQ(read.takeAll().view(), "cdef");

  const std::pair<const char*, std::function<void(FeroBuffer&)>> writes[] = {
      {"write", [](FeroBuffer& buffer) { buffer.write(std::string_view("XY")); }},
      {"writeByte", [](FeroBuffer& buffer) { buffer.writeByte('X'); buffer.writeByte('Y'); }},
      {"fillFrom", [&](FeroBuffer& buffer) {
         FakeStream stream("XY", 100);
         buffer.fillFrom(stream, 2, true);
       }},
  };
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    FeroBuffer buffer(view);
    // Skipping 2 bytes leaves 2 free slots in the view. Each write path must still move the bytes
    // to storage of the buffer's own instead of using that room, leaving the source unchanged.
    buffer.skip(2);  // room for two bytes at the front of the view
    write(buffer);
    EXPECT_NE(buffer.storage().data(), bytes);
    EXPECT_FALSE(buffer.storage().isView());
    EXPECT_EQ(buffer.readAll().view(), "cdefXY");
    EXPECT_EQ(std::string_view(source), "abcdef");
  }
}

}  // namespace
}  // namespace fero
