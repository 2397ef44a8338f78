// The three decompressors behind the compression dispatch (zlib, bzip2, PPM), fed damaged or
// made-up blocks. A block either decompresses to at most the size its header claims or fails;
// nothing else may happen. Data compressed from the input decompresses back to it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/compress/compression.h"
#include "fuzz/fuzz_input.h"

namespace {

// A block's uncompressed size is bounded by the value's block size, which its owner checks before
// it decompresses: claims up to that bound are what reaches the decompressors.
constexpr uint32_t kLargestClaim = 1 << 21;

// A PPM block names the model memory it was coded with, up to 256 MB, and every call zero-fills
// that much: far more than the model logic needs to be explored, and it would slow each run a
// hundredfold. The memory only decides when the model restarts, so runs use 1 to 4 MB.
void UseSmallPPMModel(std::vector<uint8_t>& block) {
  if (block.size() < 4) return;
  uint32_t word = block[0] | block[1] << 8 | block[2] << 16 | static_cast<uint32_t>(block[3]) << 24;
  const uint32_t memory_mb = 1 + ((word >> 4) & 0xFF) % 4;
  word = (word & ~0xFF0u) | (memory_mb - 1) << 4;
  block[0] = static_cast<uint8_t>(word);
  block[1] = static_cast<uint8_t>(word >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvex_fuzz::FuzzInput input(data, size);
  const auto algorithm = static_cast<qvx::TQVXCompressionAlgorithm>(1 + input.TakeBelow(3));
  uint8_t level = static_cast<uint8_t>(1 + input.TakeByte() % 9);
  if (algorithm == qvx::caPPM) level = static_cast<uint8_t>(1 + (level - 1) % 4);  // 2 to 16 MB models
  const bool compress_first = input.TakeBool();
  const int32_t claim = static_cast<int32_t>(input.TakeBelow(kLargestClaim + 1));
  std::vector<uint8_t> rest = input.TakeBytes(input.Remaining());

  if (compress_first) {
    // The rest is plain data: it must survive a round trip at the chosen level.
    if (rest.empty()) return 0;
    qvx::TQVXCompressedStreamBlockHeader header;
    std::vector<uint8_t> compressed;
    const auto rest_size = static_cast<int32_t>(rest.size());
    KORVEX_FUZZ_CHECK(qvx::CompressBuffer(algorithm, level, rest.data(), header, compressed, rest_size));
    int32_t produced = rest_size;
    std::vector<uint8_t> back;
    KORVEX_FUZZ_CHECK(
        qvx::DecompressBuffer(algorithm, compressed.data(), header.CompressedSize, produced, back));
    KORVEX_FUZZ_CHECK(produced == rest_size);
    KORVEX_FUZZ_CHECK(std::vector<uint8_t>(back.begin(), back.begin() + produced) == rest);
    return 0;
  }

  // The rest is a stored block.
  if (algorithm == qvx::caPPM) UseSmallPPMModel(rest);
  int32_t produced = claim;
  std::vector<uint8_t> output;
  if (qvx::DecompressBuffer(algorithm, rest.data(), static_cast<int32_t>(rest.size()), produced, output)) {
    KORVEX_FUZZ_CHECK(produced > 0 && produced <= claim);
    KORVEX_FUZZ_CHECK(output.size() >= static_cast<size_t>(produced));
  }
  return 0;
}
