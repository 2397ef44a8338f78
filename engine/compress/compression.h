#pragma once
// The engine's compression dispatch: BLOB blocks and whole internal files are compressed with
// one of these algorithms at a level 1..9 (the zlib level, the bzip2 block size in units of
// 100 kB, or the PPM model order and memory).

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/compress/compressed_stream_block_header.h"

namespace qvx {

// Stored as one byte.
enum TQVXCompressionAlgorithm : uint8_t {
  caNone = 0,  // "NONE": the bytes are stored as they are
  caZlib = 1,  // "ZLIB": one complete zlib stream per block
  caBzip = 2,  // "BZIP": one complete bzip2 stream per block
  caPPM = 3,   // "PPM": one PPM-coded block
};

inline constexpr std::string_view kCompressionAlgorithmNames[] = {"NONE", "ZLIB", "BZIP", "PPM"};

// The code of the name, compared in upper case; caNone when no name is equal.
TQVXCompressionAlgorithm CompressionAlgorithmFromName(std::string_view name);

// Uncompressed bytes per block of a new compressed value by level: 102400 for 0, 524288 for
// 1-3, 1048576 for 4-6, 1572864 above.
int32_t DefaultCompressedBlockSize(uint8_t level);

// The largest block size a compressed value may have: blocks are held in memory whole, and a
// damaged descriptor must not make a header's size claim look plausible. Forty times the
// largest default.
inline constexpr int32_t kMaxCompressedBlockSize = 64 * 1024 * 1024;

// Compresses input_size bytes into output (replaced) and puts the compressed size into the
// header's first field. False on failure, for caNone or an unknown algorithm, for a level
// outside 1..9, for an empty input, or when the compressed size is not positive.
bool CompressBuffer(TQVXCompressionAlgorithm algorithm, uint8_t level, const void* input,
                    TQVXCompressedStreamBlockHeader& header, std::vector<uint8_t>& output,
                    int32_t input_size);

// Decompresses input into output (replaced). out_size enters as the expected uncompressed size
// and leaves as the size produced. The output grows as data is decompressed and never past the
// expected size: data that would decompress to more fails, and an expected size that the data
// does not back allocates nothing beyond what the data produces. False on failure, for caNone or an unknown
// algorithm, for an empty input, or when out_size ends up not positive.
bool DecompressBuffer(TQVXCompressionAlgorithm algorithm, const void* input, int32_t input_size,
                      int32_t& out_size, std::vector<uint8_t>& output);

}  // namespace qvx
