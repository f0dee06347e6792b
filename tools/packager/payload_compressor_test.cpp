#include "payload_compressor.h"

#include <zstd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/utf8.h"
#include "package/compressed_payload_reader.h"
#include "package/payload_reader.h"
#include "package_source.h"
#include "package_writer.h"

namespace fero::packager {
namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::int64_t modified;
  std::string data;
  bool operator==(const Entry& other) const {
    return name == other.name && modified == other.modified && data == other.data;
  }
};

std::string payloadOf(const std::vector<Entry>& entries) {
  FeroBuffer built;
  for (const Entry& e : entries) writePayloadFile(built, fromUtf8(e.name), e.modified, ByteArray::copyOf(e.data));
  return std::string(built.readAll().view());
}

// Reads every entry; `largestPiece` and `pieces` tell how the data was handed out.
std::vector<Entry> readEntries(PayloadReader& reader, std::size_t* largestPiece = nullptr, std::size_t* pieces = nullptr) {
  std::vector<Entry> entries;
  while (std::optional<PayloadFile> file = reader.nextEntry()) {
    Entry entry{toUtf8(file->name), file->modified, ""};
    for (std::string_view piece = reader.nextData(); !piece.empty(); piece = reader.nextData()) {
      entry.data += piece;
      if (largestPiece) *largestPiece = std::max(*largestPiece, piece.size());
      if (pieces) ++*pieces;
    }
    entries.push_back(entry);
  }
  return entries;
}

std::vector<Entry> plainEntries(const std::string& payload) {
  BufferPayloadReader reader(ByteArray::copyOf(payload));
  return readEntries(reader);
}

// Bytes that compress somewhat, as programs do: runs of a few words with random ones between.
std::string programLike(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  const std::string words[] = {"\x8b\x45\x08", "\x89\xe5\x55", "kernel32.dll", "\x00\x00\x00\x00", "GetProcAddress"};
  while (bytes.size() < size) {
    if (random() % 3 == 0) {
      bytes += static_cast<char>(random());
    } else {
      bytes += words[random() % 5];
    }
  }
  bytes.resize(size);
  return bytes;
}

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Buffer sizes from one that holds little more than the longest header to the installer's own.
const std::size_t kBufferSizes[] = {64, 100, 4096, kPayloadDecodeBufferSize};

TEST(PayloadCompression, RoundTripsThroughTheInstallersReader) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
  };
  // With a 64-byte buffer: a one-letter name makes a 17-byte header, so 47 bytes of data end the
  // entry exactly at the buffer's end, and the next header starts a buffer.
  const Case cases[] = {
      {"empty payload", {}},
      {"one empty file", {{"empty.txt", kNoModificationTime, ""}}},
      {"an entry larger than the decode buffer",
       {{"sua-1010122-0-large.dll", 1296058786000, programLike(3 * kPayloadDecodeBufferSize + 7, 1)}}},
      {"entry boundaries at buffer boundaries",
       {{"a", 1, std::string(47, 'a')}, {"b", 2, std::string(47, 'b')}, {"c", 3, std::string(64, 'c')},
        {"d", 4, ""}, {"e", 5, std::string(111, 'e')}}},
      {"incompressible and empty entries mixed",
       {{"random.bin", 7, randomBytes(70000, 2)}, {"marker.txt", kNoModificationTime, ""},
        {"module.xml", 1296058786000, "<module/>"}, {"confirmed.txt", kNoModificationTime, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string payload = payloadOf(c.entries);
    const std::string frame = compressPayload(payload);
    EXPECT_EQ(CompressedPayloadReader::statedSize(ByteArray::copyOf(frame)), payload.size());
    for (std::size_t bufferSize : kBufferSizes) {
      SCOPED_TRACE(bufferSize);
      CompressedPayloadReader reader(ByteArray::copyOf(frame), bufferSize);
      std::size_t largest = 0, pieces = 0;
      EXPECT_EQ(readEntries(reader, &largest, &pieces), c.entries);
      // One piece per buffer: each entry's data starts one and fills the next ones.
      EXPECT_LE(largest, bufferSize);
      EXPECT_LE(pieces, c.entries.size() + payload.size() / bufferSize);
    }
  }
}

TEST(PayloadCompression, EveryEntryAlignmentAgainstTheBuffer) {
  std::vector<Entry> entries;
  for (int i = 0; i < 40; ++i) entries.push_back({std::string(1 + i % 7, 'n'), i, std::string(i * 3 % 50, 'x')});
  const std::string frame = compressPayload(payloadOf(entries));
  // Every size from the smallest that holds a header puts headers and data at other offsets.
  for (std::size_t bufferSize = 24; bufferSize <= 90; ++bufferSize) {
    CompressedPayloadReader reader(ByteArray::copyOf(frame), bufferSize);
    EXPECT_EQ(readEntries(reader), entries) << bufferSize;
  }
}

// The sample package, with a client of the real one's size in place of the stand-in.
TEST(PayloadCompression, TheSamplePackageReadsBackFromEitherForm) {
  const fs::path out = fs::temp_directory_path() / ("fero-compression-test-" + std::to_string(std::random_device()()));
  fs::create_directories(out);
  std::ofstream(out / "client.exe", std::ios::binary) << programLike(1200000, 3);
  PackageSource package = readPackage(FERO_SAMPLE_PACKAGE, {"FerovaneClient.exe=" + (out / "client.exe").string()});
  auto read = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  writeResources(package, out / "plain", PayloadForm::plain);
  writeResources(package, out / "compressed");
  const std::string plain = read(out / "plain" / kPayloadFile);
  const std::string compressed = read(out / "compressed" / kCompressedPayloadFile);
  EXPECT_LT(compressed.size(), plain.size() / 2);
  const std::vector<Entry> expected = plainEntries(plain);
  ASSERT_EQ(expected.size(), 10u);
  EXPECT_EQ(expected.back().data.size(), 1200000u);
  for (std::size_t bufferSize : kBufferSizes) {
    CompressedPayloadReader reader(ByteArray::copyOf(compressed), bufferSize);
    EXPECT_EQ(readEntries(reader), expected) << bufferSize;
  }
  fs::remove_all(out);
}

// The error a frame raises when it is read to its end, or "" when it reads as a payload (then
// `entries` has what it read).
std::string failureOf(const std::string& frame, std::vector<Entry>* entries = nullptr) {
  try {
    CompressedPayloadReader reader(ByteArray::copyOf(frame), 4096);
    std::vector<Entry> read = readEntries(reader);
    if (entries) *entries = read;
  } catch (const DataError& error) {
    return toUtf8(error.text());
  }
  return "";
}

TEST(PayloadCompression, DamagedFramesAreDataErrorsNamingThePayload) {
  const std::vector<Entry> entries = {{"module.xml", 1296058786000, programLike(20000, 4)},
                                      {"random.bin", 5, randomBytes(3000, 5)},
                                      {"marker.txt", kNoModificationTime, ""}};
  const std::string frame = compressPayload(payloadOf(entries));
  ASSERT_EQ(failureOf(frame), "");
  EXPECT_EQ(failureOf(frame + "garbage"), "The compressed payload has 7 bytes after its frame");
  // Random bytes are stored as they are, so a byte in the middle of them is only noticed by the
  // checksum, after the last file.
  std::string flipped = frame;
  const std::size_t inRandom = frame.find(entries[1].data.substr(1500, 16));
  ASSERT_NE(inRandom, std::string::npos);
  flipped[inRandom] = static_cast<char>(flipped[inRandom] ^ 0xFF);
  EXPECT_EQ(failureOf(flipped), "The compressed payload is damaged: Restored data doesn't match checksum");
  // Wherever the frame is cut, and whichever byte is flipped, the reader never hands out another
  // payload (a few bits of a compressed stream carry nothing, so flipping them changes nothing).
  for (std::size_t at = 0; at < frame.size(); ++at) {
    EXPECT_EQ(failureOf(frame.substr(0, at)).rfind("The compressed payload ", 0), 0u) << "cut at " << at;
    flipped = frame;
    flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
    std::vector<Entry> read;
    const std::string failure = failureOf(flipped, &read);
    if (failure.empty()) {
      EXPECT_EQ(read, entries) << "flipped " << at;
    } else {
      EXPECT_EQ(failure.rfind("The compressed payload ", 0), 0u) << "flipped " << at << ": " << failure;
    }
  }
}

// The builder stays within the window the installer accepts; a frame that needs more is refused.
TEST(PayloadCompression, TheWindowIsBounded) {
  // Two copies of 1.5 MB: the second repeats the first from further back than 2 MiB allows
  // with the header's content size.
  const std::string half = randomBytes(1500000, 6);
  const std::string payload = payloadOf({{"twice.bin", 1, half + half}});
  EXPECT_EQ(failureOf(compressPayload(payload)), "");

  std::string wide(ZSTD_compressBound(payload.size()), '\0');
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 23);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::size_t size = ZSTD_compress2(context, wide.data(), wide.size(), payload.data(), payload.size());
  ZSTD_freeCCtx(context);
  ASSERT_FALSE(ZSTD_isError(size));
  wide.resize(size);
  EXPECT_EQ(failureOf(wide).rfind("The compressed payload is damaged: ", 0), 0u) << failureOf(wide);
}

TEST(PayloadCompression, APayloadOfAnotherSizeThanStatedIsRefused) {
  std::ostringstream out;
  PayloadCompressor compressor(out, 10);
  compressor.write("12345");
  EXPECT_THROW(compressor.finish(), PackageError);
}

}  // namespace
}  // namespace fero::packager
