#include "package/compressed_payload_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/utf8.h"
#include "package/payload.h"

namespace fero {
namespace {

// The zstd command's output (level 19, with checksum) for a payload of two entries: module.xml
// with the package time and an empty marker.txt without a time. Every build's decoder must read it.
constexpr std::uint8_t kFrame[] = {
    0x28, 0xb5, 0x2f, 0xfd, 0x24, 0x75, 0x85, 0x02, 0x00, 0xc4, 0x03, 0x00, 0x00, 0x00, 0x0a, 0x6d, 0x6f, 0x64, 0x75,
    0x6c, 0x65, 0x2e, 0x78, 0x6d, 0x6c, 0x00, 0x00, 0x01, 0x2d, 0xc3, 0x1f, 0xa0, 0xd0, 0x00, 0x00, 0x00, 0x41, 0x3c,
    0x3e, 0x3c, 0x66, 0x69, 0x6c, 0x65, 0x20, 0x6e, 0x61, 0x6d, 0x65, 0x3d, 0x22, 0x61, 0x22, 0x2f, 0x62, 0x63, 0x2f,
    0x61, 0x72, 0x6b, 0x65, 0x72, 0x2e, 0x74, 0x78, 0x74, 0xff, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x78, 0xa2, 0x17,
    0x1a, 0x70, 0xe5, 0x07, 0x56, 0x06, 0x3a, 0x61, 0xe6, 0x59, 0xeb, 0x30, 0xc7, 0x30, 0xdf, 0x96, 0xd1};
constexpr char kModuleXml[] = "<module><file name=\"a\"/><file name=\"b\"/><file name=\"c\"/></module>";

// An empty payload: a raw last block of no bytes, and the checksum of nothing.
constexpr std::uint8_t kEmptyFrame[] = {0x28, 0xb5, 0x2f, 0xfd, 0x24, 0x00, 0x01, 0x00, 0x00, 0x99, 0xe9, 0xd8, 0x51};

ByteArray bytesOf(const std::uint8_t* bytes, std::size_t size) { return ByteArray::copyOf(bytes, size); }
ByteArray frame() { return bytesOf(kFrame, sizeof kFrame); }

struct Decoded {
  std::string name;
  std::int64_t modified;
  std::string data;
};

std::vector<Decoded> readAll(PayloadReader& reader) {
  std::vector<Decoded> entries;
  while (std::optional<PayloadFile> entry = reader.nextEntry()) {
    Decoded decoded{toUtf8(entry->name), entry->modified, ""};
    for (std::string_view piece = reader.nextData(); !piece.empty(); piece = reader.nextData()) decoded.data += piece;
    EXPECT_EQ(decoded.data.size(), static_cast<std::size_t>(entry->length));
    entries.push_back(decoded);
  }
  return entries;
}

TEST(CompressedPayloadReader, DecodesTheEntriesWithAnyBufferSize) {
  // 32 bytes hold no more than a header; 117 hold the whole payload.
  for (std::size_t bufferSize : {std::size_t{32}, std::size_t{33}, std::size_t{47}, std::size_t{64}, std::size_t{117},
                                 kPayloadDecodeBufferSize}) {
    SCOPED_TRACE(bufferSize);
    CompressedPayloadReader reader(frame(), bufferSize);
    std::vector<Decoded> entries = readAll(reader);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "module.xml");
    EXPECT_EQ(entries[0].modified, 1296058786000);
    EXPECT_EQ(entries[0].data, kModuleXml);
    EXPECT_EQ(entries[1].name, "marker.txt");
    EXPECT_EQ(entries[1].modified, kNoModificationTime);
    EXPECT_EQ(entries[1].data, "");
    EXPECT_FALSE(reader.nextEntry()) << "the end stays the end";
  }
  CompressedPayloadReader empty(bytesOf(kEmptyFrame, sizeof kEmptyFrame));
  EXPECT_FALSE(empty.nextEntry());
  EXPECT_EQ(CompressedPayloadReader::statedSize(frame()), std::optional<std::uint64_t>(117));
}

TEST(CompressedPayloadReader, RestartGoesBackToTheEntrysFirstByte) {
  // With 32 bytes the entry's start has left the buffer and is decoded again; with the default
  // buffer it is still there.
  for (std::size_t bufferSize : {std::size_t{32}, kPayloadDecodeBufferSize}) {
    SCOPED_TRACE(bufferSize);
    CompressedPayloadReader reader(frame(), bufferSize);
    ASSERT_TRUE(reader.nextEntry());
    std::string first;
    for (std::string_view piece = reader.nextData(); !piece.empty(); piece = reader.nextData()) first += piece;
    reader.restartData();
    std::string again;
    for (std::string_view piece = reader.nextData(); !piece.empty(); piece = reader.nextData()) again += piece;
    EXPECT_EQ(again, kModuleXml);
    EXPECT_EQ(first, again);
    std::optional<PayloadFile> next = reader.nextEntry();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->name, u"marker.txt");
    EXPECT_FALSE(reader.nextEntry());
  }
}

// Reads the whole frame; the error it raises, or "" when it reads as a payload.
std::string failureOf(const ByteArray& bytes, std::size_t bufferSize = 32) {
  try {
    CompressedPayloadReader reader(bytes, bufferSize);
    readAll(reader);
  } catch (const DataError& error) {
    return toUtf8(error.text());
  }
  return "";
}

TEST(CompressedPayloadReader, DamagedFramesAreDataErrorsNamingThePayload) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const std::string whole(reinterpret_cast<const char*>(kFrame), sizeof kFrame);
  std::string noChecksum = whole;
  noChecksum[4] &= ~0x04;
  const Case cases[] = {
      {"nothing", "", "The compressed payload is not a zstd frame with a content checksum"},
      {"plain payload bytes", std::string("\0\0\0\x01" "a", 5), "The compressed payload is not a zstd frame with a content checksum"},
      {"no checksum", noChecksum, "The compressed payload is not a zstd frame with a content checksum"},
      {"checksum changed", whole.substr(0, whole.size() - 1) + "x", "The compressed payload is damaged: "},
      {"cut short", whole.substr(0, whole.size() - 4), "The compressed payload ends within its frame, after 89 bytes"},
      {"trailing garbage", whole + "xyz", "The compressed payload has 3 bytes after its frame"},
      {"two frames", whole + whole, "The compressed payload has 93 bytes after its frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf(ByteArray::copyOf(c.bytes)).rfind(c.error, 0), 0u) << failureOf(ByteArray::copyOf(c.bytes));
  }
  // Whatever byte is changed and wherever the frame is cut, the reader never hands out a payload.
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::string flipped = whole;
    flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
    EXPECT_NE(failureOf(ByteArray::copyOf(flipped)).find("compressed payload"), std::string::npos) << "flipped " << at;
    EXPECT_NE(failureOf(ByteArray::copyOf(whole.substr(0, at))).find("compressed payload"), std::string::npos)
        << "cut at " << at;
  }
}

// A frame of stored (raw) blocks holding `payload`, with a 64 KiB window and a checksum field of
// zeros: wrong, so the frame reads as damaged at its end, but everything before the end decodes.
ByteArray storedFrame(std::string_view payload) {
  std::string frame("\x28\xb5\x2f\xfd\x04\x30", 6);
  constexpr std::size_t kBlock = 65536;
  for (std::size_t at = 0; at < payload.size(); at += kBlock) {
    const std::size_t size = std::min(kBlock, payload.size() - at);
    const std::uint32_t header = static_cast<std::uint32_t>(size << 3) | (at + size == payload.size() ? 1 : 0);
    frame += {static_cast<char>(header), static_cast<char>(header >> 8), static_cast<char>(header >> 16)};
    frame.append(payload.substr(at, size));
  }
  frame.append(4, '\0');
  return ByteArray::copyOf(frame);
}

TEST(CompressedPayloadReader, LongEntriesPassThroughTheDecodingPieces) {
  // One entry spans thousands of pieces, many times the ring the worker fills, and the next
  // header spans two pieces.
  std::string big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  FeroBuffer entries;
  writePayloadFile(entries, u"big.bin", 5, ByteArray::copyOf(big));
  writePayloadFile(entries, u"small.txt", 6, ByteArray::copyOf(std::string_view("tail")));
  const ByteArray frame = storedFrame(entries.readAll().view());
  constexpr std::size_t bufferSize = 61;

  // Appends the entry's data from where the reader stands to `data` until it holds `limit`
  // bytes or the entry ends.
  auto readData = [&](PayloadReader& reader, std::string& data, std::size_t limit) {
    while (data.size() < limit) {
      std::string_view piece = reader.nextData();
      if (piece.empty()) break;
      EXPECT_LE(piece.size(), bufferSize);
      data += piece;
    }
  };
  {
    // Read to the damaged end: the data before the piece where the checksum fails comes out
    // right, then the failure, raised again by every later call.
    CompressedPayloadReader reader(frame, bufferSize);
    std::string data;
    for (int call = 0; call < 2; ++call) {
      try {
        while (reader.nextEntry()) readData(reader, data, SIZE_MAX);
        ADD_FAILURE() << "a wrong checksum reads as the payload's end";
      } catch (const DataError& error) {
        EXPECT_EQ(toUtf8(error.text()).rfind("The compressed payload is damaged: ", 0), 0u) << toUtf8(error.text());
      }
    }
    EXPECT_GT(data.size() + bufferSize, big.size());
    EXPECT_EQ(data, (big + "tail").substr(0, data.size()));
  }
  {
    // Back to the start of an entry whose first piece went back to the worker long ago, then
    // left while the worker waits for a free piece.
    CompressedPayloadReader reader(frame, bufferSize);
    ASSERT_TRUE(reader.nextEntry());
    std::string first;
    readData(reader, first, 150000);
    ASSERT_GE(first.size(), 150000u);
    EXPECT_EQ(first, big.substr(0, first.size()));
    reader.restartData();
    std::string again;
    readData(reader, again, 1000);
    EXPECT_EQ(again, big.substr(0, again.size()));
  }
}

}  // namespace
}  // namespace fero
