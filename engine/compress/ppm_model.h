#pragma once
// TPPMModel: the context model of the PPM compressor (prediction by partial matching with
// information inheritance, binary-context probabilities and secondary escape estimation), as
// variant G of the published PPMd shapes it. One model lives for one compression or
// decompression call; the encoder and the decoder drive identical copies of it, so every
// update below happens in the same order on both sides.
//
// Stored layouts inside the sub-allocator's block (all fields reached through memcpy, since
// the units are only 4-aligned and states 2-aligned):
//   context, 12 bytes: uint16 symbol count, uint16 total frequency, uint32 symbol list,
//                      uint32 suffix (shorter context). A context with one symbol keeps that
//                      state in bytes 2..7 instead of the total and the list.
//   state, 6 bytes:    uint8 symbol, uint8 frequency, uint32 successor (the context that
//                      follows this symbol; 0 while that context has not been made).
// A successor is made the second time its symbol is met in its context, one step late, once
// the symbol that follows is known and can become the new context's first symbol.

#include <cstdint>

#include "engine/compress/ppm_range_coder.h"
#include "engine/compress/ppm_sub_allocator.h"

namespace qvx {

class TPPMModel {
 public:
  static constexpr int kMaxOrder = 16;

  // Takes memory_mb megabytes and starts the model; false when memory cannot be obtained or the
  // parameters lie outside 1..16 and 1..256.
  bool Start(int32_t max_order, int32_t memory_mb);

  // Codes one byte, or the end marker for symbol -1. False when the coder failed.
  void EncodeSymbol(TPPMRangeEncoder& coder, int symbol);
  // Returns the byte, -1 for the end marker, -2 for damaged data.
  int DecodeSymbol(TPPMRangeDecoder& coder);

  // How often memory ran out and the model started afresh.
  int32_t RestartCount() const { return restart_count_; }

 private:
  struct TSee {
    uint16_t Summ;
    uint8_t Shift;
    uint8_t Count;
    uint32_t Mean();
    void Update();
  };
  struct TPendingSuccessor {
    uint8_t* Context;
    int Order;
  };

  void RestartModel();
  void Restart();
  uint16_t* BinaryProbability();
  TSee* MakeEscFreq(uint32_t num_masked, uint32_t& esc_freq);
  void Rescale();
  void Update1();
  void Update1_0();
  void Update2();
  void UpdateBin();
  void NextContext();
  void UpdateModel();
  bool AddSymbolToEscapedContexts(uint8_t symbol, uint32_t found_freq);
  bool CreatePendingSuccessors(uint8_t symbol);
  bool FindNextContext(uint8_t symbol);
  void MaskAll(uint8_t* context);
  // The binary context coded its symbol (state): raise its probability and update the model.
  void BinarySymbolCoded(uint16_t* probability, uint8_t* state);
  // The binary context escaped: lower its probability and mask its one symbol.
  void BinaryContextEscaped(uint16_t* probability, const uint8_t* state);
  // Steps down to the next shorter context with more than num_masked symbols; false when the
  // order-0 context has been left.
  bool MoveToShorterContext(uint32_t num_masked);
  uint8_t* FindState(uint8_t* context, uint8_t symbol);

  uint8_t* Stats(const uint8_t* context) const;
  uint8_t* Suffix(const uint8_t* context) const;

  TPPMSubAllocator allocator_;
  int max_order_ = 0;
  uint8_t* min_context_ = nullptr;
  uint8_t* max_context_ = nullptr;
  uint8_t* found_state_ = nullptr;
  int min_order_ = 0;          // order of min_context_
  int max_context_order_ = 0;  // order of max_context_
  int order_fall_ = 0;         // how far the current context lies below the model order
  uint32_t init_esc_ = 0;
  uint32_t prev_success_ = 0;
  int32_t restart_count_ = 0;

  TPendingSuccessor pending_[kMaxOrder + 1] = {};
  int pending_count_ = 0;
  uint8_t pending_symbol_ = 0;

  uint8_t char_mask_[256] = {};
  uint16_t bin_summ_[128][16] = {};
  TSee see_[43][8] = {};
  TSee dummy_see_ = {};
};

}  // namespace qvx
