#include "platform/rtl/random_generator.h"

#include "platform/rtl/byte_order.h"
#include "platform/rtl/file_system.h"

namespace rtl {
namespace {

constexpr uint64_t kMultiplier = 48271u;
// Next() gives kModulus - 1 different values, 1 and up.
constexpr uint64_t kLargestDraw = MinStdRandom::kModulus - 2;

}  // namespace

void MinStdRandom::Seed(uint32_t seed) {
  state_ = seed % kModulus;
  if (state_ == 0) state_ = 1;
}

uint32_t MinStdRandom::Next() {
  state_ = static_cast<uint32_t>(state_ * kMultiplier % kModulus);
  return state_;
}

uint32_t MinStdRandom::Below(uint32_t bound) {
  const uint64_t largest = bound == 0 ? 0 : bound - 1;
  if (largest < kLargestDraw) {
    // Scaled down; the draws past the last whole multiple are drawn again so that no value is
    // favoured.
    const uint64_t count = largest + 1;
    const uint64_t scaling = kLargestDraw / count;
    const uint64_t past = count * scaling;
    uint64_t draw;
    do {
      draw = Next() - 1u;
    } while (draw >= past);
    return static_cast<uint32_t>(draw / scaling);
  }
  if (largest == kLargestDraw) return Next() - 1u;
  // Wider than one draw: a draw for the high part, one for the low, again while past the bound.
  constexpr uint64_t kDraws = kLargestDraw + 1;
  uint64_t value;
  do {
    value = kDraws * Below(static_cast<uint32_t>(largest / kDraws + 1)) + (Next() - 1u);
  } while (value > largest);
  return static_cast<uint32_t>(value);
}

uint32_t DrawSeed(FileSystem& file_system) {
  uint8_t bytes[4];
  file_system.FillRandom(bytes, sizeof bytes);
  return LoadLE32(bytes);
}

}  // namespace rtl
