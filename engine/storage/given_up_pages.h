#pragma once
// TQVXGivenUpPages: the numbers of the pages a cache gave up last to make room, each with the use
// stamp its page had when it left, the oldest forgotten first once the limit is reached.
//
// A page read again soon after the cache gave it up was no scan's passing touch: it belongs to a
// working set that the cache could not hold whole. The cache asks here when it takes a page in
// (Recall), and a page found is used again at once, so the entry goes. Holding the numbers costs a
// few dozen bytes a page, against the page's whole buffer that the cache would need to keep it.
// Once the limit is reached, remembering a page allocates nothing: the entry that leaves carries
// the new one.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qvx {

class TQVXGivenUpPages {
 public:
  // Remembers at most limit pages; 0 remembers none. Forgets every page remembered so far.
  void SetLimit(int32_t limit);
  int32_t Limit() const { return static_cast<int32_t>(limit_); }

  // Notes that the page left with the given use stamp, forgetting the oldest entry when full.
  void Remember(int32_t page_no, uint64_t use_stamp);
  // The use stamp the page had when it left, when it is remembered; the entry goes.
  std::optional<uint64_t> Recall(int32_t page_no);
  int32_t Count() const { return static_cast<int32_t>(stamps_.size()); }
  void Clear();

 private:
  struct Entry {
    int32_t page_no;
    uint64_t use_stamp;
  };
  using StampMap = std::unordered_map<int32_t, uint64_t>;

  size_t limit_ = 0;
  // The entries in the order they came, a ring once full: next_ is the oldest then. An entry
  // recalled since stays here until its turn comes and then finds nothing to forget.
  std::vector<Entry> order_;
  size_t next_ = 0;
  // The use stamp of each page remembered now.
  StampMap stamps_;
  // The emptied node of the last entry forgotten, kept for the next one remembered.
  StampMap::node_type spare_node_;
};

}  // namespace qvx
