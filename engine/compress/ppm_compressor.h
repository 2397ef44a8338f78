#pragma once
// The PPM compressor of the engine's compression dispatch (algorithm 3). A coded block is a
// 4-byte little-endian framing word followed by the range coder's output:
//   bits 0-3   model order - 1
//   bits 4-11  model memory in megabytes - 1
//   bits 12-15 the variant letter minus 'A' (6: variant G); the upper 16 bits are 0.
// There is no length field: the encoder ends with an end marker that escapes out of the
// order-0 context, and the decoder stops there.
//
// Every call builds its own model in its own zero-filled memory, so calls share no state and
// may run on any thread.

#include <cstdint>
#include <vector>

namespace qvx {

struct TPPMParameters {
  int32_t ModelOrder;
  int32_t MemoryMB;
};

// The model order and memory of a compression level 1..9 (outside: level 1's or 9's).
TPPMParameters PPMParametersForLevel(uint8_t level);
// (memory_mb - 1) shl 4, or (model_order - 1), or 0x6000.
int32_t PPMFramingWord(int32_t model_order, int32_t memory_mb);

struct TPPMStatistics {
  int32_t Restarts = 0;  // times the model's memory ran out and the model started afresh
};

// Codes source_size bytes into dest (replacing its content; it grows as needed, starting from
// room for source_size + source_size / 20 + 50 bytes) and returns the bytes written, framing
// word included. 0 when the memory cannot be obtained, the parameters lie outside 1..16 and
// 1..256, or the output would not fit an int32.
int32_t PPMCompress(const uint8_t* source, int32_t source_size, std::vector<uint8_t>& dest,
                    int32_t model_order, int32_t memory_mb, TPPMStatistics* statistics = nullptr);

// Decodes into dest, which has room for dest_size bytes, and returns the bytes decoded. 0 when
// the framing word does not name variant G or the memory cannot be obtained; -1 when the data
// is damaged or would decode to more than dest_size bytes.
int32_t PPMDecompress(const uint8_t* source, int32_t source_size, uint8_t* dest, int32_t dest_size);

// The same into dest (replaced), which grows as symbols are decoded and never past max_size
// bytes: a size claimed by stored data allocates nothing until the data backs it. dest is
// empty unless the result is positive.
int32_t PPMDecompress(const uint8_t* source, int32_t source_size, std::vector<uint8_t>& dest,
                      int32_t max_size);

}  // namespace qvx
