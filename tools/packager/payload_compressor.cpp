/*
 * Streams a payload into a single zstd frame written to an output stream. The constructor sets the
 * level, window, checksum and pledged size on one compression context. write feeds bytes with the
 * continue directive, and finish ends the frame. compressPayload runs that sequence once over a
 * whole string, and every zstd error becomes a PackageError.
 */
#include "payload_compressor.h"

#include <zstd.h>

#include <sstream>

#include "package/compressed_payload_reader.h"
#include "package_source.h"

namespace fero::packager {

namespace {

// Passes a zstd result through, or throws with zstd's error name, so each call can be wrapped
// inline.
std::size_t check(std::size_t result) {
  if (ZSTD_isError(result)) throw PackageError(std::string("compressing the payload failed: ") + ZSTD_getErrorName(result));
  return result;
}

}  // namespace

void PayloadCompressor::FreeContext::operator()(ZSTD_CCtx_s* context) const { ZSTD_freeCCtx(context); }

PayloadCompressor::PayloadCompressor(std::ostream& out, std::uint64_t size)
    : out_(out), context_(ZSTD_createCCtx()), block_(ZSTD_CStreamOutSize(), '\0') {
  if (!context_) throw PackageError("compressing the payload failed: no memory for zstd");
  check(ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_compressionLevel, kCompressionLevel));
  check(ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_windowLog, kPayloadWindowLog));
  check(ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_checksumFlag, 1));
  // The pledged size goes into the frame header, and zstd fails the frame if the bytes fed differ:
  // stating 10 and writing 5 makes finish throw.
  check(ZSTD_CCtx_setPledgedSrcSize(context_.get(), size));
}

PayloadCompressor::~PayloadCompressor() = default;

void PayloadCompressor::pump(std::string_view bytes, int directive) {
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  for (;;) {
    ZSTD_outBuffer out{block_.data(), block_.size(), 0};
    // Each round fills at most one output block, sized as zstd recommends for streaming, and
    // copies what was produced to the stream.
    std::size_t left = check(ZSTD_compressStream2(context_.get(), &out, &in, static_cast<ZSTD_EndDirective>(directive)));
    out_.write(block_.data(), static_cast<std::streamsize>(out.pos));
    // When ending, loop until zstd has nothing left to flush; otherwise stop once all input is
    // taken, since one block may not hold everything it produces.
    if (directive == ZSTD_e_end ? left == 0 : in.pos == in.size) break;
  }
}

void PayloadCompressor::write(std::string_view bytes) { pump(bytes, ZSTD_e_continue); }

void PayloadCompressor::finish() { pump({}, ZSTD_e_end); }

std::string compressPayload(std::string_view payload) {
  std::ostringstream out;
  PayloadCompressor compressor(out, payload.size());
  compressor.write(payload);
  compressor.finish();
  return out.str();
}

}  // namespace fero::packager
