#include "engine/storage/given_up_pages.h"

#include <utility>

namespace qvx {

void TQVXGivenUpPages::SetLimit(int32_t limit) {
  Clear();
  limit_ = limit > 0 ? static_cast<size_t>(limit) : 0;
  order_.shrink_to_fit();
  order_.reserve(limit_);
  stamps_.reserve(limit_);
}

void TQVXGivenUpPages::Remember(int32_t page_no, uint64_t use_stamp) {
  if (limit_ == 0) return;
  if (order_.size() < limit_) {
    order_.push_back({page_no, use_stamp});
  } else {
    Entry& oldest = order_[next_];
    // The oldest entry goes unless its page was recalled and given up again since: then the map
    // holds that later stamp.
    auto where = stamps_.find(oldest.page_no);
    if (where != stamps_.end() && where->second == oldest.use_stamp) spare_node_ = stamps_.extract(where);
    oldest = {page_no, use_stamp};
    next_ = (next_ + 1) % limit_;
  }
  if (spare_node_.empty()) {
    stamps_.insert_or_assign(page_no, use_stamp);
    return;
  }
  spare_node_.key() = page_no;
  spare_node_.mapped() = use_stamp;
  auto result = stamps_.insert(std::move(spare_node_));
  if (!result.inserted) {
    result.position->second = use_stamp;
    spare_node_ = std::move(result.node);
  }
}

std::optional<uint64_t> TQVXGivenUpPages::Recall(int32_t page_no) {
  if (stamps_.empty()) return std::nullopt;
  auto where = stamps_.find(page_no);
  if (where == stamps_.end()) return std::nullopt;
  const uint64_t use_stamp = where->second;
  spare_node_ = stamps_.extract(where);
  return use_stamp;
}

void TQVXGivenUpPages::Clear() {
  order_.clear();
  next_ = 0;
  stamps_.clear();
}

}  // namespace qvx
