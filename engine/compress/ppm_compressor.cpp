/*
 * Compresses bytes with a PPM model driven through a range coder, behind a 4-byte little-endian
 * framing word that records the model order, memory and variant letter. Decompression reads that
 * word back, starts a model with the same settings and decodes symbols until the end marker (-1).
 * Both PPMDecompress overloads share DecodeSymbols and differ only in where each symbol goes: a
 * fixed buffer or a vector that grows.
 */
#include "engine/compress/ppm_compressor.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "engine/compress/ppm_model.h"
#include "engine/compress/ppm_range_coder.h"
#include "platform/rtl/byte_order.h"

namespace qvx {
namespace {

// The variant letter as its offset from 'A' (6 for 'G'), kept in bits 12..15 of the framing word;
// decoding rejects any other value there.
constexpr int32_t kVariantG = 'G' - 'A';

// One parameter pair per level 1..9, read at index level - 1.
constexpr TPPMParameters kLevelParameters[9] = {
    {2, 2}, {3, 3}, {4, 7}, {5, 16}, {7, 22}, {8, 25}, {10, 40}, {13, 100}, {16, 100},
};

}  // namespace

TPPMParameters PPMParametersForLevel(uint8_t level) {
  // Levels outside 1..9 are clamped: 0 gets level 1's pair, 200 gets level 9's.
  if (level < 1) level = 1;
  if (level > 9) level = 9;
  return kLevelParameters[level - 1];
}

int32_t PPMFramingWord(int32_t model_order, int32_t memory_mb) {
  // Order - 1 goes in bits 0..3 and memory - 1 in bits 4..11; order 5 with 16 MB gives 0x6000 |
  // 0xF0 | 4 = 0x60F4.
  return ((memory_mb - 1) << 4) | (model_order - 1) | (kVariantG << 12);
}

int32_t PPMCompress(const uint8_t* source, int32_t source_size, std::vector<uint8_t>& dest,
                    int32_t model_order, int32_t memory_mb, TPPMStatistics* statistics) {
  dest.clear();
  if (source_size < 0 || (source_size > 0 && source == nullptr)) return 0;
  if (model_order < 1 || model_order > TPPMModel::kMaxOrder || memory_mb < 1 || memory_mb > 256) {
    return 0;
  }
  dest.reserve(static_cast<size_t>(source_size) + static_cast<size_t>(source_size / 20) + 50);
  const auto word = static_cast<uint32_t>(PPMFramingWord(model_order, memory_mb));
  // The framing word takes the first four bytes, before the coder appends anything.
  dest.resize(4);
  rtl::StoreLE32(dest.data(), word);

  auto model = std::make_unique<TPPMModel>();
  if (!model->Start(model_order, memory_mb)) {
    dest.clear();
    return 0;
  }
  TPPMRangeEncoder coder(dest);
  for (int32_t i = 0; i < source_size && !coder.Failed(); ++i) model->EncodeSymbol(coder, source[i]);
  // Encoding -1 as the end marker lets the decoder find the end without a stored size.
  model->EncodeSymbol(coder, -1);
  coder.Flush();
  if (statistics != nullptr) statistics->Restarts = model->RestartCount();
  if (coder.Failed() || dest.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    dest.clear();
    return 0;
  }
  return static_cast<int32_t>(dest.size());
}

namespace {

// Decodes symbols until the end marker, handing each to put, which returns false when there is
// no room for it. The decoded count, or 0 and -1 as PPMDecompress says.
template <class Put>
int32_t DecodeSymbols(const uint8_t* source, int32_t source_size, Put put) {
  if (source == nullptr || source_size < 4) return 0;
  const uint32_t word = rtl::LoadLE32(source);
  if (((word >> 12) & 0xF) != static_cast<uint32_t>(kVariantG)) return 0;
  const auto model_order = static_cast<int32_t>(word & 0xF) + 1;
  const auto memory_mb = static_cast<int32_t>((word >> 4) & 0xFF) + 1;

  auto model = std::make_unique<TPPMModel>();
  if (!model->Start(model_order, memory_mb)) return 0;
  TPPMRangeDecoder coder(source + 4, source_size - 4);
  coder.Init();
  int32_t decoded = 0;
  for (;;) {
    const int symbol = model->DecodeSymbol(coder);
    // An empty source decodes to 0, which callers cannot tell from failure.
    if (symbol == -1 && !coder.Failed()) return decoded;
    // A put that finds no room returns -1, so data longer than the room fails instead of being cut
    // short.
    if (symbol < 0 || coder.Failed() || !put(decoded, static_cast<uint8_t>(symbol))) return -1;
    ++decoded;
  }
}

}  // namespace

int32_t PPMDecompress(const uint8_t* source, int32_t source_size, uint8_t* dest, int32_t dest_size) {
  if (dest_size < 0 || (dest_size > 0 && dest == nullptr)) return 0;
  return DecodeSymbols(source, source_size, [&](int32_t at, uint8_t symbol) {
    if (at == dest_size) return false;
    dest[at] = symbol;
    return true;
  });
}

int32_t PPMDecompress(const uint8_t* source, int32_t source_size, std::vector<uint8_t>& dest,
                      int32_t max_size) {
  dest.clear();
  if (max_size < 0) return 0;
  // The room doubles as symbols arrive: a damaged size claim costs nothing until data backs it.
  constexpr size_t kFirstRoom = 64 * 1024;
  const auto limit = static_cast<size_t>(max_size);
  const int32_t decoded = DecodeSymbols(source, source_size, [&](int32_t at, uint8_t symbol) {
    if (static_cast<size_t>(at) == limit) return false;
    if (dest.size() == dest.capacity())
      dest.reserve(std::min(limit, std::max(kFirstRoom, 2 * dest.capacity())));
    dest.push_back(symbol);
    return true;
  });
  if (decoded <= 0) dest.clear();
  return decoded;
}

}  // namespace qvx
