// Compresses the payload into the form of resource 10701: one zstd frame with a content checksum,
// within the window that the installer's decoder accepts (kPayloadWindowLog).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

struct ZSTD_CCtx_s;

namespace fero::packager {

// Close to zstd's strongest level: the download is what counts, and decoding is as fast at any
// level.
inline constexpr int kCompressionLevel = 19;

// Takes the payload piece by piece and writes the frame to `out` as it goes.
class PayloadCompressor {
 public:
  // `size` is the payload's whole decoded size, stated in the frame header.
  PayloadCompressor(std::ostream& out, std::uint64_t size);
  ~PayloadCompressor();

  void write(std::string_view bytes);
  // Ends the frame; the payload must have had exactly `size` bytes.
  void finish();

 private:
  struct FreeContext {
    void operator()(ZSTD_CCtx_s* context) const;
  };

  // Compresses `bytes` with the given end directive until zstd has taken all of it (and, when
  // ending, written the frame's end).
  void pump(std::string_view bytes, int directive);

  std::ostream& out_;
  std::unique_ptr<ZSTD_CCtx_s, FreeContext> context_;
  std::string block_;
};

// The whole payload at once.
std::string compressPayload(std::string_view payload);

}  // namespace fero::packager
