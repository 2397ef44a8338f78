#include "engine/compress/compression.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "engine/compress/fixed_code_deflate.h"
#include "engine/compress/ppm_compressor.h"

namespace qvx {
namespace {

constexpr int64_t kMaxBufferSize = std::numeric_limits<int32_t>::max();

int64_t RoundUpTo256(int64_t n) {
  return (n + 255) / 256 * 256;
}

// zlib and bzip2 start with room for n + n / 10 + 12 bytes, which deflate and bzip2 never
// exceed; should they, the buffer grows 256 bytes at a time.
int64_t InitialCompressBufferSize(int32_t n) {
  return RoundUpTo256(static_cast<int64_t>(n) + n / 10 + 12);
}

// deflate's largest window and hash table (32 K each) cost more to set up, the hash table
// cleared, than a few kilobytes (a table's definitions) cost to compress. A smaller input gets a
// window that still holds all of it, and a hash table of the window's size: the stream's header
// names its window, and any inflate reads it.
constexpr int kLargestWindowBits = 15;
constexpr int kSmallestWindowBits = 9;
// The bytes deflate keeps ahead of its window's end.
constexpr int64_t kDeflateLookahead = 262;

int WindowBitsFor(int32_t n) {
  int bits = kSmallestWindowBits;
  while (bits < kLargestWindowBits && (int64_t{1} << bits) < int64_t{n} + kDeflateLookahead) ++bits;
  return bits;
}

bool ZlibCompress(uint8_t level, const uint8_t* input, int32_t n, std::vector<uint8_t>& output) {
  // The fastest level on a block within one window (a table's definitions among them): our own
  // encoder's stream, which zlib would spend more on setting up and fitting codes to than on
  // compressing.
  if (level == 1 && n <= kFixedCodeDeflateLimit) {
    FixedCodeDeflate(input, n, output);
    return true;
  }
  z_stream stream{};
  const int window_bits = WindowBitsFor(n);
  // A hash table of 2^(memLevel + 7) entries: as many as the window holds bytes, the default's
  // ratio (memLevel 8 for the largest window).
  const int mem_level = window_bits - 7;
  if (deflateInit2(&stream, level, Z_DEFLATED, window_bits, mem_level, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  output.resize(static_cast<size_t>(InitialCompressBufferSize(n)));
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = static_cast<uInt>(n);
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    if (stream.total_out == output.size()) {
      if (output.size() + 256 > kMaxBufferSize) break;
      output.resize(output.size() + 256);
    }
    stream.next_out = output.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(output.size() - stream.total_out);
    result = deflate(&stream, Z_FINISH);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) break;
  }
  const size_t produced = stream.total_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return false;
  output.resize(produced);
  return true;
}

bool BzipCompress(uint8_t level, const uint8_t* input, int32_t n, std::vector<uint8_t>& output) {
  bz_stream stream{};
  if (BZ2_bzCompressInit(&stream, level, 0, 0) != BZ_OK) return false;
  output.resize(static_cast<size_t>(InitialCompressBufferSize(n)));
  stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(input));
  stream.avail_in = static_cast<unsigned>(n);
  int result = BZ_FINISH_OK;
  uint64_t produced = 0;
  while (result != BZ_STREAM_END) {
    if (produced == output.size()) {
      if (output.size() + 256 > kMaxBufferSize) break;
      output.resize(output.size() + 256);
    }
    stream.next_out = reinterpret_cast<char*>(output.data() + produced);
    stream.avail_out = static_cast<unsigned>(output.size() - produced);
    result = BZ2_bzCompress(&stream, BZ_FINISH);
    produced = (static_cast<uint64_t>(stream.total_out_hi32) << 32) | stream.total_out_lo32;
    if (result != BZ_FINISH_OK && result != BZ_STREAM_END) break;
  }
  BZ2_bzCompressEnd(&stream);
  if (result != BZ_STREAM_END) return false;
  output.resize(produced);
  return true;
}

bool PPMCompressBlock(uint8_t level, const uint8_t* input, int32_t n, std::vector<uint8_t>& output) {
  const TPPMParameters parameters = PPMParametersForLevel(level);
  return PPMCompress(input, n, output, parameters.ModelOrder, parameters.MemoryMB) > 0;
}

// The decompressors never take room for the claimed size at once: a damaged header may claim
// two gigabytes for a few stored bytes. The output starts with room for what the input can
// plausibly expand to and doubles as data arrives, up to expected + 1 bytes: a stream that
// fills the extra byte holds more than the block promised, and fails without growing further.
constexpr int64_t kFirstOutputRoom = 64 * 1024;

size_t FirstOutputRoom(int32_t input_size, int64_t limit) {
  return static_cast<size_t>(std::min(limit, std::max(kFirstOutputRoom, int64_t{4} * input_size)));
}

// Grows a full output buffer; false when it already holds the limit.
bool GrowOutput(std::vector<uint8_t>& output, int64_t limit) {
  const auto size = static_cast<int64_t>(output.size());
  if (size >= limit) return false;
  output.resize(static_cast<size_t>(std::min(limit, 2 * size)));
  return true;
}

bool ZlibDecompress(const uint8_t* input, int32_t n, int32_t expected, std::vector<uint8_t>& output) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  const int64_t limit = int64_t{expected} + 1;
  output.resize(FirstOutputRoom(n, limit));
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = static_cast<uInt>(n);
  int result = Z_OK;
  for (;;) {
    if (stream.total_out == output.size() && !GrowOutput(output, limit)) break;
    stream.next_out = output.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(output.size() - stream.total_out);
    // Z_FINISH: a stream that ends within the room given is unpacked straight into it, without
    // zlib's 32 KB history window; a fuller one goes on with more room.
    result = inflate(&stream, Z_FINISH);
    if (result == Z_BUF_ERROR && stream.avail_out == 0) continue;
    // Z_BUF_ERROR with room left: the input ended before the stream did.
    if (result != Z_OK) break;
  }
  const size_t produced = stream.total_out;
  inflateEnd(&stream);
  if (result != Z_STREAM_END || produced > static_cast<size_t>(expected)) return false;
  output.resize(produced);
  return true;
}

bool BzipDecompress(const uint8_t* input, int32_t n, int32_t expected, std::vector<uint8_t>& output) {
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return false;
  const int64_t limit = int64_t{expected} + 1;
  output.resize(FirstOutputRoom(n, limit));
  stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(input));
  stream.avail_in = static_cast<unsigned>(n);
  int result = BZ_OK;
  uint64_t produced = 0;
  for (;;) {
    if (produced == output.size() && !GrowOutput(output, limit)) break;
    stream.next_out = reinterpret_cast<char*>(output.data() + produced);
    stream.avail_out = static_cast<unsigned>(output.size() - produced);
    const unsigned in_before = stream.avail_in;
    const unsigned out_before = stream.avail_out;
    result = BZ2_bzDecompress(&stream);
    produced = (static_cast<uint64_t>(stream.total_out_hi32) << 32) | stream.total_out_lo32;
    if (result != BZ_OK) break;
    // Input used up before the end of the stream: the data is cut off.
    if (stream.avail_in == in_before && stream.avail_out == out_before) break;
  }
  BZ2_bzDecompressEnd(&stream);
  if (result != BZ_STREAM_END || produced > static_cast<uint64_t>(expected)) return false;
  output.resize(produced);
  return true;
}

bool PPMDecompressBlock(const uint8_t* input, int32_t n, int32_t expected, std::vector<uint8_t>& output) {
  return PPMDecompress(input, n, output, expected) > 0;
}

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

TQVXCompressionAlgorithm CompressionAlgorithmFromName(std::string_view name) {
  for (size_t code = 0; code < std::size(kCompressionAlgorithmNames); ++code) {
    const std::string_view known = kCompressionAlgorithmNames[code];
    if (name.size() == known.size() && std::equal(name.begin(), name.end(), known.begin(),
                                                  [](char a, char b) { return UpperAscii(a) == b; })) {
      return static_cast<TQVXCompressionAlgorithm>(code);
    }
  }
  return caNone;
}

int32_t DefaultCompressedBlockSize(uint8_t level) {
  if (level == 0) return 102400;
  if (level <= 3) return 524288;
  if (level <= 6) return 1048576;
  return 1572864;
}

bool CompressBuffer(TQVXCompressionAlgorithm algorithm, uint8_t level, const void* input,
                    TQVXCompressedStreamBlockHeader& header, std::vector<uint8_t>& output,
                    int32_t input_size) {
  output.clear();
  header.CompressedSize = 0;
  if (input == nullptr || input_size <= 0 || level < 1 || level > 9) return false;
  const auto* bytes = static_cast<const uint8_t*>(input);
  bool done = false;
  try {
    switch (algorithm) {
      case caZlib:
        done = ZlibCompress(level, bytes, input_size, output);
        break;
      case caBzip:
        done = BzipCompress(level, bytes, input_size, output);
        break;
      case caPPM:
        done = PPMCompressBlock(level, bytes, input_size, output);
        break;
      default:
        break;
    }
  } catch (...) {  // a compressor that fails reports the block as not compressed
    done = false;
  }
  if (!done || output.empty() || output.size() > static_cast<size_t>(kMaxBufferSize)) {
    output.clear();
    return false;
  }
  header.CompressedSize = static_cast<int32_t>(output.size());
  return true;
}

bool DecompressBuffer(TQVXCompressionAlgorithm algorithm, const void* input, int32_t input_size,
                      int32_t& out_size, std::vector<uint8_t>& output) {
  output.clear();
  const int32_t expected = out_size;
  out_size = 0;
  if (input == nullptr || input_size <= 0 || expected <= 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(input);
  bool done = false;
  try {
    switch (algorithm) {
      case caZlib:
        done = ZlibDecompress(bytes, input_size, expected, output);
        break;
      case caBzip:
        done = BzipDecompress(bytes, input_size, expected, output);
        break;
      case caPPM:
        done = PPMDecompressBlock(bytes, input_size, expected, output);
        break;
      default:
        break;
    }
  } catch (...) {  // a damaged block is reported as not decompressed
    done = false;
  }
  if (!done || output.empty()) {
    output.clear();
    return false;
  }
  out_size = static_cast<int32_t>(output.size());
  return true;
}

}  // namespace qvx
