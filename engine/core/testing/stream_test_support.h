#pragma once
// Test helpers for the engine streams: known contents in and out of a memory stream.

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "engine/core/memory_stream.h"

namespace qvx::testing {

// count bytes counting up from first (wrapping past 255).
inline std::vector<uint8_t> ByteSequence(int count, uint8_t first = 1) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// count bytes of a fixed pseudo-random sequence: the same for the same seed on every run.
inline std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// Everything the stream holds, whatever its position.
inline std::vector<uint8_t> BytesOf(TQVXMemoryStream& stream) {
  const auto* data = stream.Memory();
  return std::vector<uint8_t>(data, data + stream.Size());
}

// Makes the stream hold exactly the bytes, positioned at the start.
inline void Fill(TQVXMemoryStream& stream, const std::vector<uint8_t>& bytes) {
  stream.SetSize(0);
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
}

}  // namespace qvx::testing
