/*
 * Implements the PPM context model and the symbol coding steps over an arena from
 * TPPMSubAllocator. Contexts and states are raw little-endian records linked by 32-bit offsets,
 * with 0 meaning no link. EncodeSymbol and DecodeSymbol begin at min_context_ and code either the
 * symbol or an escape, then walk to shorter contexts with the already-tried symbols masked. Both
 * sides then run the same update steps, which end in NextContext or UpdateModel: those add the
 * symbol to the contexts escaped from, build the successor contexts left pending by the previous
 * step, and pick the next context. An allocation failure or a missing state calls Restart, which
 * rebuilds the model in the same memory. Start must succeed before any coding.
 */
#include "engine/compress/ppm_model.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_order.h"

namespace qvx {
namespace {

// A state is 6 bytes: the symbol, an 8-bit frequency and a 32-bit successor offset.
constexpr uint32_t kStateSize = 6;
// Once a frequency rises above this, Rescale halves the whole context.
constexpr uint32_t kMaxFreq = 124;
constexpr int kIntBits = 7;
constexpr int kPeriodBits = 7;
constexpr int kTotBits = kIntBits + kPeriodBits;
// The step added to a binary probability on each success; it works on the 2^14 scale kBinScale.
constexpr uint32_t kInterval = 1u << kIntBits;
constexpr uint32_t kBinScale = 1u << kTotBits;

// Initial escape of a context that receives its second symbol, by the single-symbol
// probability shifted right by 10.
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Initial escape estimates of the single-symbol contexts, by column (previous-success flag plus
// the index of the shorter context's symbol count), on the 2^16 scale of the published model's
// binary-context table. They must stay large enough that 2^14 - e / (i + 2) is below 2^14 in
// every row, or an escape could no longer be coded.
constexpr uint16_t kInitBinEsc[16] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x64A1, 0x5ABC,
                                      0x64A1, 0x5ABC, 0x64A1, 0x5ABC, 0x64A1, 0x5ABC, 0x6632, 0x6051};

// Context fields.
uint32_t NumStats(const uint8_t* c) {
  // Context fields sit at byte offsets 0 (symbol count, 16 bits), 2 (frequency sum, 16 bits), 4
  // (symbol list offset) and 8 (suffix offset).
  return rtl::LoadLE16(c);
}
void SetNumStats(uint8_t* c, uint32_t n) {
  rtl::StoreLE16(c, static_cast<uint16_t>(n));
}
uint32_t SummFreq(const uint8_t* c) {
  return rtl::LoadLE16(c + 2);
}
void SetSummFreq(uint8_t* c, uint32_t n) {
  rtl::StoreLE16(c + 2, static_cast<uint16_t>(n));
}
uint32_t StatsRef(const uint8_t* c) {
  return rtl::LoadLE32(c + 4);
}
void SetStatsRef(uint8_t* c, uint32_t ref) {
  rtl::StoreLE32(c + 4, ref);
}
uint32_t SuffixRef(const uint8_t* c) {
  return rtl::LoadLE32(c + 8);
}
void SetSuffixRef(uint8_t* c, uint32_t ref) {
  rtl::StoreLE32(c + 8, ref);
}
// A single-symbol context keeps its one state inline at offset 2, in the bytes that otherwise hold
// the frequency sum and the list offset. This is why these contexts have no SummFreq.
uint8_t* OneState(uint8_t* c) {
  return c + 2;
}

// State fields.
uint8_t Symbol(const uint8_t* s) {
  return s[0];
}
uint32_t Freq(const uint8_t* s) {
  return s[1];
}
void SetFreq(uint8_t* s, uint32_t f) {
  s[1] = static_cast<uint8_t>(f);
}
uint32_t Successor(const uint8_t* s) {
  return rtl::LoadLE32(s + 2);
}
void SetSuccessor(uint8_t* s, uint32_t ref) {
  rtl::StoreLE32(s + 2, ref);
}
void SetState(uint8_t* s, uint8_t symbol, uint32_t freq, uint32_t successor) {
  s[0] = symbol;
  SetFreq(s, freq);
  SetSuccessor(s, successor);
}
void SwapStates(uint8_t* a, uint8_t* b) {
  uint8_t tmp[kStateSize];
  std::memcpy(tmp, a, kStateSize);
  std::memcpy(a, b, kStateSize);
  std::memcpy(b, tmp, kStateSize);
}

// Rounded adaptation step: p = 8192 gives (8192 + 32) >> 7 = 64. A success then raises p to 8256,
// and an escape lowers it to 8128.
uint32_t Mean(uint32_t probability) {
  return (probability + (1u << (kPeriodBits - 2))) >> kPeriodBits;
}

// Column of the single-symbol table by the shorter context's symbol count n (1..256).
uint32_t BinaryColumn(uint32_t n) {
  // n = 1 maps to 0 and n = 6 to 10; 7..50 maps to 12 and larger counts to 14. The caller adds
  // prev_success_, so the columns are 0..15.
  if (n <= 6) return 2 * (n - 1);
  return n <= 50 ? 12 : 14;
}

// Row of the secondary-escape table by the number of symbols not masked.
uint32_t SeeRow(uint32_t n) {
  // n = 10 maps to row 7 and n = 20 to row 10. The largest count, 255, gives (211 >> 3) + 16 = 42,
  // the last of the 43 rows.
  if (n < 4) return n;
  if (n < 12) return (n >> 1) + 2;
  if (n < 44) return (n >> 2) + 5;
  return std::min<uint32_t>(((n - 44) >> 3) + 16, 42);
}

}  // namespace

// Returns Summ >> Shift, at least 1, and takes the same amount out of Summ. With Summ 80 and Shift
// 3 it returns 10 and leaves 70.
uint32_t TPPMModel::TSee::Mean() {
  const uint32_t r = Summ >> Shift;
  Summ = static_cast<uint16_t>(Summ - r);
  return r + (r == 0 ? 1 : 0);
}

void TPPMModel::TSee::Update() {
  // Every Count successful uses double Summ and raise Shift until it reaches kPeriodBits. With
  // Count 3 and Shift 3, the third update doubles Summ and sets Count to 24.
  if (Shift < kPeriodBits && --Count == 0) {
    Summ = static_cast<uint16_t>(Summ << 1);
    Count = static_cast<uint8_t>(3u << Shift++);
  }
}

uint8_t* TPPMModel::Stats(const uint8_t* context) const {
  return allocator_.Pointer(StatsRef(context));
}

uint8_t* TPPMModel::Suffix(const uint8_t* context) const {
  const uint32_t ref = SuffixRef(context);
  // Only the order-0 root has no suffix.
  return ref == 0 ? nullptr : allocator_.Pointer(ref);
}

uint8_t* TPPMModel::FindState(uint8_t* context, uint8_t symbol) {
  const uint32_t count = NumStats(context);
  // A single-symbol context's state lives inline, so it has no list to scan.
  if (count == 1) {
    uint8_t* s = OneState(context);
    return Symbol(s) == symbol ? s : nullptr;
  }
  uint8_t* s = Stats(context);
  for (uint32_t i = 0; i < count; ++i, s += kStateSize) {
    if (Symbol(s) == symbol) return s;
  }
  return nullptr;
}

bool TPPMModel::Start(int32_t max_order, int32_t memory_mb) {
  if (max_order < 1 || max_order > kMaxOrder) return false;
  // The allocator validates the memory size; the order range is checked here.
  if (!allocator_.Start(memory_mb)) return false;
  max_order_ = max_order;
  restart_count_ = 0;
  RestartModel();
  return true;
}

void TPPMModel::RestartModel() {
  allocator_.Init();
  std::memset(char_mask_, 0, sizeof char_mask_);
  pending_count_ = 0;
  prev_success_ = 0;
  init_esc_ = 0;

  // The order-0 context holds every byte value once; the memory is fresh, so both allocations
  // succeed.
  uint8_t* root = allocator_.AllocContext();
  // The largest unit size class is used, which must hold 256 six-byte states.
  uint8_t* stats = allocator_.AllocUnits(TPPMSubAllocator::kIndexCount - 1);
  SetNumStats(root, 256);
  // Sum of 256 frequencies of 1, plus 1 of escape weight.
  SetSummFreq(root, 257);
  SetStatsRef(root, allocator_.Offset(stats));
  SetSuffixRef(root, 0);
  for (uint32_t i = 0; i < 256; ++i) SetState(stats + i * kStateSize, static_cast<uint8_t>(i), 1, 0);

  // Above it a chain of single-symbol contexts up to the model order, as if the input were
  // preceded by a run of zero bytes. The top context follows itself on a further zero.
  uint8_t* below = root;
  uint8_t* link = stats;
  for (int order = 1; order <= max_order_; ++order) {
    uint8_t* context = allocator_.AllocContext();
    SetNumStats(context, 1);
    SetState(OneState(context), 0, 1, 0);
    SetSuffixRef(context, allocator_.Offset(below));
    // The link state (first byte 0 at the root, then each inline state) points up to the next
    // order.
    SetSuccessor(link, allocator_.Offset(context));
    below = context;
    link = OneState(context);
  }
  // The top context's state points back to the top context itself.
  SetSuccessor(link, allocator_.Offset(below));
  min_context_ = max_context_ = below;
  min_order_ = max_context_order_ = max_order_;
  order_fall_ = 0;
  // The current context starts at the top, as though a zero byte had just been coded there.
  found_state_ = link;

  for (uint32_t i = 0; i < 128; ++i) {
    for (uint32_t k = 0; k < 16; ++k)
      bin_summ_[i][k] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
  }
  for (uint32_t i = 0; i < 43; ++i) {
    // Row i starts with Summ (4i + 10) << 3, and Shift and Count both 3, so its first mean is 4i +
    // 10.
    for (auto& see : see_[i]) see = TSee{static_cast<uint16_t>((4 * i + 10) << 3), 3, 3};
  }
  dummy_see_ = TSee{0, kPeriodBits, 64};
}

void TPPMModel::Restart() {
  ++restart_count_;
  RestartModel();
}

uint16_t* TPPMModel::BinaryProbability() {
  const uint32_t freq = std::clamp<uint32_t>(Freq(OneState(min_context_)), 1, 128);
  const uint8_t* suffix = Suffix(min_context_);
  // The root stands in as 256 symbols when there is no suffix.
  const uint32_t suffix_count = suffix == nullptr ? 256 : NumStats(suffix);
  return &bin_summ_[freq - 1][prev_success_ + BinaryColumn(suffix_count)];
}

TPPMModel::TSee* TPPMModel::MakeEscFreq(uint32_t num_masked, uint32_t& esc_freq) {
  const uint32_t count = NumStats(min_context_);
  const uint8_t* suffix = Suffix(min_context_);
  // The root and any context holding all 256 byte values escape with weight 1 and a
  // secondary-escape entry that is not adapted.
  if (count == 256 || suffix == nullptr) {
    esc_freq = 1;
    return &dummy_see_;
  }
  const uint32_t non_masked = count - num_masked;
  // The difference wraps when the shorter context holds fewer symbols, as in the published
  // model; the flag is then set.
  const uint32_t column = (non_masked < NumStats(suffix) - count ? 1u : 0u) +
                          2 * (SummFreq(min_context_) < 11 * count ? 1u : 0u) +
                          4 * (num_masked > non_masked ? 1u : 0u);
  // Column bits: bit 0 compares unmasked symbols with the suffix's extra symbols, bit 1 marks a
  // low frequency sum (under 11 per symbol), and bit 2 marks more masked than unmasked symbols.
  TSee* see = &see_[SeeRow(non_masked)][column];
  esc_freq = see->Mean();
  return see;
}

// The encoder and the decoder share the steps below, so that both update the model alike.

void TPPMModel::BinarySymbolCoded(uint16_t* probability, uint8_t* state) {
  *probability = static_cast<uint16_t>(*probability + kInterval - Mean(*probability));
  found_state_ = state;
  UpdateBin();
}

void TPPMModel::BinaryContextEscaped(uint16_t* probability, const uint8_t* state) {
  *probability = static_cast<uint16_t>(*probability - Mean(*probability));
  // The lowered probability chooses the escape weight a context gets when it receives its second
  // symbol. Since p < 2^14, p >> 10 stays within 0..15.
  init_esc_ = kExpEscape[*probability >> 10];
  // In char_mask_, 1 means still codable and 0 means excluded; only the escaped symbol is
  // excluded.
  std::memset(char_mask_, 1, sizeof char_mask_);
  char_mask_[Symbol(state)] = 0;
  prev_success_ = 0;
}

bool TPPMModel::MoveToShorterContext(uint32_t num_masked) {
  do {
    ++order_fall_;
    uint8_t* suffix = Suffix(min_context_);
    if (suffix == nullptr) return false;
    min_context_ = suffix;
    --min_order_;
  } while (NumStats(min_context_) <= num_masked);
  return true;
}

void TPPMModel::MaskAll(uint8_t* context) {
  uint8_t* s = Stats(context);
  for (uint32_t i = NumStats(context); i > 0; --i, s += kStateSize) char_mask_[Symbol(s)] = 0;
}

void TPPMModel::EncodeSymbol(TPPMRangeEncoder& coder, int symbol) {
  if (NumStats(min_context_) != 1) {
    uint8_t* s = Stats(min_context_);
    const uint32_t total = SummFreq(min_context_);
    if (Symbol(s) == symbol) {
      // The first state is the most frequent and takes the cheaper Update1_0 path, which also sets
      // prev_success_.
      coder.Encode(0, Freq(s), total);
      found_state_ = s;
      Update1_0();
      return;
    }
    prev_success_ = 0;
    uint32_t sum = Freq(s);
    for (uint32_t i = NumStats(min_context_) - 1; i > 0; --i) {
      s += kStateSize;
      if (Symbol(s) == symbol) {
        coder.Encode(sum, sum + Freq(s), total);
        found_state_ = s;
        Update1();
        return;
      }
      sum += Freq(s);
    }
    // In a list context the escape weight is SummFreq minus the symbols' frequencies, coded as the
    // top slice.
    coder.Encode(sum, total, total);
    std::memset(char_mask_, 1, sizeof char_mask_);
    MaskAll(min_context_);
  } else {
    uint16_t* probability = BinaryProbability();
    uint8_t* s = OneState(min_context_);
    if (Symbol(s) == symbol) {
      coder.EncodeShift(0, *probability, kTotBits);
      BinarySymbolCoded(probability, s);
      return;
    }
    coder.EncodeShift(*probability, kBinScale, kTotBits);
    BinaryContextEscaped(probability, s);
  }
  for (;;) {
    const uint32_t num_masked = NumStats(min_context_);
    // Without a shorter context the end marker has escaped from the order-0 context.
    if (!MoveToShorterContext(num_masked)) return;

    uint32_t esc_freq = 0;
    TSee* see = MakeEscFreq(num_masked, esc_freq);
    uint8_t* s = Stats(min_context_);
    uint8_t* found = nullptr;
    uint32_t low = 0;
    uint32_t sum = 0;
    // Only unmasked states count toward the total, in list order. The decoder builds its
    // candidates in that same order.
    for (uint32_t i = NumStats(min_context_); i > 0; --i, s += kStateSize) {
      if (char_mask_[Symbol(s)] == 0) continue;
      if (Symbol(s) == symbol) {
        found = s;
        low = sum;
      }
      sum += Freq(s);
    }
    const uint32_t total = sum + esc_freq;
    if (found != nullptr) {
      coder.Encode(low, low + Freq(found), total);
      see->Update();
      found_state_ = found;
      Update2();
      return;
    }
    coder.Encode(sum, total, total);
    // An escape raises the entry's mean for later escapes in similar contexts.
    see->Summ = static_cast<uint16_t>(see->Summ + total);
    MaskAll(min_context_);
  }
}

int TPPMModel::DecodeSymbol(TPPMRangeDecoder& coder) {
  if (NumStats(min_context_) != 1) {
    uint8_t* s = Stats(min_context_);
    const uint32_t total = SummFreq(min_context_);
    const uint32_t count = coder.GetThreshold(total);
    // -2 reports damaged input; -1, returned below, reports the end marker escaping from the root.
    if (coder.Failed()) return -2;
    uint32_t high = Freq(s);
    if (count < high) {
      coder.Decode(0, high);
      found_state_ = s;
      const int symbol = Symbol(s);
      Update1_0();
      return symbol;
    }
    prev_success_ = 0;
    for (uint32_t i = NumStats(min_context_) - 1; i > 0; --i) {
      s += kStateSize;
      high += Freq(s);
      if (high > count) {
        coder.Decode(high - Freq(s), high);
        found_state_ = s;
        const int symbol = Symbol(s);
        Update1();
        return symbol;
      }
    }
    // A threshold beyond the sum can only come from damaged data.
    if (count >= total) return -2;
    coder.Decode(high, total);
    std::memset(char_mask_, 1, sizeof char_mask_);
    MaskAll(min_context_);
  } else {
    uint16_t* probability = BinaryProbability();
    uint8_t* s = OneState(min_context_);
    const uint32_t count = coder.GetThresholdShift(kTotBits);
    if (coder.Failed()) return -2;
    if (count < *probability) {
      coder.Decode(0, *probability);
      const int symbol = Symbol(s);
      BinarySymbolCoded(probability, s);
      return symbol;
    }
    coder.Decode(*probability, kBinScale);
    BinaryContextEscaped(probability, s);
  }
  for (;;) {
    const uint32_t num_masked = NumStats(min_context_);
    if (!MoveToShorterContext(num_masked)) return -1;

    // Unmasked states are gathered first, so the search and the later masking use the same set.
    uint8_t* candidates[256];
    uint32_t candidate_count = 0;
    uint32_t sum = 0;
    uint8_t* s = Stats(min_context_);
    for (uint32_t i = NumStats(min_context_); i > 0; --i, s += kStateSize) {
      if (char_mask_[Symbol(s)] == 0) continue;
      candidates[candidate_count++] = s;
      sum += Freq(s);
    }
    uint32_t esc_freq = 0;
    TSee* see = MakeEscFreq(num_masked, esc_freq);
    const uint32_t total = sum + esc_freq;
    const uint32_t count = coder.GetThreshold(total);
    if (coder.Failed()) return -2;
    if (count < sum) {
      uint32_t high = 0;
      uint32_t k = 0;
      while ((high += Freq(candidates[k])) <= count) ++k;
      coder.Decode(high - Freq(candidates[k]), high);
      see->Update();
      found_state_ = candidates[k];
      const int symbol = Symbol(found_state_);
      Update2();
      return symbol;
    }
    if (count >= total) return -2;
    coder.Decode(sum, total);
    see->Summ = static_cast<uint16_t>(see->Summ + total);
    for (uint32_t k = 0; k < candidate_count; ++k) char_mask_[Symbol(candidates[k])] = 0;
  }
}

void TPPMModel::Rescale() {
  uint8_t* stats = Stats(min_context_);
  // Rescale runs with found_state_ inside min_context_'s list.
  uint8_t* s = found_state_;
  // The found state moves to the front.
  {
    uint8_t tmp[kStateSize];
    std::memcpy(tmp, s, kStateSize);
    for (; s != stats; s -= kStateSize) std::memcpy(s, s - kStateSize, kStateSize);
    std::memcpy(s, tmp, kStateSize);
  }
  const uint32_t count = NumStats(min_context_);
  // Starts as the escape weight: the loop subtracts each remaining frequency from SummFreq minus
  // the first one.
  uint32_t esc_freq = SummFreq(min_context_) - Freq(s);
  // While the order has fallen the frequencies are rounded up, so that no symbol of a shorter
  // context drops out while a longer context still holds it.
  const uint32_t adder = order_fall_ != 0 ? 1 : 0;
  // The found symbol keeps a bonus. A frequency of 125 becomes (125 + 4) >> 1 = 64.
  SetFreq(s, (Freq(s) + 4 + adder) >> 1);
  uint32_t sum_freq = Freq(s);
  for (uint32_t i = count - 1; i > 0; --i) {
    s += kStateSize;
    esc_freq -= Freq(s);
    SetFreq(s, (Freq(s) + adder) >> 1);
    sum_freq += Freq(s);
    // Insertion step that keeps the list sorted by descending frequency after halving.
    if (Freq(s) > Freq(s - kStateSize)) {
      uint8_t tmp[kStateSize];
      std::memcpy(tmp, s, kStateSize);
      uint8_t* s1 = s;
      do {
        std::memcpy(s1, s1 - kStateSize, kStateSize);
        s1 -= kStateSize;
      } while (s1 != stats && Freq(tmp) > Freq(s1 - kStateSize));
      std::memcpy(s1, tmp, kStateSize);
    }
  }
  // Sorted order puts all zero frequencies at the end; they are dropped, and their count joins the
  // escape weight.
  if (Freq(s) == 0) {
    uint32_t zeros = 0;
    do {
      ++zeros;
      s -= kStateSize;
    } while (Freq(s) == 0);
    esc_freq += zeros;
    const uint32_t left = count - zeros;
    SetNumStats(min_context_, left);
    if (left == 1) {
      uint8_t tmp[kStateSize];
      std::memcpy(tmp, stats, kStateSize);
      do {
        // Halves the survivor and the escape together until the escape reaches 1. Freq 60 with
        // escape 6 ends as freq 15 with escape 1.
        SetFreq(tmp, Freq(tmp) - (Freq(tmp) >> 1));
        esc_freq >>= 1;
      } while (esc_freq > 1);
      // Lists take (count + 1) >> 1 units, two states per unit. Five states use three units;
      // dropping two leaves two units, which triggers the shrink below.
      allocator_.FreeUnits(stats, (count + 1) >> 1);
      found_state_ = OneState(min_context_);
      std::memcpy(found_state_, tmp, kStateSize);
      return;
    }
    const uint32_t old_units = (count + 1) >> 1;
    const uint32_t new_units = (left + 1) >> 1;
    if (old_units != new_units) {
      SetStatsRef(min_context_, allocator_.Offset(allocator_.ShrinkUnits(stats, old_units, new_units)));
    }
  }
  SetSummFreq(min_context_, sum_freq + esc_freq - (esc_freq >> 1));
  found_state_ = Stats(min_context_);
}

void TPPMModel::Update1() {
  uint8_t* s = found_state_;
  SetFreq(s, Freq(s) + 4);
  SetSummFreq(min_context_, SummFreq(min_context_) + 4);
  // Rescale is checked only after a swap, because a state that stays behind a larger predecessor
  // cannot exceed kMaxFreq first.
  if (Freq(s) > Freq(s - kStateSize)) {
    SwapStates(s, s - kStateSize);
    found_state_ = s - kStateSize;
    if (Freq(found_state_) > kMaxFreq) Rescale();
  }
  NextContext();
}

void TPPMModel::Update1_0() {
  // Measured before the increment: the flag is set when the first state held over half the
  // context's sum.
  prev_success_ = 2 * Freq(found_state_) > SummFreq(min_context_) ? 1 : 0;
  SetSummFreq(min_context_, SummFreq(min_context_) + 4);
  SetFreq(found_state_, Freq(found_state_) + 4);
  if (Freq(found_state_) > kMaxFreq) Rescale();
  NextContext();
}

void TPPMModel::Update2() {
  SetSummFreq(min_context_, SummFreq(min_context_) + 4);
  SetFreq(found_state_, Freq(found_state_) + 4);
  if (Freq(found_state_) > kMaxFreq) Rescale();
  // The symbol was found after escapes, so the model must always learn rather than take the fast
  // path.
  UpdateModel();
}

void TPPMModel::UpdateBin() {
  // Binary frequencies stop at 128, the row count of bin_summ_.
  if (Freq(found_state_) < 128) SetFreq(found_state_, Freq(found_state_) + 1);
  prev_success_ = 1;
  NextContext();
}

void TPPMModel::NextContext() {
  const uint32_t successor = Successor(found_state_);
  if (order_fall_ == 0 && successor != 0 && pending_count_ == 0) {
    // Found at the full order with its successor in place: nothing else to learn.
    min_context_ = max_context_ = allocator_.Pointer(successor);
  } else {
    UpdateModel();
  }
}

void TPPMModel::UpdateModel() {
  const uint8_t symbol = Symbol(found_state_);
  const uint32_t found_freq = Freq(found_state_);
  uint8_t* suffix = Suffix(min_context_);
  // Only symbols still rare here (below 31) are also strengthened in the suffix.
  if (found_freq < kMaxFreq / 4 && suffix != nullptr) {
    if (NumStats(suffix) == 1) {
      uint8_t* s = OneState(suffix);
      if (Freq(s) < 32) SetFreq(s, Freq(s) + 1);
    } else {
      uint8_t* s = FindState(suffix, symbol);
      if (s == nullptr) {
        // A suffix without the symbol breaks the structure the model relies on, so it starts over.
        Restart();
        return;
      }
      if (s != Stats(suffix) && Freq(s) >= Freq(s - kStateSize)) {
        SwapStates(s, s - kStateSize);
        s -= kStateSize;
      }
      // Stops growing at 108 so the +2 cannot pass kMaxFreq.
      if (Freq(s) < kMaxFreq - 16) {
        SetFreq(s, Freq(s) + 2);
        SetSummFreq(suffix, SummFreq(suffix) + 2);
      }
    }
  }
  if (!AddSymbolToEscapedContexts(symbol, found_freq) || !CreatePendingSuccessors(symbol) ||
      !FindNextContext(symbol)) {
    Restart();
  }
}

bool TPPMModel::AddSymbolToEscapedContexts(uint8_t symbol, uint32_t found_freq) {
  // Contexts from max_context_ down to, but not including, min_context_ are the ones escaped from;
  // each gains the symbol.
  if (max_context_ == min_context_) return true;
  const uint32_t ns = NumStats(min_context_);
  // s0 is the escape-side weight of the found context. Example: 10 symbols, sum 40, found
  // frequency 5 give s0 = 26.
  const uint32_t s0 = SummFreq(min_context_) - ns - (found_freq - 1);
  for (uint8_t* c = max_context_; c != min_context_; c = Suffix(c)) {
    if (c == nullptr) return false;
    const uint32_t ns1 = NumStats(c);
    if (ns1 != 1) {
      if ((ns1 & 1) == 0) {  // the symbol list fills its units: it needs one more
        uint8_t* grown = allocator_.ExpandUnits(Stats(c), ns1 >> 1);
        if (grown == nullptr) return false;
        SetStatsRef(c, allocator_.Offset(grown));
      }
      SetSummFreq(c, SummFreq(c) + (2 * ns1 < ns ? 1 : 0) +
                         2 * ((4 * ns1 <= ns ? 1 : 0) & (SummFreq(c) <= 8 * ns1 ? 1 : 0)));
    } else {
      // The smallest unit holds two states: the existing inline one and the one appended below.
      uint8_t* list = allocator_.AllocUnits(0);
      if (list == nullptr) return false;
      std::memcpy(list, OneState(c), kStateSize);
      SetStatsRef(c, allocator_.Offset(list));
      // Doubling rescales the inline frequency to list weights, except near the limit where it is
      // set to 120.
      const uint32_t freq = Freq(list) < kMaxFreq / 4 - 1 ? Freq(list) * 2 : kMaxFreq - 4;
      SetFreq(list, freq);
      SetSummFreq(c, freq + init_esc_ + (ns > 3 ? 1 : 0));
    }
    uint32_t cf = 2 * found_freq * (SummFreq(c) + 6);
    const uint32_t sf = s0 + SummFreq(c);
    if (cf < 6 * sf) {
      // Example: found frequency 5, s0 26, context sum 20 give cf = 260 and sf = 46. Since 260 <
      // 276, cf = 1 + 1 + 1 = 3.
      cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
      SetSummFreq(c, SummFreq(c) + 3);
    } else {
      cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
      SetSummFreq(c, SummFreq(c) + cf);
    }
    // Appended after the last state, into room that the expansion above guarantees.
    SetState(Stats(c) + ns1 * kStateSize, symbol, cf, 0);
    SetNumStats(c, ns1 + 1);
  }
  return true;
}

bool TPPMModel::CreatePendingSuccessors(uint8_t symbol) {
  if (pending_count_ == 0) return true;
  // The new contexts inherit the symbol's weight from the longest context that held it.
  uint8_t* base = max_context_;
  uint32_t up_freq;
  if (NumStats(base) == 1) {
    up_freq = Freq(OneState(base));
  } else {
    const uint8_t* s = FindState(base, symbol);
    if (s == nullptr) return false;
    const uint32_t cf = Freq(s) - 1;
    const uint32_t s0 = std::max<uint32_t>(SummFreq(base) - NumStats(base) - cf, 1);
    // Example: frequency 9, sum 30 and 4 symbols give cf 8 and s0 18. Since 16 <= 18, up_freq is 1
    // + 1 = 2.
    up_freq = 1 + ((2 * cf <= s0) ? (5 * cf > s0 ? 1 : 0) : ((2 * cf + 3 * s0 - 1) / (2 * s0)));
  }
  up_freq = std::min<uint32_t>(up_freq, 128);

  uint8_t* top = base;
  // Pending entries are walked from the shortest context up, so each new context's suffix is the
  // one built or found just below it.
  for (int j = pending_count_ - 1; j >= 0; --j) {
    const TPendingSuccessor& pending = pending_[j];
    uint8_t* s = FindState(pending.Context, pending_symbol_);
    if (s == nullptr) continue;
    if (Successor(s) != 0) {
      top = allocator_.Pointer(Successor(s));
      continue;
    }
    if (pending.Order >= max_order_) {
      // A context of the full order is followed by one of the same order.
      SetSuccessor(s, allocator_.Offset(top));
      continue;
    }
    uint8_t* context = allocator_.AllocContext();
    if (context == nullptr) return false;
    SetNumStats(context, 1);
    SetState(OneState(context), symbol, up_freq, 0);
    SetSuffixRef(context, allocator_.Offset(top));
    SetSuccessor(s, allocator_.Offset(context));
    top = context;
  }
  pending_count_ = 0;
  return true;
}

bool TPPMModel::FindNextContext(uint8_t symbol) {
  uint8_t* context = min_context_;
  uint8_t* s = found_state_;
  int order = min_order_;
  int count = 0;
  uint8_t* next = nullptr;
  int next_order = 0;
  for (;;) {
    const uint32_t successor = Successor(s);
    if (successor != 0) {
      next = allocator_.Pointer(successor);
      next_order = std::min(order + 1, max_order_);
      break;
    }
    // Met again without a successor: it is made on the next step (see the class comment).
    pending_[count++] = TPendingSuccessor{context, order};
    uint8_t* suffix = Suffix(context);
    if (suffix == nullptr) {
      next = context;
      next_order = 0;
      break;
    }
    context = suffix;
    --order;
    s = FindState(context, symbol);
    // A suffix lacking the symbol, or a chain longer than the model order, makes the caller
    // restart.
    if (s == nullptr || count > kMaxOrder) return false;
  }
  pending_count_ = count;
  pending_symbol_ = symbol;
  min_context_ = max_context_ = next;
  min_order_ = max_context_order_ = next_order;
  // order_fall_ counts the orders still missing above the chosen context; it is 0 only at the full
  // order.
  order_fall_ = max_order_ - next_order;
  return true;
}

}  // namespace qvx
