/*
 * Implements the range coder's interval steps. The encoder's Narrow and the decoder's Decode apply
 * the same arithmetic and share NeedsShift, so low and range move in step on both sides. The
 * decoder first calls a threshold method to learn which count the code register lies at, then
 * Decode narrows to the interval chosen from it. A zero unit or an empty interval marks the coder
 * failed instead of narrowing.
 */
#include "engine/compress/ppm_range_coder.h"

namespace qvx {
namespace {

constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 15;

// One step of normalisation: true when a byte must be shifted out (range may be cut first).
bool NeedsShift(uint32_t low, uint32_t& range) {
  // The top bytes of low and low + range agree, so that byte can no longer change and goes out.
  if ((low ^ (low + range)) < kTop) return true;
  if (range >= kBottom) return false;
  // Range is cut so that low + range ends at the next multiple of 2^15 and never carries into the
  // shifted bytes; for example, low 0x00FF8100 gives range 0x7F00.
  range = (0u - low) & (kBottom - 1);
  return true;
}

}  // namespace

void TPPMRangeEncoder::Narrow(uint32_t low_count, uint32_t high_count, uint32_t unit) {
  // A zero-width interval would leave nothing to shift out: normalisation would never end.
  if (unit == 0 || high_count <= low_count) {
    failed_ = true;
    return;
  }
  low_ += low_count * unit;
  range_ = unit * (high_count - low_count);
  while (NeedsShift(low_, range_)) {
    out_.push_back(static_cast<uint8_t>(low_ >> 24));
    range_ <<= 8;
    low_ <<= 8;
  }
}

void TPPMRangeEncoder::Flush() {
  for (int i = 0; i < 4; ++i) {
    out_.push_back(static_cast<uint8_t>(low_ >> 24));
    low_ <<= 8;
  }
}

void TPPMRangeDecoder::Init() {
  for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | NextByte();
}

uint32_t TPPMRangeDecoder::Threshold(uint32_t unit) {
  range_ = unit;
  if (range_ == 0) {
    failed_ = true;
    // All bits set stands for no usable count; the failed flag tells the caller why.
    return 0xFFFFFFFFu;
  }
  return (code_ - low_) / range_;
}

uint32_t TPPMRangeDecoder::GetThreshold(uint32_t total) {
  // A total wider than the range gives unit 0, which Threshold turns into failure rather than a
  // division by zero.
  return Threshold(total > range_ ? 0 : range_ / total);
}

uint32_t TPPMRangeDecoder::GetThresholdShift(int shift) {
  return Threshold(range_ >> shift);
}

void TPPMRangeDecoder::Decode(uint32_t low_count, uint32_t high_count) {
  if (failed_ || high_count <= low_count) {
    failed_ = true;
    return;
  }
  low_ += low_count * range_;
  range_ *= high_count - low_count;
  while (NeedsShift(low_, range_)) {
    code_ = (code_ << 8) | NextByte();
    range_ <<= 8;
    low_ <<= 8;
  }
}

}  // namespace qvx
