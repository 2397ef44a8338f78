/*
 * Stores each page in the slot its number masks to, in a table made at the first Remember. A
 * running count of pages given up ages every entry.
 */
#include "engine/storage/given_up_pages.h"

#include <bit>

namespace qvx {

void TQVXGivenUpPages::SetLimit(int32_t limit) {
  limit_ = limit > 0 ? limit : 0;
  slots_.clear();
  slots_.shrink_to_fit();
  given_up_count_ = 0;
}

void TQVXGivenUpPages::Remember(int32_t page_no, uint64_t use_stamp) {
  if (limit_ == 0) return;
  if (slots_.empty()) slots_.resize(std::bit_ceil(2 * static_cast<size_t>(limit_)));
  ++given_up_count_;
  slots_[SlotOf(page_no)] = {page_no, use_stamp, given_up_count_};
}

std::optional<uint64_t> TQVXGivenUpPages::Recall(int32_t page_no) {
  if (slots_.empty()) return std::nullopt;
  Entry& entry = slots_[SlotOf(page_no)];
  if (entry.page_no != page_no) return std::nullopt;
  entry.page_no = -1;
  // With limit 3, page 1 remembered at count 1 is too old once pages 2, 3 and 4 raise the count to
  // 4, since 4 - 1 >= 3.
  if (given_up_count_ - entry.given_up_at >= static_cast<uint64_t>(limit_)) return std::nullopt;
  return entry.use_stamp;
}

void TQVXGivenUpPages::Clear() {
  for (Entry& entry : slots_) entry.page_no = -1;
}

}  // namespace qvx
